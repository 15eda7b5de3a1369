/*
 * Turns the points of a list into the records of a positions file. The constructor resolves the
 * name pattern to column numbers once, and record() then builds a line from name(), coordinate()
 * and the extra columns. The list is held by reference, so it has to outlive the writer, and its
 * columns must keep their places.
 */
#include "lists/PositionsWriter.h"

#include "lists/Coordinates.h"
#include "lists/TextKey.h"

#include <cmath>

PositionsWriter::PositionsWriter(const PointList &list, WriteOptions options)
    : m_list(list)
    , m_options(std::move(options))
{
    const QString &pattern = m_options.name.pattern;
    qsizetype i = 0;
    while (i < pattern.size()) {
        const qsizetype open = pattern.indexOf(QLatin1Char('{'), i);
        const qsizetype close = open < 0 ? -1 : pattern.indexOf(QLatin1Char('}'), open);
        // A brace that is not closed is plain text, with all that follows it.
        if (close < 0) {
            m_pattern.push_back({pattern.mid(i), -1});
            break;
        }
        if (open > i)
            m_pattern.push_back({pattern.mid(i, open - i), -1});
        const QString wanted = pattern.mid(open + 1, close - open - 1);
        const QString key = textKey(wanted);
        int found = -1;
        for (int c = 0; c < list.table.columnCount() && found < 0; ++c) {
            // An empty key matches nothing; otherwise "{}" would take the first column without a
            // name.
            if (!key.isEmpty() && textKey(list.table.columns()[c]) == key)
                found = c;
        }
        if (found < 0)
            m_unknown << wanted;
        m_pattern.push_back({QString(), found});
        i = close + 1;
    }
}

QByteArray PositionsWriter::header() const
{
    return m_options.prefixLine + "\r\n";
}

QString PositionsWriter::coordinate(double degrees) const
{
    // At four decimals -0.00001 gives "-0.0000", seven characters of which five are zeros: all but
    // the sign and the point, so the sign goes. "-0.0001" has four zeros and keeps it.
    QString text = QString::number(degrees, 'f', m_options.decimals);
    // -0.00001 rounds to a zero without a sign.
    if (text.startsWith(QLatin1Char('-')) && text.count(QLatin1Char('0')) == text.size() - 2)
        text.remove(0, 1);
    return text;
}

QString PositionsWriter::name(int point, TextChanges *changes) const
{
    TextChanges unused;
    TextChanges &counted = changes ? *changes : unused;
    const int row = m_list.points[std::size_t(point)].row;
    const PointTable &table = m_list.table;
    QString raw;
    if (!m_pattern.empty()) {
        for (const Piece &piece : m_pattern)
            raw += piece.column >= 0 ? table.cell(row, piece.column).toString() : piece.text;
    } else if (m_options.name.column >= 0) {
        raw = table.cell(row, m_options.name.column).toString();
    }
    TextChanges taken;
    QString name = deviceText(raw, m_options.nameMax, taken);
    if (name.isEmpty()) {
        // What was taken from the rejected text is forgotten, so that changes counts only the name
        // that is written.
        taken = {};
        const std::optional<double> speed = readNumber(table.cell(row, m_list.roles.speed));
        // Only a whole speed from 1 to 999 makes a name: 50 does, while 50.5 and 0 fall back to
        // the point's number, counted from 1.
        const bool limit = speed && *speed > 0 && *speed < 1000 && *speed == std::floor(*speed);
        const QString unnamed = limit ? m_options.unnamed.withSpeed.arg(int(*speed))
                                      : m_options.unnamed.numbered.arg(point + 1);
        name = deviceText(unnamed, m_options.nameMax, taken);
    }
    counted += taken;
    return name;
}

QByteArray PositionsWriter::record(int point, TextChanges &changes) const
{
    const ListPoint &at = m_list.points[std::size_t(point)];
    QByteArray bytes;
    bytes.reserve(64);
    bytes += '\'' + toDeviceBytes(name(point, &changes)) + "'\t";
    bytes += coordinate(at.at.lat).toLatin1() + '\t' + coordinate(at.at.lon).toLatin1();
    for (const int column : m_options.extraColumns) {
        const QStringView cell = m_list.table.cell(at.row, column).trimmed();
        // quoted may be shorter than the table is wide; a column beyond its end is judged by the
        // value alone, bare if it reads as a number.
        const bool text = std::size_t(column) < m_list.quoted.size() && m_list.quoted[std::size_t(column)];
        bytes += '\t';
        if (!text && readNumber(cell))
            bytes += cell.toString().replace(QLatin1Char(','), QLatin1Char('.')).toLatin1();
        else
            bytes += '\'' + toDeviceBytes(deviceText(cell, -1, changes)) + '\'';
    }
    bytes += "\r\n";
    return bytes;
}
