#include "positions/PositionsLoader.h"

#include "loading/ByteFile.h"
#include "loading/Windows1252.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstdint>

namespace {
constexpr std::uint8_t Lf = 0x0A;
constexpr std::uint8_t FirstPrintable = 0x20;
constexpr QByteArrayView Utf8Bom = "\xEF\xBB\xBF";

const QString TooLongText = QStringLiteral("Fichier trop long (%1 octets maximum) !").arg(PositionsDeviceBytes);
const QString NoMarkerText = QStringLiteral("Fichier incorrect !");
const QString SeparatorText = QString(37, QLatin1Char('-'));
const QString LfOnlyText = QStringLiteral("Attention : lignes terminées par LF seul ; le montage attend CR/LF.");
const QString CrOnlyText = QStringLiteral("Attention : lignes terminées par CR seul ; le montage attend CR/LF.");
const QString BomText = QStringLiteral(
    "Attention : le fichier commence par une marque UTF-8 (BOM) ; le montage la recevra avant la ligne de préfixe.");
const QString Utf8Text = QStringLiteral("Attention : texte en UTF-8 ; le montage attend du Windows-1252 (accents).");

// The bytes the device gets: the whole file less a final CR LF (the device needs no line end after
// the last record). Reads at most a few bytes past the device's size, so a huge file costs nothing.
// False when they would not fit in the device.
bool captureSendable(ByteFile &file, QByteArray &bytes)
{
    constexpr int ReadLimit = PositionsDeviceBytes + 2;
    bytes.clear();
    bytes.reserve(ReadLimit + 1);
    while (bytes.size() <= ReadLimit && !file.eof())
        bytes.append(char(file.read()));
    if (bytes.size() > ReadLimit)
        return false;
    if (bytes.endsWith("\r\n"))
        bytes.chop(2);
    return bytes.size() <= PositionsDeviceBytes;
}

// What the device will make of the text, in the order the lines are given: line ends (LF alone,
// from a Linux editor: the LF that ends a listed line starts no record, so a line without a TAB
// hides the next one; CR alone, from an old Mac editor: no LF, no record), a UTF-8 byte order mark
// (sent ahead of the prefix line) and UTF-8 text (the device would show "MontÃ©limar"). bytes: the
// whole file but a final CR LF, which says nothing either way.
Effects textWarnings(const QByteArray &bytes)
{
    Effects warnings;
    for (qsizetype i = bytes.indexOf('\n'); i >= 0; i = bytes.indexOf('\n', i + 1)) {
        if (i == 0 || bytes.at(i - 1) != '\r') {
            warnings.push_back(memoLine(LfOnlyText));
            break;
        }
    }
    for (qsizetype i = bytes.indexOf('\r'); i >= 0; i = bytes.indexOf('\r', i + 1)) {
        if (i + 1 == bytes.size() || bytes.at(i + 1) != '\n') {
            warnings.push_back(memoLine(CrOnlyText));
            break;
        }
    }
    const bool bom = bytes.startsWith(Utf8Bom);
    if (bom)
        warnings.push_back(memoLine(BomText));
    const QByteArrayView text = QByteArrayView(bytes).sliced(bom ? Utf8Bom.size() : 0);
    const bool nonAscii = std::any_of(text.begin(), text.end(), [](char ch) { return std::uint8_t(ch) >= 0x80; });
    if (nonAscii) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString decoded = utf8(text);
        if (!utf8.hasError())
            warnings.push_back(memoLine(Utf8Text));
    }
    return warnings;
}

// The marker search as the device's files have always been checked: c2..c4 hold the bytes last read
// after an 'n', an 'f' in c2 and an 'o' in c3, and keep their values from one pass to the next, so
// which files pass depends on that order of reads, not only on "nfor" standing together.
bool findMarker(ByteFile &file)
{
    std::uint8_t c2 = 0, c3 = 0, c4 = 0;
    while (c4 != 'r') {
        const std::uint8_t c1 = file.read();
        if (file.eof())
            break;
        if (c1 == 'n') {
            c2 = file.read();
            if (file.eof())
                break;
        }
        if (c2 == 'f') {
            c3 = file.read();
            if (file.eof())
                break;
        }
        if (c3 == 'o') {
            c4 = file.read();
            if (file.eof())
                break;
        }
    }
    return c4 == 'r';
}

// After the marker: every LF starts a position, listed up to its first control byte (TAB, CR). The
// file's last byte is never listed, and an LF that ends a listed line starts no position.
int listRecords(ByteFile &file, Effects &lines)
{
    int positions = 0;
    for (;;) {
        std::uint8_t c1 = file.read();
        if (file.eof())
            return positions;
        if (c1 != Lf)
            continue;
        ++positions;
        QByteArray text;
        bool atEnd = false;
        for (;;) {
            c1 = file.read();
            atEnd = file.eof();
            if (atEnd || c1 < FirstPrintable)
                break;
            text.append(char(c1));
        }
        lines.push_back(memoLine(fromWindows1252(text)));
        if (atEnd)
            return positions;
    }
}
}

PositionsLoad loadPositions(const FileName &name, const FileAccess &access)
{
    PositionsLoad load;
    ByteFile file(access);
    try {
        file.open(name);
        file.eof(); // a file that did not open fails here, before any other message

        QByteArray bytes;
        if (!captureSendable(file, bytes)) {
            load.effects.push_back(memoLine(TooLongText));
            load.tooLong = true;
            return load;
        }

        file.rewind();
        if (!findMarker(file)) {
            load.effects.push_back(memoLine(NoMarkerText));
            load.noMarker = true;
            return load;
        }

        // Lines are kept back until the load succeeds: a failed load leaves the memo as it was.
        Effects lines;
        const int positions = listRecords(file, lines);
        lines.push_back(memoLine(SeparatorText));
        lines.push_back(memoLine(QStringLiteral("Fichier valide %1 positions.").arg(positions)));

        load.effects = std::move(lines);
        load.warnings = textWarnings(bytes);
        load.accepted = true;
        load.bytes = std::move(bytes);
        load.count = int(load.bytes.size()) - 1;
        load.positions = positions;
    } catch (const ByteFile::IoError &e) {
        load.effects = {errorBox(QString::fromLatin1(e.what()))};
    }
    return load;
}
