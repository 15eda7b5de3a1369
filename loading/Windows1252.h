#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The device's code page. A fixed table rather than QStringDecoder: a Qt built without ICU (the
// Windows build's) knows no Windows code page.

QString fromWindows1252(QByteArrayView bytes);
// The byte that stands for ch, or -1 where Windows-1252 has none. The five bytes the code page
// leaves unassigned keep their C1 code points, as Windows itself maps them.
int windows1252Byte(char32_t ch);
