#pragma once

#include <QOperatingSystemVersion>

// For the few cases whose answer is the system's (a reserved device name, a name that is not
// UTF-8): asked at run time, so one table of cases serves both systems.
inline bool onWindows()
{
    return QOperatingSystemVersion::currentType() == QOperatingSystemVersion::Windows;
}
