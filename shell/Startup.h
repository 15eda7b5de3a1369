#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

class QApplication;

// What start-up asks of the system, a layer per system. Where a step has nothing to do on a system
// (no display to choose on Windows, no descriptors to reopen), it does nothing there.

// The one line printed on stderr when no display can be reached.
extern const char *const NoDisplayText;

// The arguments without the program's own name, as FileName's native bytes: on Unix the bytes the
// system gave; on Windows the wide command line in UTF-8, so a name in any characters survives.
QByteArrayList commandLineArguments(int argc, char *argv[]);

// Writes the command line's answer where the user who started the program reads it: standard output
// and error, or on Windows the console the program was started from. False when there is none
// (a Windows program started from the desktop), for the caller to show it in a box instead.
bool printToConsole(const QString &out, const QString &err);

// Before anything else: descriptors 0-2 that the starter left closed (a launcher, "2>&-") are opened
// on /dev/null. Otherwise the first connection the program makes, the X display's, takes one of
// them, and whatever writes to standard error writes into it.
void reopenClosedStandardDescriptors();

// Chooses Qt's platform before the application object exists and names it in QT_QPA_PLATFORM: among
// those the user set there, the ones that can start (as below; a platform we cannot tell about is
// kept), else Wayland when the session has a reachable compositor and Qt's Wayland plugin is
// installed, else X11 when its display answers. False when none can be used, where Qt itself would
// abort.
bool choosePlatform();
// The parts of that choice, each on the current environment (false where there is no such display).
bool waylandReachable();
bool waylandPluginInstalled(const QByteArray &name); // "wayland", "wayland-egl"
bool x11Reachable();

// Before the application object exists: a session bus that does not answer its first call within
// about a second is left out for this run (no accessibility bridge, no suspend inhibitor), so the
// window shows without what the bus would have given.
void leaveOutSilentSessionBus();

// Once the application object exists: the system's own look where the program has one to choose
// (the Windows style on Windows).
void applySystemLook();

// Qt's own French texts for the file dialog and the message-box buttons, when installed.
void installFrenchTranslation(QApplication &app);
