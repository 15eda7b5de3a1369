/*
 * Fits Unicode text into Windows-1252 fields, first as characters, then as bytes. deviceText()
 * tries each character in a fixed order: as a space, as it is, through plainLetter(), by
 * decomposition, and at last as '?'; toDeviceBytes() then encodes the result. The counters are
 * added to, not reset, so one TextChanges can gather several fields.
 */
#include "lists/DeviceText.h"

#include "loading/Windows1252.h"

#include <QList>

namespace {
// Letters NFKD does not take apart into a base letter and a mark.
char32_t plainLetter(char32_t ch)
{
    switch (ch) {
    case U'ł': return U'l';
    case U'Ł': return U'L';
    case U'đ': return U'd';
    case U'Đ': return U'D';
    case U'ħ': return U'h';
    case U'Ħ': return U'H';
    case U'ı': return U'i';
    case U'ŧ': return U't';
    case U'Ŧ': return U'T';
    case U'ŀ': return U'l';
    case U'Ŀ': return U'L';
    case U'ſ': return U's';
    case U'‐': case U'‑': case U'‒': case U'−': return U'-';
    case U'ʼ': case U'ʻ': case U'′': return U'’';
    case U'″': return U'"';
    // Zero means no entry, and deviceText() goes on to decomposition.
    default: return 0;
    }
}

bool isControl(char32_t ch) { return ch < 0x20 || (ch >= 0x7F && ch < 0xA0); }
}

QString deviceText(QStringView text, int maxChars, TextChanges &changes)
{
    QString out;
    out.reserve(text.size());
    bool space = false;
    // A space is held back until another character follows, so leading and trailing ones vanish
    // and runs shrink to one: "  a \t b " becomes "a b".
    auto put = [&](char32_t ch) {
        if (ch == U' ') {
            space = !out.isEmpty();
            return;
        }
        if (space) {
            out.append(QLatin1Char(' '));
            space = false;
        }
        // The apostrophe would close the field on the device.
        out.append(ch == U'\'' ? QChar(0x2019) : QChar(char16_t(ch)));
    };
    // Goes by whole code points, so an emoji stored as a surrogate pair gives one '?', not two.
    for (const char32_t ch : text.toUcs4()) {
        if (isControl(ch) || ch == 0xA0) {
            put(U' ');
        } else if (windows1252Byte(ch) >= 0) {
            put(ch);
        } else if (const char32_t plain = plainLetter(ch)) {
            put(plain);
            ++changes.transliterated;
        } else {
            // The letters left once the accents of a decomposed character are dropped.
            const QString parts = QString::fromUcs4(&ch, 1).normalized(QString::NormalizationForm_KD);
            // "ő" comes apart into o and an accent and leaves "o"; the ligature "ﬁ" leaves "fi"
            // and counts as one change.
            QString kept;
            for (const QChar part : parts) {
                if (part.category() != QChar::Mark_NonSpacing && !isControl(part.unicode())
                    && windows1252Byte(part.unicode()) >= 0)
                    kept.append(part);
            }
            if (kept.isEmpty()) {
                put(U'?');
                ++changes.replaced;
            } else {
                // Goes through put() again because decomposition can yield a space or an
                // apostrophe.
                for (const QChar part : kept)
                    put(part.unicode());
                ++changes.transliterated;
            }
        }
    }
    if (maxChars >= 0 && out.size() > maxChars) {
        out.truncate(maxChars);
        // The cut can fall just behind a space: "ab cd" cut to 3 is "ab ", then "ab".
        while (out.endsWith(QLatin1Char(' ')))
            out.chop(1);
    }
    return out;
}

QByteArray toDeviceBytes(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar ch : text) {
        const int byte = windows1252Byte(ch.unicode());
        bytes.append(byte >= 0 ? char(byte) : '?');
    }
    return bytes;
}
