/*
 * Reads GPX and KML in one pass of a stream parser into the table, the points and the paths. The
 * root element picks the reader, which first makes the two coordinate columns, then adds rows for
 * waypoints, route points and placemarks, and paths for routes, track segments and lines. Rows
 * keep their coordinates as text; locatePoints() judges them once the document is read. A parse
 * error ends the nested loops one after the other and read() then reports it, so the inner methods
 * return no errors.
 */
#include "lists/Readers.h"

#include <QXmlStreamReader>

#include <cmath>
#include <optional>

namespace {
std::optional<GeoPoint> pointOf(QStringView lat, QStringView lon)
{
    bool latOk = false, lonOk = false;
    const double y = lat.trimmed().toDouble(&latOk), x = lon.trimmed().toDouble(&lonOk);
    if (!latOk || !lonOk || std::abs(y) > 90 || std::abs(x) > 180)
        return std::nullopt;
    return GeoPoint{y, x};
}

// KML's "lon,lat[,alt]" tuples, separated by white space.
std::vector<QStringView> tuples(QStringView text)
{
    std::vector<QStringView> out;
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i].isSpace())
            ++i;
        const qsizetype start = i;
        while (i < text.size() && !text[i].isSpace())
            ++i;
        if (i > start)
            out.push_back(text.mid(start, i - start));
    }
    return out;
}

class XmlListReader
{
public:
    XmlListReader(PointList &list, const QString &text, const ReadContext &context)
        : m_list(list)
        , m_table(list.table)
        , m_xml(text)
        , m_size(text.size())
        , m_context(context)
    {
    }

    ReadFailure read(qint64 &where)
    {
        while (!m_xml.atEnd()) {
            tick();
            if (m_xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QStringView root = m_xml.name();
            if (root == QLatin1String("gpx"))
                readGpx();
            else if (root == QLatin1String("kml"))
                readKml();
            else
                return ReadFailure::NotAList;
            break;
        }
        if (m_xml.hasError()) {
            where = m_xml.lineNumber();
            // Before a gpx or kml root is seen, a parse error only means that the file is
            // something else; after it, the file is a broken GPX or KML.
            return m_root ? ReadFailure::MalformedXml : ReadFailure::NotAList;
        }
        if (!m_root)
            return ReadFailure::NotAList;
        // Looked up at the end because the column is made only when an element first gives a name;
        // -1 if none did.
        m_list.roles.name = m_table.columns().indexOf(QStringLiteral("name"));
        m_list.order = CoordinateOrder::Named;
        locatePoints(m_list, m_list.roles.lat, m_list.roles.lon);
        return ReadFailure::None;
    }

private:
    void tick()
    {
        // The stop flag and the progress are looked at once in 4096 calls. at() leaves by an
        // exception when a stop is asked, which ends the whole read.
        if (++m_tokens % 4096 == 0)
            m_context.at(m_xml.characterOffset(), m_size);
    }

    // Has to run before any row, as rows are written through roles.lat and roles.lon. In a fresh
    // list the two are columns 0 and 1, and the fields found later follow them.
    void coordinateColumns()
    {
        // Named by the window: the format has no header of its own.
        m_list.roles.lat = m_table.addColumn(QString());
        m_list.roles.lon = m_table.addColumn(QString());
    }

    // Children of the current element, each as its local name and its text; deeper elements
    // (extensions) are skipped. Calls onChild for those it does not take as text.
    template <typename OnChild>
    void children(OnChild onChild)
    {
        while (m_xml.readNextStartElement()) {
            tick();
            // A child that onChild accepts must have been read up to its end tag; a refused one is
            // skipped here. Either way the parser stands at the child's end, as
            // readNextStartElement() needs to find the next sibling.
            if (!onChild(m_xml.name()))
                m_xml.skipCurrentElement();
        }
    }

    void readGpx()
    {
        m_root = true;
        m_list.format = ListFormat::Gpx;
        coordinateColumns();
        children([this](QStringView name) {
            if (name == QLatin1String("wpt")) {
                readGpxPoint(nullptr);
                return true;
            }
            if (name == QLatin1String("rte")) {
                m_list.paths.emplace_back();
                const std::size_t path = m_list.paths.size() - 1;
                children([this, path](QStringView child) {
                    if (child != QLatin1String("rtept"))
                        return false;
                    readGpxPoint(&m_list.paths[path]);
                    return true;
                });
                return true;
            }
            if (name == QLatin1String("trk")) {
                children([this](QStringView child) {
                    if (child != QLatin1String("trkseg"))
                        return false;
                    // Each segment is a path of its own, so two segments are not joined across the
                    // gap between them. Its points give no table rows, and one with unusable
                    // coordinates is passed over.
                    GeoLine line;
                    children([this, &line](QStringView point) {
                        if (point != QLatin1String("trkpt"))
                            return false;
                        const QXmlStreamAttributes attributes = m_xml.attributes();
                        if (const auto at = pointOf(attributes.value(QLatin1String("lat")), attributes.value(QLatin1String("lon"))))
                            line.push_back(*at);
                        m_xml.skipCurrentElement();
                        return true;
                    });
                    if (!line.empty())
                        m_list.paths.push_back(std::move(line));
                    return true;
                });
                return true;
            }
            return false;
        });
    }

    // Serves waypoints, with no path, and route points, which go into the table and the path
    // alike. A route point missing from the path for its coordinates still has its row, and is
    // told as left out there.
    void readGpxPoint(GeoLine *path)
    {
        m_table.beginRow(int(m_xml.lineNumber()));
        const QXmlStreamAttributes attributes = m_xml.attributes();
        const QStringView lat = attributes.value(QLatin1String("lat")), lon = attributes.value(QLatin1String("lon"));
        m_table.setCell(m_list.roles.lat, lat);
        m_table.setCell(m_list.roles.lon, lon);
        if (path) {
            if (const auto at = pointOf(lat, lon))
                path->push_back(*at);
        }
        children([this](QStringView name) {
            static const QStringList Fields{QStringLiteral("name"), QStringLiteral("desc"), QStringLiteral("cmt"),
                                            QStringLiteral("type"), QStringLiteral("sym"), QStringLiteral("ele")};
            if (!Fields.contains(name))
                return false;
            const int column = m_table.columnNamed(name.toString());
            // Markup inside a field adds its text; without the flag it would be a parse error and
            // fail the whole file.
            m_table.setCell(column, m_xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed());
            return true;
        });
    }

    void readKml()
    {
        m_root = true;
        m_list.format = ListFormat::Kml;
        coordinateColumns();
        // Placemarks may stand in folders and documents at any depth.
        while (!m_xml.atEnd()) {
            tick();
            if (m_xml.readNext() == QXmlStreamReader::StartElement && m_xml.name() == QLatin1String("Placemark"))
                readPlacemark();
        }
    }

    void readPlacemark()
    {
        const int line = int(m_xml.lineNumber());
        // Fields wait here until the placemark is read: they may come before or after the
        // geometry, and each of several points gets a row with all of them.
        std::vector<std::pair<int, QString>> fields;
        std::vector<QString> points;
        bool hasLine = false;
        // The Placemark itself is level 1, a Point in it 2 and its coordinates 3.
        // readElementText() takes the end tag of coordinates with it, so that branch takes one off
        // by hand, and the end tags of Point and Placemark then bring 2 to 0. A branch that forgot
        // this would keep the loop running past the placemark.
        int depth = 1;
        QString geometry;
        while (depth > 0 && !m_xml.atEnd()) {
            tick();
            const QXmlStreamReader::TokenType token = m_xml.readNext();
            if (token == QXmlStreamReader::EndElement) {
                --depth;
                continue;
            }
            if (token != QXmlStreamReader::StartElement)
                continue;
            ++depth;
            const QStringView name = m_xml.name();
            if (name == QLatin1String("Point") || name == QLatin1String("LineString")) {
                geometry = name.toString();
            } else if (name == QLatin1String("coordinates")) {
                const QString text = m_xml.readElementText();
                --depth;
                if (geometry == QLatin1String("Point")) {
                    points.push_back(text.trimmed());
                } else if (geometry == QLatin1String("LineString")) {
                    hasLine = true;
                    GeoLine path;
                    for (const QStringView tuple : tuples(text)) {
                        const QList<QStringView> parts = tuple.split(QLatin1Char(','));
                        if (parts.size() >= 2) {
                            // KML puts the longitude first: "2.35,48.85,0" is latitude 48.85 and
                            // longitude 2.35.
                            if (const auto at = pointOf(parts[1], parts[0]))
                                path.push_back(*at);
                        }
                    }
                    if (!path.empty())
                        m_list.paths.push_back(std::move(path));
                }
            } else if ((name == QLatin1String("name") || name == QLatin1String("description")) && depth == 2) {
                // Only a direct child of the placemark, at level 2, is taken; a name deeper down
                // is left alone.
                const int column = m_table.columnNamed(name.toString());
                fields.emplace_back(column, m_xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed());
                --depth;
            } else if (name == QLatin1String("Data") || name == QLatin1String("SimpleData")) {
                const QString key = m_xml.attributes().value(QLatin1String("name")).toString();
                QString value;
                if (name == QLatin1String("SimpleData")) {
                    value = m_xml.readElementText(QXmlStreamReader::IncludeChildElements);
                } else {
                    while (m_xml.readNextStartElement()) {
                        if (m_xml.name() == QLatin1String("value"))
                            value = m_xml.readElementText(QXmlStreamReader::IncludeChildElements);
                        else
                            m_xml.skipCurrentElement();
                    }
                }
                --depth;
                if (!key.isEmpty())
                    fields.emplace_back(m_table.columnNamed(key), value.trimmed());
            }
        }
        // A placemark of lines alone has its paths already and makes no row, or it would count as
        // one without coordinates. One with both points and lines gives rows and paths.
        if (points.empty() && hasLine)
            return;
        if (points.empty())
            points.emplace_back(); // a placemark with no point: counted as a row without coordinates
        for (const QString &point : points) {
            m_table.beginRow(line);
            const QList<QStringView> parts = QStringView(point).split(QLatin1Char(','));
            // Text with no comma goes whole to the longitude and leaves the latitude empty, so the
            // row is left out as NoCoordinates while the table still holds what was written.
            m_table.setCell(m_list.roles.lat, parts.size() >= 2 ? parts[1].trimmed() : QStringView());
            m_table.setCell(m_list.roles.lon, parts.size() >= 2 ? parts[0].trimmed() : QStringView(point));
            // A key given twice shares one column, and the later value replaces the earlier.
            for (const auto &[column, value] : fields)
                m_table.setCell(column, value);
        }
    }

    PointList &m_list;
    PointTable &m_table;
    QXmlStreamReader m_xml;
    qint64 m_size;
    const ReadContext &m_context;
    bool m_root = false;
    int m_tokens = 0;
};
}

ReadFailure readXmlList(PointList &list, const QString &text, const ReadContext &context, qint64 &where)
{
    // An entity can only be declared by this keyword, in a DTD: refused before the parser stores
    // a single declaration (it keeps them all, and expands them on demand).
    if (text.contains(QLatin1String("<!ENTITY")))
        return ReadFailure::DeclaresEntities;
    return XmlListReader(list, text, context).read(where);
}
