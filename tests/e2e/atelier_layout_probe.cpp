// Prints where the workshop window's controls stand, so the end-to-end tests can click at their
// centres: one line per control, "name x y", the centre in the window's own coordinates; each page's
// controls as they stand with that page shown, the tabs ("tab0", "tab1"...), and the ends of the
// waveform's drawing ("waveformLeft", "waveformRight", at its middle height).
#include "atelier/AtelierWindow.h"

#include <QApplication>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <cstdio>

namespace {
bool print(const char *name, QPoint at)
{
    std::printf("%s %d %d\n", name, at.x(), at.y());
    return true;
}

bool printCentres(const QWidget &window, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        const QWidget *w = window.findChild<QWidget *>(QLatin1String(name));
        if (!w)
            return false;
        print(name, w->mapTo(&window, w->rect().center()));
    }
    return true;
}
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    AtelierWindow window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    auto *tabs = window.findChild<QTabWidget *>();
    for (int i = 0; i < tabs->count(); ++i) {
        const QRect tab = tabs->tabBar()->tabRect(i);
        print(qPrintable(QStringLiteral("tab%1").arg(i)), tabs->tabBar()->mapTo(&window, tab.center()));
    }
    if (!printCentres(window, {"openButton", "allRadio", "aroundRadio", "centreEdit", "radiusSpin", "alongRadio",
                               "routeButton", "widthSpin", "keepCheck", "keepEdit", "prefixButton", "saveButton",
                               "sendButton", "pointsTable", "picture", "leftOutButton"}))
        return 1;
    tabs->setCurrentIndex(1);
    QTest::qWait(50);
    if (!printCentres(window, {"soundOpenButton", "waveform", "startSpin", "lengthSpin", "normaliseCheck", "rateCombo",
                               "playOriginalButton", "playMontageButton", "soundSaveButton", "soundSendButton"}))
        return 1;
    const QWidget *waveform = window.findChild<QWidget *>(QStringLiteral("waveform"));
    const int middle = waveform->height() / 2;
    print("waveformLeft", waveform->mapTo(&window, QPoint(1, middle)));
    print("waveformRight", waveform->mapTo(&window, QPoint(waveform->width() - 1, middle)));
    return 0;
}
