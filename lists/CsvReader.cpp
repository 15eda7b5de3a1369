/*
 * Reads separated text into the point table and works out which columns hold latitude and
 * longitude. A sample of records is scanned with each candidate separator to choose one, then a
 * scanner walks the whole text and describes fields as offsets into it, so that only fields with
 * awkward quoting need a string of their own. The roles come from the header's names or, failing
 * that, from statistics over the first rows, which is why the table is filled before the columns
 * are judged. Points are located last, once both roles are known.
 */
#include "lists/Coordinates.h"
#include "lists/Readers.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {
// One field of a record: where its text stands, and whether it must be rebuilt (quotes doubled
// inside it, or text after its closing quote) rather than read where it stands.
struct Field
{
    qsizetype start;
    qsizetype length;
    bool rebuild;
};

// RFC 4180 records, leniently: a quote opens a quoted field only at the field's start, a field
// may hold line ends between quotes, and text after a closing quote is kept.
class Scanner
{
public:
    Scanner(QStringView text, char16_t separator)
        : m_data(text.utf16())
        , m_size(text.size())
        , m_separator(separator)
    {
    }

    bool atEnd() const { return m_pos >= m_size; }
    qsizetype position() const { return m_pos; }
    int line() const { return m_line; }

    // The next record's fields; line: where it starts.
    void next(std::vector<Field> &fields, int &line)
    {
        fields.clear();
        line = m_line;
        for (;;) {
            fields.push_back(field());
            // A separator at the very end still opens one more, empty field: "a;" gives two.
            if (m_pos < m_size && m_data[m_pos] == m_separator) {
                ++m_pos;
                continue;
            }
            // CR, LF and CRLF each end one record and count as one line.
            if (m_pos < m_size && m_data[m_pos] == '\r')
                ++m_pos;
            if (m_pos < m_size && m_data[m_pos] == '\n')
                ++m_pos;
            ++m_line;
            return;
        }
    }

private:
    bool endsField(char16_t ch) const { return ch == m_separator || ch == '\n' || ch == '\r'; }

    Field field()
    {
        const qsizetype start = m_pos;
        // Without a quote at its start, a field keeps later quotes as plain characters.
        if (m_pos >= m_size || m_data[m_pos] != '"') {
            while (m_pos < m_size && !endsField(m_data[m_pos]))
                ++m_pos;
            return {start, m_pos - start, false};
        }
        ++m_pos;
        bool rebuild = false;
        // Stays at the end of the text if the quote is never closed; the field then swallows
        // everything that is left.
        qsizetype close = m_size;
        while (m_pos < m_size) {
            const char16_t ch = m_data[m_pos];
            // Keeps line numbers right after a multi-line field. CRLF is counted once, at its LF;
            // a CR alone counts for itself.
            if (ch == '\n' || (ch == '\r' && (m_pos + 1 >= m_size || m_data[m_pos + 1] != '\n')))
                ++m_line;
            if (ch != '"') {
                ++m_pos;
                continue;
            }
            if (m_pos + 1 < m_size && m_data[m_pos + 1] == '"') {
                rebuild = true;
                m_pos += 2;
                continue;
            }
            close = m_pos++;
            break;
        }
        while (m_pos < m_size && !endsField(m_data[m_pos])) {
            rebuild = true;
            ++m_pos;
        }
        // The raw span keeps its quotes, since rebuilt() needs them to tell the quoted parts.
        if (rebuild)
            return {start, m_pos - start, true};
        // For "ab" in quotes starting at 10, the closing quote is at 13, so the field is start 11,
        // length 2.
        return {start + 1, close - start - 1, false};
    }

    // Belongs to the caller and must outlive the scanner. A copied scanner shares the text but
    // moves on by itself.
    const char16_t *m_data;
    qsizetype m_size;
    char16_t m_separator;
    qsizetype m_pos = 0;
    int m_line = 1;
};

// A field's text with its quotes taken off: "" inside quotes is one quote.
QString rebuilt(QStringView raw)
{
    QString text;
    text.reserve(raw.size());
    bool quoted = false;
    // The raw text "a""b"c becomes a"bc: the opening and closing quotes go, the doubled one leaves
    // a single quote, and the c after the closing quote stays.
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar ch = raw[i];
        if (ch != QLatin1Char('"')) {
            text.append(ch);
        } else if (!quoted) {
            quoted = true;
        } else if (i + 1 < raw.size() && raw[i + 1] == QLatin1Char('"')) {
            text.append(ch);
            ++i;
        } else {
            quoted = false;
        }
    }
    return text;
}

// An empty pair of quotes alone on a line is blank too; a line of separators or of spaces is not.
bool isBlank(const std::vector<Field> &fields) { return fields.size() == 1 && fields[0].length == 0; }

// The separator that splits the first records into the same number of fields, two at least; on
// a tie, TAB, then ';' (a decimal comma is common in a ';' file, a ';' rare in a ',' file).
char16_t sniffSeparator(QStringView text)
{
    char16_t best = 0;
    double bestScore = 0;
    for (const char16_t separator : {u'\t', u';', u','}) {
        Scanner scanner(text, separator);
        std::vector<Field> fields;
        std::map<std::size_t, int> counts;
        int records = 0, line = 0;
        // Blank records count neither towards the 50 nor in the score.
        while (!scanner.atEnd() && records < 50) {
            scanner.next(fields, line);
            if (isBlank(fields))
                continue;
            ++records;
            ++counts[fields.size()];
        }
        // The map is ordered by field count and max_element returns the first maximum, so on a tie
        // the smaller field count wins.
        const auto mode = std::max_element(counts.begin(), counts.end(),
                                           [](const auto &a, const auto &b) { return a.second < b.second; });
        if (mode == counts.end() || mode->first < 2)
            continue;
        // How many records agree, then how many fields they have.
        const double score = double(mode->second) / records * 1000 + double(std::min<std::size_t>(mode->first, 999));
        // 50 of 50 records with 3 fields score 1003, 49 of 50 with 8 fields score 988. The margin
        // stops an equal score, or one that differs by rounding, from displacing an earlier
        // candidate, so the order of the loop settles ties.
        if (score > bestScore + 0.5) {
            best = separator;
            bestScore = score;
        }
    }
    // Still 0 when no candidate gave two fields, which readCsv() reports as not a list.
    return best;
}

// Whole numbers count here, unlike in judgeColumns(): a first record with a cell "12" is not taken
// for a header on the strength of the next record.
bool isCoordinateLike(QStringView cell)
{
    const CoordinateText read = readCoordinate(cell);
    return read.state == CoordinateText::State::Read && std::abs(read.degrees) <= 180;
}
}

ReadFailure readCsv(PointList &list, const QString &text, const ReadContext &context)
{
    const char16_t separator = sniffSeparator(text);
    if (!separator)
        return ReadFailure::NotAList;
    list.format = ListFormat::Csv;
    list.separator = QChar(separator);
    PointTable &table = list.table;
    table.setSource(text);

    Scanner scanner(text, separator);
    std::vector<Field> fields;
    int line = 0;
    // Takes the row's line number from the captured variable, which must hold the record's first
    // line before each call.
    auto addRow = [&](const std::vector<Field> &row) {
        table.beginRow(line);
        for (const Field &field : row) {
            if (field.rebuild)
                table.addCell(rebuilt(QStringView(text).mid(field.start, field.length)));
            else
                table.addSourceCell(field.start, field.length);
        }
    };
    auto cellText = [&](const Field &field) {
        return field.rebuild ? rebuilt(QStringView(text).mid(field.start, field.length))
                             : QStringView(text).mid(field.start, field.length).toString();
    };

    // The first record is a header when it names the coordinates' columns, or when it holds no
    // coordinate and the next record does.
    std::vector<Field> first;
    int firstLine = 0;
    while (!scanner.atEnd() && (first.empty() || isBlank(first)))
        scanner.next(first, firstLine);
    if (first.empty() || isBlank(first))
        return ReadFailure::NotAList;
    QStringList names;
    for (const Field &field : first)
        names << cellText(field).trimmed();
    list.roles = rolesFromNames(names);
    bool header = list.roles.lat >= 0 && list.roles.lon >= 0;
    if (!header && std::none_of(names.begin(), names.end(), [](const QString &name) { return isCoordinateLike(name); })) {
        // The look ahead runs on a copy, so the second record is still read as data by the main
        // loop.
        Scanner ahead = scanner;
        std::vector<Field> second;
        int secondLine = 0;
        while (!ahead.atEnd() && (second.empty() || isBlank(second)))
            ahead.next(second, secondLine);
        header = std::any_of(second.begin(), second.end(), [&](const Field &field) {
            return isCoordinateLike(QStringView(text).mid(field.start, field.length));
        });
    }
    list.hasHeader = header;
    if (header) {
        table.setColumns(names);
    } else {
        // These names were data, so a role matched by chance must not survive. The record goes
        // into the table as the first row, under its own line number.
        list.roles = {};
        line = firstLine;
        addRow(first);
    }

    // Only an estimate for the reservation: line ends inside quotes make it too high, files with
    // bare CR too low.
    const qsizetype lines = std::count(text.begin(), text.end(), QLatin1Char('\n'));
    table.reserve(lines + 1, (lines + 1) * qsizetype(first.size()));
    std::size_t widest = first.size();
    for (int records = 0; !scanner.atEnd(); ++records) {
        // Blank records advance this count as well, so it follows records scanned, not rows added.
        if (records % 4096 == 0)
            context.at(scanner.position(), text.size());
        scanner.next(fields, line);
        if (isBlank(fields))
            continue;
        // Later records may have more fields than the first; the table is widened to the longest
        // one after the loop.
        widest = std::max(widest, fields.size());
        addRow(fields);
    }
    table.widenColumns(int(widest));

    if (list.roles.lat >= 0 && list.roles.lon >= 0)
        list.order = CoordinateOrder::Named;
    else if (!judgeColumns(list))
        return ReadFailure::NotAList;
    locatePoints(list, list.roles.lat, list.roles.lon);
    return ReadFailure::None;
}

// Needs the rows in the table already, and looks at no more than the first 2000. Roles and order
// are left as they were when it returns false.
bool judgeColumns(PointList &list)
{
    const PointTable &table = list.table;
    const int rows = std::min(table.rowCount(), 2000);
    if (rows == 0)
        return false;
    struct Column
    {
        int decimals = 0;  // cells that read as coordinates and are not whole numbers
        int text = 0;      // cells that are no number
        int latLetter = 0; // N or S
        int lonLetter = 0; // E, W or O
        bool beyond90 = false;
        double sum = 0;
        int read = 0;
    };
    std::vector<Column> columns(std::size_t(table.columnCount()));
    for (int row = 0; row < rows; ++row) {
        for (int c = 0; c < table.columnCount(); ++c) {
            const QStringView cell = table.cell(row, c).trimmed();
            Column &column = columns[std::size_t(c)];
            if (cell.isEmpty())
                continue;
            const CoordinateText read = readCoordinate(cell);
            if (read.state != CoordinateText::State::Read) {
                column.text += !readNumber(cell);
                continue;
            }
            // Whole numbers are counts, codes, speeds: coordinates have decimals or marks.
            const bool whole = std::all_of(cell.begin(), cell.end(), [](QChar ch) {
                return ch.isDigit() || ch == QLatin1Char('-') || ch == QLatin1Char('+');
            });
            // Such cells count neither as coordinates nor as text: "69" and "325.5" are passed
            // over, while "45.0" and "45°" go on.
            if (std::abs(read.degrees) > 180 || whole)
                continue;
            ++column.decimals;
            column.latLetter += read.axis == CoordinateText::Axis::Latitude;
            column.lonLetter += read.axis == CoordinateText::Axis::Longitude;
            column.beyond90 = column.beyond90 || std::abs(read.degrees) > 90;
            // Absolute values, so that places on both sides of zero do not cancel out in the mean.
            column.sum += std::abs(read.degrees);
            ++column.read;
        }
    }
    std::vector<int> pair;
    for (int c = 0; c < table.columnCount(); ++c) {
        if (c == list.roles.lat || c == list.roles.lon || c == list.roles.name)
            continue;
        // At least 60 % of the rows, with empty cells counting against the column: 6 of 10 is
        // enough, 5 is not.
        if (columns[std::size_t(c)].decimals * 10 >= rows * 6)
            pair.push_back(c);
    }
    // A header that named one of the two keeps it.
    if (list.roles.lat >= 0)
        pair.insert(pair.begin(), list.roles.lat);
    else if (list.roles.lon >= 0)
        pair.insert(pair.begin(), list.roles.lon);
    if (pair.size() < 2)
        return false;
    // When more than two columns qualify, the leftmost win; a column named by the header stands
    // first and needs no share of its own.
    int a = pair[0], b = pair[1];
    const Column &ca = columns[std::size_t(a)], &cb = columns[std::size_t(b)];
    bool aIsLat;
    if (list.roles.lat >= 0 || list.roles.lon >= 0) {
        // Only the named column is certain, and it is a; b takes the other axis.
        aIsLat = list.roles.lat >= 0;
        list.order = CoordinateOrder::Named;
    } else if (ca.latLetter + cb.lonLetter != ca.lonLetter + cb.latLetter) {
        // Letters vote for one of the two arrangements: ten N cells in a and ten E cells in b make
        // 20 against 0 for a as latitude.
        aIsLat = ca.latLetter + cb.lonLetter > ca.lonLetter + cb.latLetter;
        list.order = CoordinateOrder::Named;
    } else if (ca.beyond90 != cb.beyond90) {
        // Latitudes end at 90, so the one column that goes beyond it is the longitude.
        aIsLat = cb.beyond90;
        list.order = CoordinateOrder::FromRange;
    } else {
        // With nothing firmer, the larger mean is taken as latitude: 45.5 against 4.8 makes the
        // first column latitude. On equal means the left column is.
        aIsLat = ca.sum / std::max(ca.read, 1) >= cb.sum / std::max(cb.read, 1);
        list.order = CoordinateOrder::Guessed;
    }
    list.roles.lat = aIsLat ? a : b;
    list.roles.lon = aIsLat ? b : a;
    // Takes the leftmost column with text in at least half of the rows; if there is none, the role
    // stays unset and the list is still accepted.
    if (list.roles.name < 0) {
        for (int c = 0; c < table.columnCount(); ++c) {
            if (c != list.roles.lat && c != list.roles.lon && columns[std::size_t(c)].text * 2 >= rows) {
                list.roles.name = c;
                break;
            }
        }
    }
    return true;
}
