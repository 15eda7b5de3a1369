/*
 * Keeps a list's cells as offsets into two texts, the decoded source and one of the table's own,
 * and turns two of its columns into points. A reader begins a row, then adds its cells in order or
 * by column; they belong to the row begun last. Once the table is filled, locatePoints() sorts its
 * rows into points and rows left out, and can run again with other columns since it leaves the
 * table alone.
 */
#include "lists/PointList.h"

#include "lists/Coordinates.h"
#include "lists/TextKey.h"

#include <cmath>

namespace {
// Takes the high bit of a cell's start, which leaves 31 bits for the offset: a start in either
// text has to stay below this value.
constexpr std::uint32_t Own = 0x80000000u;
}

QStringView PointTable::cell(int row, int column) const
{
    // A row ends where the next begins, the last one at the end of m_cells. With rows starting at
    // 0 and 3 and five cells in all, column 2 of the second row would be cell 5, so it reads as
    // empty.
    const std::size_t first = m_rowStart[std::size_t(row)];
    const std::size_t end = std::size_t(row) + 1 < m_rowStart.size() ? m_rowStart[std::size_t(row) + 1] : m_cells.size();
    if (column < 0 || first + std::size_t(column) >= end)
        return {};
    const CellRef ref = m_cells[first + std::size_t(column)];
    const QString &text = ref.start & Own ? m_own : m_source;
    return QStringView(text).mid(qsizetype(ref.start & ~Own), qsizetype(ref.length));
}

int PointTable::addColumn(const QString &name)
{
    m_columns.append(name);
    return int(m_columns.size()) - 1;
}

// Finds only the names made through here: columns from addColumn() or setColumns() are not in
// m_named, so a field is not matched to one of them.
int PointTable::columnNamed(const QString &name)
{
    const auto found = m_named.constFind(name);
    if (found != m_named.constEnd())
        return *found;
    const int column = addColumn(name);
    m_named.insert(name, column);
    return column;
}

void PointTable::beginRow(int line)
{
    m_rowStart.push_back(std::uint32_t(m_cells.size()));
    m_lines.push_back(line);
}

void PointTable::addSourceCell(qsizetype start, qsizetype length)
{
    m_cells.push_back({std::uint32_t(start), std::uint32_t(length)});
}

void PointTable::addCell(QStringView text)
{
    m_cells.push_back({std::uint32_t(m_own.size()) | Own, std::uint32_t(text.size())});
    m_own.append(text);
}

void PointTable::setCell(int column, QStringView text)
{
    const std::size_t first = m_rowStart.back();
    // Cell n of a row has to be column n, so the columns skipped are filled. Setting column 4 in a
    // row of two cells adds 2 and 3 empty, then 4.
    while (m_cells.size() < first + std::size_t(column))
        m_cells.push_back({Own, 0});
    if (m_cells.size() == first + std::size_t(column)) {
        addCell(text);
        return;
    }
    m_cells[first + std::size_t(column)] = {std::uint32_t(m_own.size()) | Own, std::uint32_t(text.size())};
    m_own.append(text);
}

void PointTable::widenColumns(int count)
{
    while (m_columns.size() < count)
        m_columns.append(QString());
}

void PointTable::reserve(qsizetype rows, qsizetype cells)
{
    m_rowStart.reserve(std::size_t(rows));
    m_lines.reserve(std::size_t(rows));
    m_cells.reserve(std::size_t(cells));
}

void locatePoints(PointList &list, int latColumn, int lonColumn)
{
    list.points.clear();
    list.leftOut.clear();
    const PointTable &table = list.table;
    for (int row = 0; row < table.rowCount(); ++row) {
        const CoordinateText lat = readCoordinate(table.cell(row, latColumn));
        const CoordinateText lon = readCoordinate(table.cell(row, lonColumn));
        using State = CoordinateText::State;
        using Axis = CoordinateText::Axis;
        LeftOutReason reason;
        // A missing value is told before an unreadable one, and that before the range, so a row
        // gets one reason: 95 beside an empty longitude is NoCoordinates. The limits 90 and 180
        // themselves pass.
        if (lat.state == State::Empty || lon.state == State::Empty)
            reason = LeftOutReason::NoCoordinates;
        else if (lat.state == State::Unreadable || lon.state == State::Unreadable || lat.axis == Axis::Longitude
                 || lon.axis == Axis::Latitude)
            reason = LeftOutReason::UnreadableValue;
        else if (std::abs(lat.degrees) > 90 || std::abs(lon.degrees) > 180)
            reason = LeftOutReason::OutOfRange;
        else {
            list.points.push_back({{lat.degrees, lon.degrees}, row});
            continue;
        }
        list.leftOut.push_back({table.line(row), reason});
    }
}

ColumnRoles rolesFromNames(const QStringList &names)
{
    // Each role by words of the name, in order of preference; "longueur" is not "long" and
    // "nombre" not "nom".
    static const QStringList LatWords{QStringLiteral("latitude"), QStringLiteral("lat"), QStringLiteral("y")};
    static const QStringList LonWords{QStringLiteral("longitude"), QStringLiteral("lon"), QStringLiteral("lng"),
                                      QStringLiteral("long"), QStringLiteral("x")};
    static const QStringList NameWords{QStringLiteral("nom"),     QStringLiteral("name"),  QStringLiteral("libelle"),
                                       QStringLiteral("label"),   QStringLiteral("titre"), QStringLiteral("title"),
                                       QStringLiteral("emplacement"), QStringLiteral("description"),
                                       QStringLiteral("desc")};
    static const QStringList SpeedWords{QStringLiteral("maxspeed"), QStringLiteral("vitesse"), QStringLiteral("speed"),
                                        QStringLiteral("vma"), QStringLiteral("limite")};
    std::vector<QStringList> words;
    for (const QString &name : names)
        words.push_back(keyWords(name));
    // Tries a word on every column before the next word: with columns "lat" and "latitude" the
    // second is taken, as "latitude" is preferred. Among columns with the same word the first
    // wins.
    auto find = [&](const QStringList &wanted) {
        for (const QString &word : wanted) {
            for (std::size_t i = 0; i < words.size(); ++i) {
                // One-letter names (x, y) only as the whole name.
                if (word.size() == 1 ? words[i] == QStringList{word} : words[i].contains(word))
                    return int(i);
            }
        }
        return -1;
    };
    ColumnRoles roles;
    roles.lat = find(LatWords);
    roles.lon = find(LonWords);
    roles.name = find(NameWords);
    roles.speed = find(SpeedWords);
    // A single column such as "lat long" answers to both; it stays the latitude, and the longitude
    // is left unset.
    if (roles.lat == roles.lon)
        roles.lon = -1;
    return roles;
}
