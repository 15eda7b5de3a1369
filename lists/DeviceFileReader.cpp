/*
 * Recognises and reads the device's tab-separated text file. looksLikeDeviceFile() looks no
 * further than the first lines with content, while readDeviceFile() walks the whole text and
 * enters each cell as an offset and length into the source given to the table beforehand. Both
 * step with lineAt(), whose position counts from the start of the text, so line starts serve
 * directly as cell offsets.
 */
#include "lists/Readers.h"

namespace {
// A line and where the next starts: lines end in CR LF, LF alone (a Linux editor) or CR alone (an
// old Mac editor).
QStringView lineAt(QStringView text, qsizetype &pos)
{
    const qsizetype start = pos;
    qsizetype end = start;
    while (end < text.size() && text[end] != QLatin1Char('\n') && text[end] != QLatin1Char('\r'))
        ++end;
    // After a last line without an ending, pos lands one past the size, so callers must test pos <
    // size: "a\r\nb" gives 3, then 5.
    pos = end + (end + 1 < text.size() && text[end] == QLatin1Char('\r') && text[end + 1] == QLatin1Char('\n') ? 2 : 1);
    return text.mid(start, end - start);
}
}

namespace {
bool isRecord(QStringView line)
{
    return line.startsWith(QLatin1Char('\'')) && line.contains(QLatin1Char('\t'));
}
}

// The device's own file: the marker in its first line, then records that start with a text
// between apostrophes; or such records alone, their prefix line lost.
bool looksLikeDeviceFile(QStringView text)
{
    qsizetype pos = 0;
    const QStringView first = lineAt(text, pos);
    if (isRecord(first))
        return true;
    if (!first.contains(QLatin1String("nfor")))
        return false;
    // Blank lines are skipped; the first line with content after the marker decides.
    while (pos < text.size()) {
        const QStringView line = lineAt(text, pos);
        if (!line.trimmed().isEmpty())
            return isRecord(line);
    }
    return false;
}

ReadFailure readDeviceFile(PointList &list, const QString &text, const ReadContext &context)
{
    list.format = ListFormat::DeviceFile;
    list.order = CoordinateOrder::Named;
    list.roles = {};
    list.roles.name = 0;
    list.roles.lat = 1;
    list.roles.lon = 2;
    PointTable &table = list.table;
    table.setSource(text);
    const QStringView all(text);
    qsizetype pos = 0;
    int line = 2;
    const QStringView first = lineAt(all, pos);
    if (isRecord(first)) {
        pos = 0;
        line = 1;
    } else {
        list.prefixLine = first.toString();
    }
    // At least three, so that the name, latitude and longitude columns exist even when the records
    // are shorter.
    int widest = 3;
    for (; pos < all.size(); ++line) {
        if (line % 4096 == 0)
            context.at(pos, all.size());
        const qsizetype lineStart = pos;
        const QStringView record = lineAt(all, pos);
        if (record.trimmed().isEmpty())
            continue;
        if (list.firstRecord.isEmpty())
            list.firstRecord = record.toString();
        table.beginRow(line);
        int fields = 0;
        qsizetype start = lineStart;
        const qsizetype end = lineStart + record.size();
        for (;;) {
            qsizetype stop = all.indexOf(QLatin1Char('\t'), start);
            // The search runs on through the whole text, so a tab beyond this line's end belongs
            // to a later record.
            if (stop < 0 || stop > end)
                stop = end;
            qsizetype from = start, length = stop - start;
            // Two characters at least, or a lone apostrophe would count as both the opening and
            // the closing one. 'A' at offset 0 becomes offset 1, length 1.
            if (length >= 2 && all[from] == QLatin1Char('\'') && all[stop - 1] == QLatin1Char('\'')) {
                ++from;
                length -= 2;
                if (list.quoted.size() <= std::size_t(fields))
                    list.quoted.resize(std::size_t(fields) + 1, 0);
                list.quoted[std::size_t(fields)] = 1;
            }
            table.addSourceCell(from, length);
            ++fields;
            if (stop == end)
                break;
            start = stop + 1;
        }
        widest = std::max(widest, fields);
    }
    table.widenColumns(widest);
    locatePoints(list, list.roles.lat, list.roles.lon);
    return ReadFailure::None;
}
