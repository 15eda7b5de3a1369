/*
 * Turns the results of reading, choosing and fitting a list of points into French text, and
 * resolves column names and default write options. The functions keep no state: each builds its
 * text from the values passed in, so they can be called in whatever order the results arrive. An
 * empty string, or an empty list item, means there is nothing to report, and callers have to test
 * for it. Counts go through one helper that groups digits and picks singular or plural, and
 * columns are named by one function that both the choice line and the column search use.
 */
#include "atelier/PositionsTexts.h"

#include "lists/TextKey.h"
#include "positions/PositionsLoader.h"

#include <QFile>

// Q_INIT_RESOURCE declares an external function, so it has to be used outside a namespace; that is
// why this helper stands before the anonymous one. The call registers the embedded files even when
// the linker would drop their initialiser from a static library.
static void initResources()
{
    Q_INIT_RESOURCE(atelier);
}

QString grouped(qint64 number)
{
    // The sign is taken off first, otherwise -123 would count as four characters and become "-
    // 123".
    QString digits = QString::number(number < 0 ? -number : number);
    // Goes from right to left so that an insertion does not shift the positions still to come:
    // 1234567 gets a space at 4, then at 1, giving "1 234 567". Stopping before 0 keeps 123 free
    // of a leading space.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(' '));
    return number < 0 ? QLatin1Char('-') + digits : digits;
}

namespace {
// French keeps the singular for zero as well as one: "0 point", "1 point", "2 points".
QString plural(qint64 count, const QString &one, const QString &many)
{
    return grouped(count) + QLatin1Char(' ') + (count > 1 ? many : one);
}

QString formatText(const PointList &list)
{
    switch (list.format) {
    case ListFormat::Csv: {
        // A tab would be invisible between the quotation marks, so it is spelled out.
        const QString separator = list.separator == QLatin1Char('\t') ? QStringLiteral("tabulation")
                                                                      : QStringLiteral("« %1 »").arg(list.separator);
        return QStringLiteral("CSV (séparateur %1, %2)")
            .arg(separator, list.hasHeader ? QStringLiteral("avec en-tête") : QStringLiteral("sans en-tête"));
    }
    case ListFormat::Gpx: return QStringLiteral("GPX");
    case ListFormat::Kml: return QStringLiteral("KML");
    case ListFormat::GeoJson: return QStringLiteral("GeoJSON");
    case ListFormat::DeviceFile: return QStringLiteral("fichier de positions du montage");
    }
    return {};
}

QString encodingText(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8: return QStringLiteral("UTF-8");
    case TextEncoding::Utf8WithBom: return QStringLiteral("UTF-8 avec BOM");
    case TextEncoding::Utf16: return QStringLiteral("UTF-16");
    case TextEncoding::Windows1252: return QStringLiteral("Windows-1252");
    }
    return {};
}

QString reasonText(LeftOutReason reason)
{
    switch (reason) {
    case LeftOutReason::NoCoordinates: return QStringLiteral("pas de coordonnées");
    case LeftOutReason::OutOfRange: return QStringLiteral("coordonnées hors limites");
    case LeftOutReason::UnreadableValue: return QStringLiteral("valeur illisible");
    }
    return {};
}

// Keeps the decimal point, since a comma separates latitude from longitude in the choice line:
// "45.7640, 4.8357".
QString degrees(double value) { return QString::number(value, 'f', 4); }
// The 'g' format drops trailing zeros, so 30.0 gives "30" and 2.5 gives "2,5".
QString km(double value) { return QString::number(value, 'g', 6).replace(QLatin1Char('.'), QLatin1Char(',')); }
}

// Returns an empty string when the read did not fail. The meaning of read.where depends on the
// failure: a line number for XML, a byte offset for JSON.
QString readFailureText(const ListRead &read, const QString &shown)
{
    switch (read.failure) {
    case ReadFailure::None:
        break;
    case ReadFailure::CannotRead:
        return QStringLiteral("Impossible de lire « %1 » (%2) : choisissez un fichier ordinaire, lisible par votre compte.")
            .arg(shown, read.ioError);
    case ReadFailure::TooLarge:
        return QStringLiteral("« %1 » dépasse 64 Mo : trop gros pour une liste de points.").arg(shown);
    case ReadFailure::NotAList:
        return QStringLiteral("« %1 » n'est pas une liste de points : ni un CSV avec des colonnes de coordonnées, ni un "
                              "GPX, un KML, un GeoJSON ou un fichier de positions du montage. Un fichier TomTom (OV2) "
                              "ou Garmin se convertit d'abord avec gpsbabel.")
            .arg(shown);
    case ReadFailure::DeclaresEntities:
        return QStringLiteral("« %1 » est un XML qui déclare des entités (DTD) : il est refusé par prudence.").arg(shown);
    case ReadFailure::NestedTooDeep:
        return QStringLiteral("« %1 » est un JSON imbriqué trop profondément : il est refusé.").arg(shown);
    case ReadFailure::MalformedXml:
        return QStringLiteral("« %1 » : XML mal formé, ligne %2.").arg(shown).arg(read.where);
    case ReadFailure::MalformedJson:
        return QStringLiteral("« %1 » : JSON mal formé, à l'octet %2.").arg(shown, grouped(read.where));
    }
    return {};
}

QStringList sourceLines(const PointList &list, const QString &shown)
{
    QString line = QStringLiteral("Liste : %1 — %2, %3, %4")
                       .arg(shown, formatText(list), encodingText(list.encoding),
                            plural(qint64(list.points.size()), QStringLiteral("point"), QStringLiteral("points")));
    if (!list.paths.empty())
        line += QStringLiteral(", ") + plural(qint64(list.paths.size()), QStringLiteral("trajet"), QStringLiteral("trajets"));
    QStringList lines{line};
    // Without named columns the roles were inferred from the values, so the user is told which
    // were taken. Roles count from 0 and the text from 1: role 0 is shown as "colonne 1". A value
    // beyond 90° cannot be a latitude, which settles the order; otherwise it is a guess to check
    // on the map.
    if (list.order != CoordinateOrder::Named) {
        lines << QStringLiteral("Sans en-tête : latitude en colonne %1, longitude en colonne %2 (%3)")
                     .arg(list.roles.lat + 1)
                     .arg(list.roles.lon + 1)
                     .arg(list.order == CoordinateOrder::FromRange
                              ? QStringLiteral("jugé sur les valeurs au-delà de 90°")
                              : QStringLiteral("supposé d'après les valeurs : vérifiez sur la carte"));
    }
    return lines;
}

QString leftOutCountLine(const PointList &list)
{
    const qint64 count = qint64(list.leftOut.size());
    if (count == 0)
        return {};
    if (list.format == ListFormat::GeoJson)
        return plural(count, QStringLiteral("entité écartée"), QStringLiteral("entités écartées"));
    return plural(count, QStringLiteral("ligne écartée"), QStringLiteral("lignes écartées"));
}

QString leftOutLine(const PointList &list, const LeftOutRow &row)
{
    return QStringLiteral("%1 %2 : %3")
        .arg(list.format == ListFormat::GeoJson ? QStringLiteral("entité") : QStringLiteral("ligne"))
        .arg(row.line)
        .arg(reasonText(row.reason));
}

// The count is that of the points chosen, before they are fitted to the device. The route's name
// is used just for a choice along a route.
QString choiceLine(const PointList &list, const Choice &choice, const Chosen &chosen, const QString &routeName)
{
    QString line;
    if (const auto *around = std::get_if<AroundPlace>(&choice.area))
        line = QStringLiteral("Autour de %1, %2, dans un rayon de %3 km")
                   .arg(degrees(around->centre.lat), degrees(around->centre.lon), km(around->radiusKm));
    else if (const auto *along = std::get_if<AlongRoute>(&choice.area))
        line = QStringLiteral("Le long de %1, à moins de %2 km").arg(routeName, km(along->widthKm));
    else
        line = choice.keep ? QString() : QStringLiteral("Toute la liste");
    if (choice.keep) {
        // Both texts come from the user's data; passing them in one arg call keeps a "%2" inside a
        // header from being taken for the second place.
        const QString keep = QStringLiteral("%1 vaut %2").arg(columnLabel(list, choice.keep->column),
                                                              choice.keep->values.join(QStringLiteral(", ")));
        line = line.isEmpty() ? QStringLiteral("Où ") + keep : line + QStringLiteral(", où ") + keep;
    }
    return line + QStringLiteral(" : ")
        + plural(qint64(chosen.ranked.size()), QStringLiteral("point"), QStringLiteral("points"));
}

QString budgetLine(const Fit &fit)
{
    return QStringLiteral("%1 — %2 / %3 octets")
        .arg(plural(qint64(fit.kept.size()), QStringLiteral("position"), QStringLiteral("positions")),
             grouped(fit.sentBytes), grouped(PositionsDeviceBytes));
}

QString overflowLine(const Fit &fit)
{
    if (fit.leftOutForSpace == 0)
        return {};
    return plural(fit.leftOutForSpace, QStringLiteral("point laissé"), QStringLiteral("points laissés"))
        + QStringLiteral(" de côté faute de place (les plus éloignés)");
}

// The two counts are independent: 3 and 1 give "3 caractères translittérés (ł → l), 1 caractère
// remplacé par « ? »" between the opening and closing words.
QString changesLine(const TextChanges &changes)
{
    QStringList parts;
    if (changes.transliterated > 0)
        parts << plural(changes.transliterated, QStringLiteral("caractère translittéré"),
                        QStringLiteral("caractères translittérés"))
                     + QStringLiteral(" (ł → l)");
    if (changes.replaced > 0)
        parts << plural(changes.replaced, QStringLiteral("caractère remplacé"), QStringLiteral("caractères remplacés"))
                     + QStringLiteral(" par « ? »");
    if (parts.isEmpty())
        return {};
    return QStringLiteral("Textes : ") + parts.join(QStringLiteral(", ")) + QStringLiteral(" (hors de Windows-1252)");
}

// A problem with the prefix is reported before an empty selection, so when both hold the user sees
// the prefix message first.
QString fitFailureText(const Fit &fit, const QString &prefixSource)
{
    switch (fit.problem) {
    case FitProblem::None:
        break;
    case FitProblem::PrefixRefused:
        return QStringLiteral("La première ligne de %1 ne porte pas le repère « nfor » (ou elle est trop longue) : "
                              "Travomel GPS refuserait le fichier.")
            .arg(prefixSource);
    case FitProblem::Misread:
        return QStringLiteral("Travomel GPS compterait mal les positions derrière la première ligne de %1 : prenez "
                              "celle de l'exemple.")
            .arg(prefixSource);
    }
    if (fit.kept.empty())
        return QStringLiteral("Aucun point ne correspond au choix : rien n'est écrit.");
    return {};
}

QString columnLabel(const PointList &list, int column)
{
    if (column < 0)
        return QStringLiteral("(aucune)");
    // The bounds test comes before the access, so a column past the table's end falls through to
    // its role or number.
    const QString name = column < list.table.columnCount() ? list.table.columns()[column].trimmed() : QString();
    if (!name.isEmpty())
        return name;
    if (column == list.roles.lat)
        return QStringLiteral("Latitude");
    if (column == list.roles.lon)
        return QStringLiteral("Longitude");
    if (column == list.roles.name)
        return QStringLiteral("Nom");
    // Reached with neither header nor role: column 4 becomes "Colonne 5".
    return QStringLiteral("Colonne %1").arg(column + 1);
}

// Names are tried before numbers: if the fifth column is headed "2", asking for "2" gives 4, not
// 1. When several columns match, the leftmost wins.
int findColumn(const PointList &list, const QString &name)
{
    const QString key = textKey(name);
    for (int column = 0; column < list.table.columnCount(); ++column) {
        // The label also covers columns with a blank header, which can be found as "Latitude" or
        // "Colonne 3".
        if (textKey(columnLabel(list, column)) == key || textKey(list.table.columns()[column]) == key)
            return column;
    }
    bool number = false;
    const int index = name.trimmed().toInt(&number);
    // Converts the user's number from 1 to an index from 0: "3" gives 2 in a table of at least
    // three columns, while "0", a number past the last column or plain text gives -1.
    return number && index >= 1 && index <= list.table.columnCount() ? index - 1 : -1;
}

UnnamedNames unnamedNames()
{
    return {QStringLiteral("Radar %1 km/h"), QStringLiteral("Point %1")};
}

QByteArray examplePrefixLine()
{
    // Has to come before the file is opened, since the ":/" path resolves only once the resource
    // is registered.
    initResources();
    QFile example(QStringLiteral(":/atelier/examples/positions.txt"));
    if (!example.open(QIODevice::ReadOnly))
        return {};
    QByteArray line = example.readLine();
    // readLine keeps the line ending; removing both characters gives the same bytes whether the
    // example ends its lines with LF or CRLF.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return line;
}

// Options not set here keep the defaults of WriteOptions. The prefix line is empty if the example
// could not be opened.
WriteOptions defaultWriteOptions(const PointList &list)
{
    WriteOptions options;
    options.prefixLine = examplePrefixLine();
    options.name.column = list.roles.name;
    options.unnamed = unnamedNames();
    return options;
}
