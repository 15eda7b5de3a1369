/*
 * Converts both ways between Windows-1252 bytes and Unicode through one 32-entry table: decoding
 * indexes it by byte, encoding searches it by character.
 */
#include "loading/Windows1252.h"

#include <cstdint>

namespace {
// Windows-1252 differs from Latin-1 only in 0x80-0x9F.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
}

QString fromWindows1252(QByteArrayView bytes)
{
    QString text;
    text.resize(bytes.size());
    QChar *out = text.data();
    for (const char ch : bytes) {
        // Plain char may be signed: without the cast, 0xE9 could compare as negative and miss the
        // range test.
        const auto byte = std::uint8_t(ch);
        *out++ = byte >= 0x80 && byte < 0xA0 ? QChar(Cp1252High[byte - 0x80]) : QChar(byte);
    }
    return text;
}

int windows1252Byte(char32_t ch)
{
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return int(ch);
    for (int i = 0; i < 32; ++i) {
        if (Cp1252High[i] == ch)
            return 0x80 + i;
    }
    return -1;
}
