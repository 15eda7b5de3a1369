#pragma once

#include <QString>

// Travomel GPS itself: beside this program first (the same package, the same Windows folder),
// then on the PATH. Empty when neither has it.
QString findMainProgram();

// Starts it on its own, with the file to load, never through a shell. False when it did not start.
bool startMainProgram(const QString &program, const QString &file);

// Starts Travomel GPS on the saved file: empty when it started, else why not (the file named, since
// it is saved either way).
QString openInMainProgram(const QString &file);
// What the page says once it has started: "Travomel GPS ouvre FILE : allumez le montage…".
QString mainProgramOpensText(const QString &file);
