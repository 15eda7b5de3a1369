#include "atelier/AtelierCommandLine.h"

namespace {
AtelierCommandLine ending(int code, const QString &out, const QString &err)
{
    AtelierCommandLine line;
    line.exit = true;
    line.exitCode = code;
    line.out = out;
    line.err = err;
    return line;
}

QString helpText()
{
    QString text = QStringLiteral(
        "Usage : travomel-atelier [OPTION] [LISTE]\n"
        "        travomel-atelier SOUS-COMMANDE [ARGUMENTS]\n"
        "Prépare les fichiers du montage Travomel GPS : dans la fenêtre de l'atelier, ou en ligne de commande.\n"
        "\n"
        "Sous-commandes (travomel-atelier SOUS-COMMANDE --help pour le détail) :\n");
    for (const Subcommand &command : subcommands())
        text += QStringLiteral("  %1%2\n").arg(QString::fromUtf8(command.name).leftJustified(15), QString::fromUtf8(command.summary));
    text += QStringLiteral(
        "\n"
        "  -h, --help       affiche cette aide et quitte\n"
        "  -v, --version    affiche la version et quitte\n"
        "\n"
        "LISTE, une liste de points (CSV, GPX, KML, GeoJSON ou fichier de positions), est ouverte dans la page\n"
        "Positions à l'ouverture de la fenêtre.\n");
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
    QList<FileName> files;
    bool options = true;
    for (const QByteArray &argument : arguments) {
        if (options) {
            if (argument == "--") {
                options = false;
                continue;
            }
            if (argument == "-h" || argument == "--help")
                return ending(0, helpText(), {});
            if (argument == "-v" || argument == "--version")
                return ending(0, QStringLiteral("travomel-atelier " TRAVOMEL_VERSION "\n"), {});
            if (argument.startsWith('-'))
                return ending(2, {},
                              QStringLiteral("travomel-atelier : option inconnue « %1 » (voir travomel-atelier --help)\n")
                                  .arg(FileName::fromNative(argument).shown()));
        }
        files << FileName::fromNative(argument);
    }
    if (files.size() > 1)
        return ending(2, {}, QStringLiteral("travomel-atelier : une seule liste à la fois\n"));
    AtelierCommandLine line;
    if (!files.isEmpty())
        line.file = files.first();
    return line;
}

