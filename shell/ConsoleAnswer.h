#pragma once

#include <QString>

// What a program's command line answers before any window: printed on the console, or shown in a
// box where the program has no console (a Windows program started from the desktop).
struct ConsoleAnswer
{
    bool exit = false;  // print, then end with exitCode
    int exitCode = 0;
    QString out;        // for stdout
    QString err;        // for stderr (may be set while the program goes on)
};
