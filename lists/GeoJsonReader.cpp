/*
 * Turns a GeoJSON document into table rows for points and paths for lines. readGeoJson() parses
 * the bytes and gives the root object to a short-lived GeoJsonReader, which writes straight into
 * the caller's list. A collection, a single feature and a bare geometry all end in geometry(),
 * which picks the shape and has row() or path() store it. The count it returns tells feature()
 * whether a row without coordinates is needed. The points are located last, when the rows are
 * complete.
 */
#include "lists/Readers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cmath>
#include <optional>

namespace {
QString cellText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        // The shortest digits that read back as the same number, so 4.9 stays "4.9" without a tail
        // of rounding digits.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default:
        return {};
    }
}

std::optional<GeoPoint> pointOf(const QJsonValue &position)
{
    const QJsonArray pair = position.toArray();
    if (pair.size() < 2 || !pair[0].isDouble() || !pair[1].isDouble())
        return std::nullopt;
    // GeoJSON puts the longitude first: [4.9, 52.1] is latitude 52.1, longitude 4.9.
    const double lon = pair[0].toDouble(), lat = pair[1].toDouble();
    if (std::abs(lat) > 90 || std::abs(lon) > 180)
        return std::nullopt;
    return GeoPoint{lat, lon};
}

class GeoJsonReader
{
public:
    GeoJsonReader(PointList &list, const ReadContext &context)
        : m_list(list)
        , m_table(list.table)
        , m_context(context)
    {
        m_list.format = ListFormat::GeoJson;
        m_list.order = CoordinateOrder::Named;
        // Both columns must exist before read() runs, because row() finds them through these
        // roles.
        m_list.roles.lat = m_table.addColumn(QString());
        m_list.roles.lon = m_table.addColumn(QString());
    }

    bool read(const QJsonObject &root)
    {
        const QString type = root.value(QLatin1String("type")).toString();
        if (type == QLatin1String("FeatureCollection")) {
            const QJsonArray features = root.value(QLatin1String("features")).toArray();
            for (qsizetype i = 0; i < features.size(); ++i) {
                if (i % 1024 == 0)
                    m_context.at(i, features.size());
                feature(features[i].toObject(), int(i) + 1);
            }
        } else if (type == QLatin1String("Feature")) {
            feature(root, 1);
        } else if (isGeometry(type)) {
            geometry(root, {}, 1, 0);
        } else {
            return false;
        }
        // Has to wait until the features have added their property columns. Only the name and
        // speed roles are taken over, so latitude and longitude stay with the geometry's
        // coordinates whatever the properties are called.
        const ColumnRoles named = rolesFromNames(m_table.columns());
        m_list.roles.name = named.name;
        m_list.roles.speed = named.speed;
        locatePoints(m_list, m_list.roles.lat, m_list.roles.lon);
        return true;
    }

private:
    static bool isGeometry(const QString &type)
    {
        // Polygon and MultiPolygon are accepted here although geometry() takes nothing from them:
        // as the root they leave a list without rows, in a feature they lead to one row without
        // coordinates.
        static const QStringList Types{QStringLiteral("Point"),           QStringLiteral("MultiPoint"),
                                       QStringLiteral("LineString"),      QStringLiteral("MultiLineString"),
                                       QStringLiteral("Polygon"),         QStringLiteral("MultiPolygon"),
                                       QStringLiteral("GeometryCollection")};
        return Types.contains(type);
    }

    void feature(const QJsonObject &feature, int number)
    {
        std::vector<std::pair<int, QString>> fields;
        const QJsonObject properties = feature.value(QLatin1String("properties")).toObject();
        // Gathered once before the geometry is read, since one feature can give several rows that
        // carry the same fields.
        for (auto it = properties.begin(); it != properties.end(); ++it)
            fields.emplace_back(m_table.columnNamed(it.key()), cellText(it.value()));
        if (geometry(feature.value(QLatin1String("geometry")).toObject(), fields, number, 0) == 0)
            row(number, QJsonValue(), fields); // no point to take: counted, never dropped silently
    }

    // The rows and paths a geometry gives; how many of either.
    int geometry(const QJsonObject &object, const std::vector<std::pair<int, QString>> &fields, int number, int depth)
    {
        const QString type = object.value(QLatin1String("type")).toString();
        const QJsonValue coordinates = object.value(QLatin1String("coordinates"));
        if (type == QLatin1String("Point")) {
            row(number, coordinates, fields);
            return 1;
        }
        if (type == QLatin1String("MultiPoint")) {
            const QJsonArray positions = coordinates.toArray();
            // These rows share the feature's number, so a number does not identify a single row.
            for (const QJsonValue &position : positions)
                row(number, position, fields);
            return int(positions.size());
        }
        if (type == QLatin1String("LineString"))
            return path(coordinates.toArray());
        if (type == QLatin1String("MultiLineString")) {
            int made = 0;
            for (const QJsonValue &line : coordinates.toArray())
                made += path(line.toArray());
            return made;
        }
        // The depth starts at 0, so four collections can nest inside one another; a fifth counts
        // as nothing.
        if (type == QLatin1String("GeometryCollection") && depth < 4) {
            int made = 0;
            for (const QJsonValue &member : object.value(QLatin1String("geometries")).toArray())
                made += geometry(member.toObject(), fields, number, depth + 1);
            return made;
        }
        return 0;
    }

    int path(const QJsonArray &positions)
    {
        GeoLine line;
        for (const QJsonValue &position : positions) {
            // A position that is no pair of numbers or is out of range is left out, and its
            // neighbours are joined directly. One remaining point still makes a path.
            if (const auto at = pointOf(position))
                line.push_back(*at);
        }
        if (line.empty())
            return 0;
        m_list.paths.push_back(std::move(line));
        return 1;
    }

    void row(int number, const QJsonValue &position, const std::vector<std::pair<int, QString>> &fields)
    {
        m_table.beginRow(number);
        const QJsonArray pair = position.toArray();
        m_table.setCell(m_list.roles.lat, pair.size() >= 2 ? cellText(pair[1]) : QString());
        // A position that is not a pair goes whole into the longitude cell, so it stays visible:
        // [5] gives an empty latitude and "[5]". Unlike path(), this does no range check, and
        // out-of-range numbers are kept as text.
        m_table.setCell(m_list.roles.lon, pair.size() >= 2 ? cellText(pair[0]) : cellText(position));
        for (const auto &[index, value] : fields)
            m_table.setCell(index, value);
    }

    PointList &m_list;
    PointTable &m_table;
    const ReadContext &m_context;
};
}

ReadFailure readGeoJson(PointList &list, const QByteArray &utf8, const ReadContext &context, qint64 &where)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    // Told apart from malformed text, and where is left as it was; it is set only for
    // MalformedJson.
    if (error.error == QJsonParseError::DeepNesting)
        return ReadFailure::NestedTooDeep;
    if (error.error != QJsonParseError::NoError) {
        where = error.offset;
        return ReadFailure::MalformedJson;
    }
    if (!document.isObject())
        return ReadFailure::NotAList;
    // When read() refuses the root, the constructor has already set the format and added two
    // columns, so the list is not unchanged after this failure.
    if (!GeoJsonReader(list, context).read(document.object()))
        return ReadFailure::NotAList;
    return ReadFailure::None;
}
