/*
 * Sorts the workshop's arguments into one of three outcomes: a subcommand with what is left for
 * it, an answer to print, or at most one file for the window. The subcommand is looked for first,
 * so options are read only when the first argument names none. The help takes its list from
 * subcommands(), so a new entry there shows up in it by itself.
 */
#include "atelier/AtelierCommandLine.h"

#include "shell/CommandLine.h"

namespace {
QString helpText()
{
    QString text = QStringLiteral(
        "Usage : travomel-atelier [OPTION] [FICHIER]\n"
        "        travomel-atelier SOUS-COMMANDE [ARGUMENTS]\n"
        "Prépare les fichiers du montage Travomel GPS : dans la fenêtre de l'atelier, ou en ligne de commande.\n"
        "\n"
        "Sous-commandes (travomel-atelier SOUS-COMMANDE --help pour le détail) :\n");
    // Names are padded to 15 characters to line the summaries up; a longer name is not cut, it
    // pushes its summary right.
    for (const Subcommand &command : subcommands())
        text += QStringLiteral("  %1%2\n").arg(QString::fromUtf8(command.name).leftJustified(15), QString::fromUtf8(command.summary));
    text += QStringLiteral(
        "\n"
        "  -h, --help       affiche cette aide et quitte\n"
        "  -v, --version    affiche la version et quitte\n"
        "\n"
        "FICHIER est ouvert à l'ouverture de la fenêtre : un son (WAV, MP3, FLAC, Ogg, Opus, AIFF, M4A) dans la\n"
        "page Son, une liste de points (CSV, GPX, KML, GeoJSON ou fichier de positions) dans la page Positions.\n");
    return text;
}
}

AtelierCommandLine parseAtelierCommandLine(const QByteArrayList &arguments)
{
    if (!arguments.isEmpty()) {
        if (const Subcommand *command = findSubcommand(arguments.first())) {
            AtelierCommandLine line;
            line.command = command;
            line.arguments = arguments.mid(1);
            return line;
        }
    }
    const ProgramOptions read = readProgramOptions(arguments, "travomel-atelier", helpText());
    AtelierCommandLine line;
    if (read.answer) {
        // Copies only the ConsoleAnswer part, so command stays null and file stays empty.
        static_cast<ConsoleAnswer &>(line) = *read.answer;
        return line;
    }
    if (read.files.size() > 1) {
        line.exit = true;
        line.exitCode = 2;
        line.err = QStringLiteral("travomel-atelier : un seul fichier à la fois\n");
        return line;
    }
    if (!read.files.isEmpty())
        line.file = read.files.first();
    return line;
}
