// Prints where the workshop window's controls stand, so the end-to-end tests can click at their
// centres: one line per control, "name x y", the centre in the window's own coordinates.
#include "atelier/AtelierWindow.h"

#include <QApplication>
#include <QTest>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    AtelierWindow window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    for (const char *name : {"openButton", "allRadio", "aroundRadio", "centreEdit", "radiusSpin", "alongRadio",
                             "routeButton", "widthSpin", "keepCheck", "keepEdit", "prefixButton", "saveButton",
                             "sendButton", "pointsTable", "picture", "leftOutButton"}) {
        const QWidget *w = window.findChild<QWidget *>(QLatin1String(name));
        if (!w)
            return 1;
        const QPoint c = w->mapTo(&window, w->rect().center());
        std::printf("%s %d %d\n", name, c.x(), c.y());
    }
    return 0;
}
