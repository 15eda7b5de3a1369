#pragma once

#include <QFont>

// The fonts the window was drawn with, each followed by look-alikes found on Linux desktops
// (Liberation Sans has the metrics of the classic Windows sans fonts).
QFont formFont();
QFont titleFont();
QFont contactFont();
