#pragma once

#include "shell/ConsoleAnswer.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <optional>

class QApplication;

// How each of the project's programs starts, the same for all: main() makes one Startup first of
// all, reads its command line from arguments(), then
//     if (const std::optional<int> status = startup.beforeApplication(answer))
//         return *status;
//     int qtArgc = 1;                     // Qt reads no option of its own
//     QApplication app(qtArgc, argv);
//     QApplication::setApplicationName(...);
//     if (const std::optional<int> status = startup.withApplication(app))
//         return *status;
// and goes on to its window. What start-up prints begins with the program's name.
class Startup
{
public:
    // Descriptors 0-2 that the starter left closed are opened on /dev/null, before anything else
    // takes their numbers.
    Startup(const char *program, int argc, char *argv[]);

    // The arguments without the program's own name, as FileName's native bytes.
    const QByteArrayList &arguments() const { return m_arguments; }

    // Before the application object: the command line's answer printed (an answer that cannot be
    // written is an error, said on stderr), a silent session bus left out, Qt's platform chosen
    // (else the one line, noDisplayLine). A value: the status main() ends with now.
    std::optional<int> beforeApplication(const ConsoleAnswer &answer);

    // Once the application object exists and has its name (the boxes' caption): the system's look,
    // Qt's French texts, and the answer in a box where there was no console to print it on.
    std::optional<int> withApplication(QApplication &app);

private:
    QByteArray m_program;
    QByteArrayList m_arguments;
    ConsoleAnswer m_answer;
    bool m_printed = true;
};

// The one line printed on stderr when no display can be reached, "<program> : aucun affichage…".
QByteArray noDisplayLine(const QByteArray &program);

// Qt's own French texts for the file dialog and the message-box buttons, when installed: beside
// the program (a Windows folder carries its own translations/), else Qt's.
void installFrenchTranslation(QApplication &app);

// The steps, a layer per system. Where a step has nothing to do on a system (no display to choose
// on Windows, no descriptors to reopen), it does nothing there.

// The arguments, without the program's name: on Unix the bytes the system gave; on Windows the
// wide command line in UTF-8, so a name in any characters survives.
QByteArrayList commandLineArguments(int argc, char *argv[]);

// Without it the first connection the program makes, the X display's, would take a closed
// descriptor 2, and whatever writes to standard error would write into it.
void reopenClosedStandardDescriptors();

// Writes out and err where the user who started the program reads them: standard output and error,
// or on Windows the console the program was started from.
struct ConsolePrint
{
    bool console = true;      // false: there is none (a Windows program started from the desktop)
    bool written = true;      // false: a stream did not take it all (a full disk, /dev/full)
    bool diskFull = false;    // why, when that is the reason
    long systemError = 0;     // else the system's code for it
};
ConsolePrint printToConsole(const QString &out, const QString &err);

// Chooses Qt's platform before the application object exists and names it in QT_QPA_PLATFORM: of
// those the user set there (Qt's syntax, "name[:options]" separated by ';'), the first that can
// start; else Wayland when the session's compositor answers and Qt's Wayland plugin is installed,
// else X11 when its display answers. False when none can be used, where Qt would abort or hang.
bool choosePlatform();

// A session bus that does not answer within about a second (SessionBusProbe) is left out for this
// run (no accessibility bridge, no suspend inhibitor): Qt would wait on it before the window shows.
void leaveOutSilentSessionBus();

// Once the application object exists: the system's own look where the program has one to choose
// (the Windows style on Windows).
void applySystemLook();
