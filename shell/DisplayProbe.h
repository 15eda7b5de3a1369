#pragma once

#include <QByteArray>

// Whether a display can be used, asked before Qt starts (Unix): Qt aborts on one it cannot open,
// and waits for ever on one that takes the connection and never answers.

// How long each display is given to answer. A compositor answers at once; an X display may be a
// remote one, and one judged unreachable ends the program, so it gets longer; so does a Qt platform
// tried out in a child, which loads its plugin first.
constexpr int WaylandBudgetMs = 1000;
constexpr int X11BudgetMs = 3000;
constexpr int PlatformTrialBudgetMs = 3000;

// The compositor's socket (WAYLAND_DISPLAY, absolute or under XDG_RUNTIME_DIR) answers a registry
// request and a sync with the sync's done event, in well-formed messages, within budgetMs.
bool waylandAnswers(int budgetMs = WaylandBudgetMs);
// qt6-wayland's plugin for "wayland" or "wayland-egl" is installed; true for other names.
bool waylandPluginInstalled(const QByteArray &name);
// The connection Qt's xcb plugin would make (DISPLAY, authorisation included) succeeds within
// budgetMs; made in a child, since libxcb waits for the server's reply without a deadline.
bool x11Answers(int budgetMs = X11BudgetMs);
// Qt starts on entry ("name[:options]", as in QT_QPA_PLATFORM) with a screen, tried in a child
// within budgetMs: a plugin that is missing, aborts, hangs or finds no screen counts as false.
bool platformStarts(const QByteArray &entry, int budgetMs = PlatformTrialBudgetMs);
