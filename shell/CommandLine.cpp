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

CommandLine ending(int code, const QString &out, const QString &err)
{
    CommandLine line;
    line.exit = true;
    line.exitCode = code;
    line.out = out;
    line.err = err;
    return line;
}
}

CommandLine parseCommandLine(const QByteArrayList &arguments)
{
    // Options first, wherever they stand: "travomel a.txt --help" still helps. After "--" every
    // argument is a file, whatever it starts with.
    QList<FileName> files;
    bool options = true;
    for (const QByteArray &argument : arguments) {
        if (options) {
            if (argument == "--") {
                options = false;
                continue;
            }
            if (argument == "-h" || argument == "--help")
                return ending(0, QString::fromUtf8(HelpText), {});
            if (argument == "-v" || argument == "--version")
                return ending(0, QStringLiteral("travomel " TRAVOMEL_VERSION "\n"), {});
            if (argument.startsWith('-'))
                return ending(2, {}, QStringLiteral("travomel : option inconnue « %1 » (voir travomel --help)\n")
                                         .arg(FileName::fromNative(argument).displayed()));
        }
        files << FileName::fromNative(argument);
    }
    if (files.size() > 1)
        return ending(2, {}, QStringLiteral("travomel : un seul fichier à la fois\n"));

    CommandLine line;
    if (files.isEmpty())
        return line;
    if (fileKindOf(files.first().shown()) == FileKind::Other)
        line.err = QStringLiteral("travomel : « %1 » n'est ni un son (.wav) ni un fichier de positions (.txt) : "
                                  "ignoré\n")
                       .arg(files.first().displayed());
    else
        line.file = files.first();
    return line;
}

FileKind fileKindOf(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.compare(QLatin1String("wav"), Qt::CaseInsensitive) == 0)
        return FileKind::Sound;
    if (suffix.compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0)
        return FileKind::Positions;
    return FileKind::Other;
}
