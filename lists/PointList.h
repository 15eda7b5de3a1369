#pragma once

#include "lists/Geo.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <vector>

enum class ListFormat { Csv, Gpx, Kml, GeoJson, DeviceFile };
enum class TextEncoding { Utf8, Utf8WithBom, Utf16, Windows1252 };

// The source's rows and columns, every cell kept as the text it holds. Cells point into the
// decoded source where they stand there as they are, so a large list costs little more than its
// text.
class PointTable
{
public:
    int columnCount() const { return int(m_columns.size()); }
    int rowCount() const { return int(m_rowStart.size()); }
    // As the source names them; empty where it has no header.
    const QStringList &columns() const { return m_columns; }
    // Empty past the end of a short row.
    QStringView cell(int row, int column) const;
    // Where the row starts in the source: its line, or in GeoJSON the feature's number.
    int line(int row) const { return m_lines[std::size_t(row)]; }

    // Building.
    // The text that cells of addSourceCell() stand in.
    void setSource(QString text) { m_source = std::move(text); }
    int addColumn(const QString &name);
    // The column of that name, made at the end when there is none yet: sources whose fields each
    // row names (XML, JSON).
    int columnNamed(const QString &name);
    void setColumns(const QStringList &names) { m_columns = names; }
    void beginRow(int line);
    void addSourceCell(qsizetype start, qsizetype length);
    void addCell(QStringView text); // a cell of its own (unquoted, decoded, a number written out)
    // A cell in any column of the current row; columns skipped before it are empty.
    void setCell(int column, QStringView text);
    void widenColumns(int count);
    void reserve(qsizetype rows, qsizetype cells);

private:
    struct CellRef
    {
        std::uint32_t start;  // the high bit: in m_own rather than m_source
        std::uint32_t length;
    };
    QString m_source;
    QString m_own;
    QStringList m_columns;
    QHash<QString, int> m_named;
    std::vector<std::uint32_t> m_rowStart;
    std::vector<int> m_lines;
    std::vector<CellRef> m_cells;
};

struct ListPoint
{
    GeoPoint at;
    int row; // in the table
};

// Why a row of the source gave no point.
enum class LeftOutReason {
    NoCoordinates,   // a coordinate is missing
    OutOfRange,      // latitude beyond ±90 or longitude beyond ±180
    UnreadableValue, // a coordinate that is no number nor degrees, minutes, seconds
};
struct LeftOutRow
{
    int line; // as PointTable::line
    LeftOutReason reason;
};

// Where the columns that matter stand; -1 for none.
struct ColumnRoles
{
    int lat = -1;
    int lon = -1;
    int name = -1;
    int speed = -1; // a speed limit, for the name of an unnamed point
};

// How the latitude and longitude columns were told apart.
enum class CoordinateOrder {
    Named,     // by the header, or the format says
    FromRange, // headerless: one column holds values beyond ±90, the longitude
    Guessed,   // headerless, all within ±90: latitude is the column of the larger values, as at
               // the latitudes of Europe
};

struct PointList
{
    ListFormat format = ListFormat::Csv;
    TextEncoding encoding = TextEncoding::Utf8;
    QChar separator;        // CSV
    bool hasHeader = false; // CSV
    CoordinateOrder order = CoordinateOrder::Named;
    PointTable table;
    ColumnRoles roles;
    std::vector<ListPoint> points;
    std::vector<LeftOutRow> leftOut;
    std::vector<GeoLine> paths; // GPX routes and tracks, KML and GeoJSON lines
    QString prefixLine;         // a device file's first line
    QString firstRecord;        // a device file's second line, as it stands
    std::vector<char> quoted;   // per column: a device file's texts, written between apostrophes
                                // again whatever they hold ('50' stays '50')
};

// The points of the table's rows from the given columns, and the rows that hold none; replaces
// both lists. A device file or a CSV may be read again with other columns.
void locatePoints(PointList &list, int latColumn, int lonColumn);

// The columns a header names, by their usual French and English names, case and accents aside.
ColumnRoles rolesFromNames(const QStringList &names);
