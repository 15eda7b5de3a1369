/*
 * Turns coordinates typed by people into degrees. A strict decimal parser does the groundwork: a
 * single coordinate is tried as a plain number first, and only then taken apart into hemisphere
 * letter, sign and up to three numbers. A place is split into two halves that are each read as a
 * coordinate. Only the place reader checks ranges and axes, so callers of the single coordinate
 * must limit the degrees themselves.
 */
#include "lists/Coordinates.h"

#include <QList>
#include <QString>
#include <QVarLengthArray>

#include <cmath>

namespace {
// Digits, a sign and one decimal point or comma; "1e5", "0x1" and thousands separators are not
// coordinates.
std::optional<double> decimal(QStringView text)
{
    QVarLengthArray<char, 32> ascii;
    bool point = false, digit = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i].unicode();
        if (ch >= '0' && ch <= '9') {
            digit = true;
            ascii.append(char(ch));
        } else if ((ch == '.' || ch == ',') && !point) {
            point = true;
            ascii.append('.');
        } else if ((ch == '-' || ch == '+') && i == 0) {
            ascii.append(char(ch));
        } else {
            return std::nullopt;
        }
    }
    // Turns down empty text, a lone sign and a lone point.
    if (!digit)
        return std::nullopt;
    bool ok = false;
    const double value = QByteArrayView(ascii.data(), ascii.size()).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Marks only separate numbers; which mark stood there is forgotten, and position alone makes a
// number degrees, minutes or seconds.
bool isMark(char16_t ch)
{
    // Degree, minute and second signs as people type them.
    switch (ch) {
    case u'°': case u'º': case u'˚': case u'\'': case u'"': case u'′': case u'″': case u'’': case u'”':
    case u'´': case u':': case u' ': case u'\u00A0':
        return true;
    default:
        return false;
    }
}
}

std::optional<double> readNumber(QStringView text)
{
    return decimal(text.trimmed());
}

CoordinateText readCoordinate(QStringView text)
{
    text = text.trimmed();
    CoordinateText out;
    if (text.isEmpty())
        return out;
    out.state = CoordinateText::State::Unreadable;
    if (const std::optional<double> plain = decimal(text)) {
        out.state = CoordinateText::State::Read;
        out.degrees = *plain;
        return out;
    }

    // A hemisphere letter before or after the numbers.
    double sign = 1;
    // Returns true if the letter was one of these, and sets axis and sign on the way. Only one
    // letter is taken off, so "N45N" keeps its last N and ends up unreadable.
    auto hemisphere = [&](QChar letter) {
        switch (letter.toUpper().unicode()) {
        case 'N': out.axis = CoordinateText::Axis::Latitude; return true;
        case 'S': out.axis = CoordinateText::Axis::Latitude; sign = -1; return true;
        case 'E': out.axis = CoordinateText::Axis::Longitude; return true;
        case 'W': case 'O': out.axis = CoordinateText::Axis::Longitude; sign = -1; return true;
        default: return false;
        }
    };
    if (hemisphere(text.front()))
        text = text.mid(1).trimmed();
    else if (hemisphere(text.back()))
        text = text.chopped(1).trimmed();
    // The minus is held back for the whole sum: -4°30' is -(4 + 0.5) = -4.5, not -4 + 0.5.
    if (text.startsWith(QLatin1Char('-'))) {
        if (sign < 0)
            return out; // "-45°S" says south twice
        sign = -1;
        text = text.mid(1);
    }

    // Up to three numbers between the marks: degrees, minutes, seconds; only the last may have
    // decimals.
    double parts[3] = {0, 0, 0};
    int count = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        if (isMark(text[i].unicode())) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < text.size() && !isMark(text[j].unicode()))
            ++j;
        const std::optional<double> number = decimal(text.mid(i, j - i));
        // The sign characters are tested as well because "-0" is not below zero and "+5" parses as
        // a number. A fourth number is refused too.
        if (!number || *number < 0 || count == 3 || text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))
            return out;
        // Checked when the next number arrives, so "45 31.476" passes and "45.5 31" does not.
        if (count > 0 && parts[count - 1] != std::floor(parts[count - 1]))
            return out;
        parts[count++] = *number;
        i = j;
    }
    if (count == 0 || (count > 1 && parts[1] >= 60) || (count > 2 && parts[2] >= 60))
        return out;
    // Plain degrees with a letter ("45.52 N") are fine; several numbers need marks between them.
    out.state = CoordinateText::State::Read;
    // 45°31'28.6" gives 45 + 0.51667 + 0.00794, about 45.5246.
    out.degrees = sign * (parts[0] + parts[1] / 60 + parts[2] / 3600);
    return out;
}

std::optional<GeoPoint> readPlace(QStringView text)
{
    // The number of commas tells the decimal sign: "45.7640, 4.8357" has two parts, "45,7640,
    // 4,8357" has four, joined again in pairs. "45,5;4,8" has three and is split at the semicolon
    // instead.
    QList<QStringView> parts = text.split(QLatin1Char(','));
    QString lat, lon;
    if (parts.size() == 2) {
        lat = parts[0].toString();
        lon = parts[1].toString();
    } else if (parts.size() == 4) {
        lat = parts[0].toString() + QLatin1Char('.') + parts[1].trimmed().toString();
        lon = parts[2].toString() + QLatin1Char('.') + parts[3].trimmed().toString();
    } else if (const QList<QStringView> halves = text.split(QLatin1Char(';')); halves.size() == 2) {
        lat = halves[0].toString();
        lon = halves[1].toString();
    } else {
        return std::nullopt;
    }
    // A letter may confirm its half's axis but not contradict it: "4 E, 45 N" is refused, not
    // swapped.
    const CoordinateText y = readCoordinate(lat), x = readCoordinate(lon);
    if (y.state != CoordinateText::State::Read || x.state != CoordinateText::State::Read
        || y.axis == CoordinateText::Axis::Longitude || x.axis == CoordinateText::Axis::Latitude
        || std::abs(y.degrees) > 90 || std::abs(x.degrees) > 180)
        return std::nullopt;
    return GeoPoint{y.degrees, x.degrees};
}
