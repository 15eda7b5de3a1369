#pragma once

class QApplication;

// The one line printed on stderr when no display can be reached.
extern const char *const NoDisplayText;

// Chooses Qt's platform before the application object exists and names it in QT_QPA_PLATFORM: the one
// the user set there, else Wayland when the session has a reachable compositor and Qt's Wayland plugin
// is installed, else X11 when its display answers. False when none can be used, where Qt itself would
// abort.
bool choosePlatform();
// The parts of that choice, each on the current environment.
bool waylandReachable();
bool waylandPluginInstalled();
bool x11Reachable();

// Qt's own French texts for the file dialog and the message-box buttons, when installed.
void installFrenchTranslation(QApplication &app);
