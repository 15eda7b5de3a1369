#pragma once

#include <functional>

class QObject;
class QProgressBar;
class QWidget;

// Behaviours the program's windows share, each set on a widget.

// The Windows style runs a glow across a partly filled bar, a repaint 30 times a second (a tenth
// of a core under Wine): refused, so the gauge repaints only when its value changes. A bar with no
// range is a busy indicator: that one still moves.
void keepGaugeStill(QProgressBar *gauge);

// Alt and a letter name a button ("&Envoyer"). While that button is greyed no shortcut takes the
// chord, and a text box with the focus would type the letter: an event filter, parented to owner,
// that keeps the chord out, and only the chord. AltGr is not Alt under X11; under Windows it
// comes as Ctrl+Alt, which passes, so "€" and "@" are still typed. Install it on the text boxes.
QObject *keepAltChordsOut(QObject *owner);

// Runs action once, from the event loop, when the shown window is on the screen (call after
// show()). On X11 a window has its place once the window manager has shown it, not when show()
// returns: a file named on the command line waits for that, and so does any box its load opens,
// centred on the window.
void whenOnScreen(QWidget *window, std::function<void()> action);
