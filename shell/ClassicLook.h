#pragma once

#include <QString>
#include <QStringList>

// What each system needs for the window to keep the classic look (ClassicLook_unix.cpp,
// ClassicLook_win.cpp): the form font's families, best first, and a style sheet for the window's
// push buttons (none: the style's own margins).
QStringList formFamilies();
QString pushButtonSheet();
