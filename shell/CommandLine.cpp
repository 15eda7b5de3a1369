/*
 * Turns the raw arguments into either an answer that ends the program or a file to load.
 * readProgramOptions() scans them and stops at the first option that settles the matter;
 * parseCommandLine() then adds the rules of one file at most and a known extension, the latter
 * through fileKindOf(). Nothing here prints or exits: the texts and the exit code travel back in
 * the result.
 */
#include "shell/CommandLine.h"

#include <QFileInfo>

namespace {
const char *const HelpText =
    "Usage : travomel [OPTION] [FICHIER]\n"
    "Charge une liste de positions (.txt) ou un son WAVE (.wav) dans l'avertisseur GPS Travomel par le port "
    "série.\n"
    "\n"
    "  -h, --help       affiche cette aide et quitte\n"
    "  -v, --version    affiche la version et quitte\n"
    "\n"
    "FICHIER, un fichier de positions (.txt) ou un son (.wav), est chargé à l'ouverture de la fenêtre\n"
    "comme s'il avait été choisi dans la boîte de dialogue.\n";

ConsoleAnswer ending(int code, const QString &out, const QString &err)
{
    ConsoleAnswer answer;
    answer.exit = true;
    answer.exitCode = code;
    answer.out = out;
    answer.err = err;
    return answer;
}
}

ProgramOptions readProgramOptions(const QByteArrayList &arguments, const char *program, const QString &help)
{
    const QString name = QString::fromUtf8(program);
    ProgramOptions read;
    // Cleared by the first "--": after it "-x.wav" is a file name, and so is a second "--".
    bool options = true;
    for (const QByteArray &argument : arguments) {
        if (options) {
            if (argument == "--") {
                options = false;
                continue;
            }
            if (argument == "-h" || argument == "--help") {
                read.answer = ending(0, help, {});
                return read;
            }
            if (argument == "-v" || argument == "--version") {
                read.answer = ending(0, name + QStringLiteral(" " TRAVOMEL_VERSION "\n"), {});
                return read;
            }
            // Short options are not combined, so "-hv" is refused here, and so is a lone "-".
            if (argument.startsWith('-')) {
                read.answer = ending(2, {}, QStringLiteral("%1 : option inconnue « %2 » (voir %1 --help)\n")
                                                .arg(name, FileName::fromNative(argument).displayed()));
                return read;
            }
        }
        read.files << FileName::fromNative(argument);
    }
    return read;
}

CommandLine parseCommandLine(const QByteArrayList &arguments)
{
    const ProgramOptions read = readProgramOptions(arguments, "travomel", QString::fromUtf8(HelpText));
    CommandLine line;
    if (read.answer) {
        // Assigns the ConsoleAnswer base alone; file stays empty.
        static_cast<ConsoleAnswer &>(line) = *read.answer;
        return line;
    }
    // Counted after the whole scan, so "a.txt b.txt --help" still gives the help.
    if (read.files.size() > 1) {
        static_cast<ConsoleAnswer &>(line) = ending(2, {}, QStringLiteral("travomel : un seul fichier à la fois\n"));
        return line;
    }
    if (read.files.isEmpty())
        return line;
    // Only a warning: exit stays false and file stays empty.
    if (fileKindOf(read.files.first().shown()) == FileKind::Other)
        line.err = QStringLiteral("travomel : « %1 » n'est ni un son (.wav) ni un fichier de positions (.txt) : "
                                  "ignoré\n")
                       .arg(read.files.first().displayed());
    else
        line.file = read.files.first();
    return line;
}

FileKind fileKindOf(const QString &path)
{
    // suffix() is what follows the last dot: "a.wav.txt" is a positions list, and a name without a
    // dot is Other.
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.compare(QLatin1String("wav"), Qt::CaseInsensitive) == 0)
        return FileKind::Sound;
    if (suffix.compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0)
        return FileKind::Positions;
    return FileKind::Other;
}
