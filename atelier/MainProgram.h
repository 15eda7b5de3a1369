#pragma once

#include <QString>

// Travomel GPS itself: beside this program first (the same package, the same Windows folder),
// then on the PATH. Empty when neither has it.
QString findMainProgram();

// Starts it on its own, with the file to load, never through a shell. False when it did not start.
bool startMainProgram(const QString &program, const QString &file);
