#include "loading/FileName.h"

#include <QDir>

namespace {
// Besides the C0 and C1 controls: what makes a text view start a line, and what makes it show a
// line in another order than its characters.
bool hiddenInALine(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0x061C || c == 0x200E
        || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}
}

QString FileName::displayed() const
{
    QString text = QDir::toNativeSeparators(m_shown);
    for (QChar &c : text) {
        if (hiddenInALine(c.unicode()))
            c = QLatin1Char('?');
    }
    return text;
}
