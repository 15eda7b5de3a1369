/*
 * Turns the arguments of one subcommand into a positions file and an outcome: exit code, report,
 * error text. The options are first gathered in Usage and checked against one another, before any
 * list is read. Then the source is read, and the choice and the write options are built from it,
 * with a route or a device file read on the way if asked for. Choosing, fitting and saving come
 * last, so nothing is written until the checks have passed. Report lines pile up from the reading
 * onwards, and a failure hands back those gathered so far.
 */
#include "atelier/PositionsCommand.h"

#include "atelier/PositionsTexts.h"
#include "atelier/SavedFile.h"
#include "atelier/SubcommandArguments.h"
#include "lists/Coordinates.h"
#include "loading/FileName.h"

#include <cmath>
#include <optional>

namespace {
const QString Name = QStringLiteral("travomel-atelier positions");

const char *const HelpText =
    "Usage : travomel-atelier positions LISTE [CHOIX] [OPTIONS] -o FICHIER\n"
    "Lit une liste de points (CSV, GPX, KML, GeoJSON ou fichier de positions), garde ceux qui tiennent dans les\n"
    "8192 octets du montage et écrit le fichier de positions que Travomel GPS charge et envoie.\n"
    "\n"
    "Choix (sans choix, toute la liste dans son ordre) :\n"
    "  --autour LAT,LON      autour de ce lieu (degrés décimaux), les plus proches d'abord ; avec --rayon KM\n"
    "  --trajet FICHIER      le long du trajet d'un fichier GPX, KML ou GeoJSON, dans son ordre ; avec --ecart KM\n"
    "  --garder COLONNE=V1,V2  seulement les points dont la colonne vaut l'une des valeurs (seul, ou avec\n"
    "                        --autour ou --trajet)\n"
    "Options :\n"
    "  --decimales 4|5       décimales des coordonnées (4 par défaut)\n"
    "  --nom-max N           noms raccourcis à N caractères (24 par défaut)\n"
    "  --nom MODELE          le nom : une colonne, ou un modèle qui en nomme entre accolades, ainsi\n"
    "                        \"{route} {emplacement}\" ou \"Radar {vitesse}\"\n"
    "  --champs C1,C2        champs ajoutés après les coordonnées, pris dans ces colonnes\n"
    "  --prefixe FICHIER     première ligne copiée de ce fichier du montage (sinon celle de la liste, si c'en\n"
    "                        est un, ou celle de l'exemple)\n"
    "  -o FICHIER            le fichier de positions à écrire\n"
    "  -h, --help            affiche cette aide et quitte\n"
    "\n"
    "Codes de sortie : 0 fichier écrit ; 1 liste illisible, ou rien ne tient ; 2 mauvais usage.\n";

// What the arguments asked for. An empty optional, string or name stands for an option not given;
// the checks on pairs and the defaults rest on that.
struct Usage
{
    FileName source, output, route, prefix;
    std::optional<GeoPoint> around;
    std::optional<double> radius, width;
    QString keep, name, fields;
    std::optional<int> decimals, nameMax;
};

// Fills in this subcommand's name. The global function takes two texts and this one takes one, so
// the calls below with a single text land here.
CommandOutcome usageError(const QString &text)
{
    return ::usageError(Name, text);
}

// Exit code 1. The report gathered so far stays apart from the error text, which gets its line end
// here.
CommandOutcome failure(QString out, const QString &text)
{
    return {1, std::move(out), text + QLatin1Char('\n')};
}

// Gives nothing both for text that is no number and for a number at or below zero, so the caller
// has one case to report: "0" is refused like a word.
std::optional<double> positive(const QString &text)
{
    const std::optional<double> value = readNumber(text);
    if (!value || *value <= 0)
        return std::nullopt;
    return value;
}

// One line end after each line. Empty entries are dropped, so a text helper with nothing to say
// leaves no blank line in the report.
QString linesOf(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines) {
        if (!line.isEmpty())
            text += line + QLatin1Char('\n');
    }
    return text;
}

// A list the command needs besides the source: read whole, or why not.
std::optional<PointList> readOther(const FileName &name, QString &error)
{
    ListRead read = readList(name);
    if (read.failure != ReadFailure::None) {
        error = readFailureText(read, name.displayed());
        return std::nullopt;
    }
    // The move has to be written out: the list is a member of a local, not a local itself, and a
    // plain return would copy all its points.
    return std::move(read.list);
}
}

CommandOutcome runPositionsCommand(const QByteArrayList &arguments)
{
    Usage usage;
    // Each option named here has its branch in the lambda below; a name added here alone would
    // have its value dropped without a word.
    const SubcommandSyntax syntax{Name, HelpText, QStringLiteral("une seule liste à la fois"), {},
                                  {"--autour", "--rayon", "--trajet", "--ecart", "--garder", "--decimales", "--nom-max",
                                   "--nom", "--champs", "--prefixe", "-o"}};
    // Stores one option's value in usage. The text returned is the message to show, and an empty
    // one means the value was taken. A second value for the same option would replace the first.
    const auto option = [&usage](const QByteArray &argument, const QByteArray &raw) -> QString {
        const QString value = FileName::fromNative(raw).shown();
        if (argument == "--autour") {
            if (!(usage.around = readPlace(value)))
                return QStringLiteral("--autour attend LAT,LON en degrés décimaux, ainsi 45.7640,4.8357");
        } else if (argument == "--rayon") {
            if (!(usage.radius = positive(value)))
                return QStringLiteral("--rayon attend une distance en km");
        } else if (argument == "--ecart") {
            if (!(usage.width = positive(value)))
                return QStringLiteral("--ecart attend une distance en km");
        } else if (argument == "--trajet") {
            // Built from the raw bytes, not from the shown text that the plain options use.
            usage.route = FileName::fromNative(raw);
        } else if (argument == "--prefixe") {
            usage.prefix = FileName::fromNative(raw);
        } else if (argument == "-o") {
            usage.output = FileName::fromNative(raw);
        } else if (argument == "--garder") {
            usage.keep = value;
        } else if (argument == "--nom") {
            usage.name = value;
        } else if (argument == "--champs") {
            usage.fields = value;
        } else if (argument == "--decimales") {
            if (value != QLatin1String("4") && value != QLatin1String("5"))
                return QStringLiteral("--decimales attend 4 ou 5");
            usage.decimals = value.toInt();
        } else if (argument == "--nom-max") {
            bool ok = false;
            // A text that is no whole number is told by ok, not by the value, which toInt then
            // sets to 0. So "24" passes, "0" and "abc" are refused.
            usage.nameMax = value.toInt(&ok);
            if (!ok || *usage.nameMax < 1)
                return QStringLiteral("--nom-max attend un nombre de caractères");
        }
        return {};
    };
    if (std::optional<CommandOutcome> answer = readArguments(arguments, syntax, usage.source, option))
        return *answer;
    if (usage.source.isEmpty())
        return usageError(QStringLiteral("il manque la liste à lire"));
    if (usage.output.isEmpty())
        return usageError(QStringLiteral("il manque le fichier à écrire (-o FICHIER)"));
    if (usage.around && !usage.route.isEmpty())
        return usageError(QStringLiteral("--autour et --trajet ne vont pas ensemble"));
    // Both or neither: each optional is reduced to whether it was given, and a difference means
    // one came alone.
    if (bool(usage.around) != bool(usage.radius))
        return usageError(QStringLiteral("--autour et --rayon vont ensemble"));
    // The same rule turned round, because a missing route shows as an empty name. Route missing
    // and width given compares true with true and is refused; both given compares false with true
    // and passes.
    if (usage.route.isEmpty() == bool(usage.width))
        return usageError(QStringLiteral("--trajet et --ecart vont ensemble"));
    // The position serves again below to cut the column from its values. In "vitesse=50,70" it is
    // 7, with text on both sides. "=50" gives 0 and "vitesse=" has nothing from 8 on: both are
    // refused, as is a text without the sign (-1).
    const qsizetype equals = usage.keep.indexOf(QLatin1Char('='));
    if (!usage.keep.isEmpty() && (equals <= 0 || equals + 1 >= usage.keep.size()))
        return usageError(QStringLiteral("--garder attend COLONNE=V1,V2"));

    ListRead read = readList(usage.source);
    if (read.failure != ReadFailure::None)
        return failure({}, readFailureText(read, usage.source.displayed()));
    const PointList &list = read.list;
    QStringList lines = sourceLines(list, usage.source.displayed());
    if (!list.leftOut.empty()) {
        lines << leftOutCountLine(list);
        for (const LeftOutRow &row : list.leftOut)
            lines << QStringLiteral("  ") + leftOutLine(list, row);
    }
    // A list without a point ends here, but the report goes with it, and its left-out rows tell
    // why none could be used.
    if (list.points.empty())
        return failure(linesOf(lines), QStringLiteral("Aucun point lisible dans « %1 » : rien n'est écrit.").arg(usage.source.displayed()));

    // Appends the number of each named column to columns. Returns the first name findColumn does
    // not know; an empty result means go on.
    auto columnsOf = [&](const QString &names, std::vector<int> &columns) -> QString {
        for (const QString &name : names.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const int column = findColumn(list, name);
            if (column < 0)
                return name.trimmed();
            columns.push_back(column);
        }
        return {};
    };
    // Counted as bad usage although it comes after the reading: only the list itself tells which
    // columns exist, and the message names them all.
    auto unknownColumn = [&](const QString &name) {
        QStringList known;
        for (int column = 0; column < list.table.columnCount(); ++column)
            known << columnLabel(list, column);
        return usageError(QStringLiteral("colonne inconnue « %1 » (colonnes : %2)").arg(name, known.join(QStringLiteral(", "))));
    };

    Choice choice;
    QString routeName;
    if (usage.around) {
        // Both optionals hold a value here, since the check on pairs refused one without the
        // other.
        choice.area = AroundPlace{*usage.around, *usage.radius};
    } else if (!usage.route.isEmpty()) {
        QString error;
        const std::optional<PointList> route = readOther(usage.route, error);
        if (!route)
            return failure(linesOf(lines), error);
        std::vector<GeoLine> path = routeOf(*route);
        // A file can be read without failure and still hold no route, so this is tested apart from
        // the read.
        if (path.empty())
            return failure(linesOf(lines), QStringLiteral("« %1 » ne contient pas de trajet.").arg(usage.route.displayed()));
        routeName = QStringLiteral("« %1 »").arg(usage.route.displayed());
        choice.area = AlongRoute{std::move(path), *usage.width};
    }
    if (!usage.keep.isEmpty()) {
        const QString column = usage.keep.left(equals);
        const int index = findColumn(list, column);
        if (index < 0)
            return unknownColumn(column);
        QStringList values;
        // "69, 38,,26" gives 69, 38 and 26: the spaces around a value go, and the empty place
        // between two commas is skipped.
        for (const QString &value : usage.keep.mid(equals + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
            values << value.trimmed();
        choice.keep = KeepValues{index, values};
    }

    // The first line is settled by the last assignment that applies: the default, then the
    // source's own, then the one from --prefixe. prefixSource follows each step, so that a failure
    // to fit names where the line came from.
    WriteOptions options = defaultWriteOptions(list);
    QString prefixSource = QStringLiteral("l'exemple");
    // A device file keeps its own first line.
    if (list.format == ListFormat::DeviceFile && !list.prefixLine.isEmpty()) {
        options.prefixLine = toDeviceBytes(list.prefixLine);
        prefixSource = QStringLiteral("« %1 »").arg(usage.source.displayed());
    }
    if (!usage.prefix.isEmpty()) {
        QString error;
        const std::optional<PointList> device = readOther(usage.prefix, error);
        if (!device)
            return failure(linesOf(lines), error);
        if (device->format != ListFormat::DeviceFile)
            return failure(linesOf(lines), QStringLiteral("« %1 » n'est pas un fichier de positions du montage : sa première "
                                                          "ligne ne peut pas servir.")
                                               .arg(usage.prefix.displayed()));
        options.prefixLine = toDeviceBytes(device->prefixLine);
        prefixSource = QStringLiteral("« %1 »").arg(usage.prefix.displayed());
    }
    if (usage.decimals)
        options.decimals = *usage.decimals;
    if (usage.nameMax)
        options.nameMax = *usage.nameMax;
    if (!usage.name.isEmpty()) {
        // A brace makes the text a pattern at once. Without one it is tried as a column, and if no
        // column bears that name it is kept as a pattern all the same.
        const int column = usage.name.contains(QLatin1Char('{')) ? -1 : findColumn(list, usage.name);
        options.name = column >= 0 ? NameRule{column, {}} : NameRule{-1, usage.name};
    }
    // The columns go straight into the options, so this must come before the writer is built from
    // them.
    if (const QString unknown = columnsOf(usage.fields, options.extraColumns); !unknown.isEmpty())
        return unknownColumn(unknown);
    const PositionsWriter writer(list, options);
    // Column names inside a pattern are known to be wrong only once the writer has been built.
    if (!writer.unknownNames().isEmpty())
        return unknownColumn(writer.unknownNames().first());

    const Chosen chosen = choose(list, choice);
    const Fit fit = fitToDevice(chosen, writer);
    lines << choiceLine(list, choice, chosen, routeName);
    // An empty text means the fit can be used. The choice line is already in the report, so a
    // failure still shows what the choice took.
    if (const QString why = fitFailureText(fit, prefixSource); !why.isEmpty())
        return failure(linesOf(lines), why);
    lines << budgetLine(fit) << overflowLine(fit) << changesLine(fit.changes);
    if (const QString error = saveWhole(usage.output.shown(), fit.file); !error.isEmpty())
        return failure(linesOf(lines), error);
    lines << QStringLiteral("Écrit : %1").arg(usage.output.displayed());
    return {0, linesOf(lines), {}};
}
