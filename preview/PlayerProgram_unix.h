#pragma once

#include <QString>

// The Unix preview plays through a program of its own, travomel-ecoute: it reads one WAVE image on
// its standard input, plays it, and writes StartedLine once the output takes the samples. It ends by
// itself once the sound is over, or when its standard input closes; its exit status says why it
// played nothing.
namespace player {
constexpr char StartedLine[] = "playing\n";
constexpr int ExitNoOutput = 3;
constexpr int ExitBadImage = 4;
// What the preview sends at most (a larger image is refused by the program).
constexpr qint64 LargestImage = qint64(256) << 20;
}

// Where the program is: beside the caller's own, at the place the installation gives it relative to
// the programs' folder, unless a build's tests said otherwise.
QString playerProgram();
void setPlayerProgram(const QString &path);
