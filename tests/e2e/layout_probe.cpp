// Prints where the window's controls stand, so the end-to-end test can click at their centres:
// one line per control, "name x y", the centre in the window's own coordinates. Built for Windows
// too (tests/windows), where the Windows style and fonts lay the window out.
#include "link/SerialLink.h"
#include "session/DeviceSession.h"
#include "shell/Unit1.h"

#include <QApplication>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TForm1 form;
    // Only the layout is wanted: no port (every COM name leads nowhere).
    form.findChild<DeviceSession *>()->link()->setPathResolver([](const QString &) { return QString(); });
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    auto *pages = form.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    for (int i = 0; i < pages->count(); ++i) {
        const QPoint c = pages->tabBar()->mapTo(&form, pages->tabBar()->tabRect(i).center());
        std::printf("tab%d %d %d\n", i, c.x(), c.y());
    }
    for (const char *name : {"RadioButton1", "RadioButton2", "envcmd", "Button2", "Memo1", "PlayButton", "sdposcmd",
                             "Button3", "Memo2"}) {
        const QWidget *w = form.findChild<QWidget *>(QLatin1String(name));
        if (!w)
            return 1;
        const QPoint c = w->mapTo(&form, w->rect().center());
        std::printf("%s %d %d\n", name, c.x(), c.y());
    }
    return 0;
}
