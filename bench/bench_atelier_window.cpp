// The workshop's window reading a 300,000-row list (see BenchFiles.h): how long the read takes, the
// longest the window's thread goes without handling an event while it runs (a 1 ms timer's longest
// gap), and how long the window then takes, on its thread, to show the list and to answer a new
// choice. Run by hand, offscreen or under tests/support/xvfb-openbox.sh:
//   bench_atelier_window [rows] [repeats]
#include "atelier/AtelierWindow.h"
#include "atelier/PositionsPage.h"
#include "bench/BenchFiles.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 300000;
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("radars.csv"));
    if (!dir.isValid() || !benchfiles::writeSpeedCameras(path, rows))
        return 1;

    AtelierWindow window;
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    auto *page = window.findChild<PositionsPage *>();

    QElapsedTimer clock;
    clock.start();
    qint64 last = -1, worstReading = 0, worstAfter = 0;
    bool reading = false;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last >= 0)
            (reading ? worstReading : worstAfter) = std::max(reading ? worstReading : worstAfter, now - last);
        last = now;
    });
    ticker.start();

    for (int i = 0; i < repeats; ++i) {
        QSignalSpy ended(page, &PositionsPage::readEnded);
        QElapsedTimer read;
        read.start();
        reading = true;
        last = -1;
        page->open(path);
        // The read runs on its own thread; the window's work on the list starts once it ends.
        while (page->isReading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        reading = false;
        const double readMs = double(read.nsecsElapsed()) / 1e6;
        if (ended.isEmpty() && !ended.wait(60000))
            return 1;
        const double shownMs = double(read.nsecsElapsed()) / 1e6 - readMs;
        QTest::qWait(50);

        // A choice typed in: around Lyon, as the page answers it on its thread.
        auto *centre = window.findChild<QLineEdit *>(QStringLiteral("centreEdit"));
        QElapsedTimer choice;
        choice.start();
        centre->setText(QStringLiteral("45.7640, 4.8357"));
        window.findChild<QRadioButton *>(QStringLiteral("aroundRadio"))->setChecked(true);
        QCoreApplication::processEvents();
        const double choiceMs = double(choice.nsecsElapsed()) / 1e6;
        QTest::qWait(50);
        std::printf("%d rows: read %.0f ms (longest stall of the window's thread meanwhile %.1f ms); list shown in "
                    "%.0f ms; around Lyon chosen and fitted in %.0f ms (%zu points, %zu written)\n",
                    rows, readMs, double(worstReading) / 1e6, shownMs, choiceMs, page->list().points.size(),
                    page->fit().kept.size());
        worstReading = 0;
        window.findChild<QRadioButton *>(QStringLiteral("allRadio"))->setChecked(true);
        QTest::qWait(50);
    }
    std::printf("target: read and choose within 1 s; no stall over 100 ms while reading\n");
    return 0;
}
