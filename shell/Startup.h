#pragma once

class QApplication;

// False where no graphical display can be reached (no X11 or Wayland display, no platform chosen).
bool displayAvailable();
// Qt's own French texts for the file dialog and the message-box buttons, when installed.
void installFrenchTranslation(QApplication &app);
