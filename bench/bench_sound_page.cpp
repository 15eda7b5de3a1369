// The workshop's Son page on a 10-minute 48 kHz stereo MP3 (see BenchFiles.h), in the real window:
// how long until the waveform shows, then until the device's sound is made, then the same for a part
// moved near the end and for another rate; and the longest the window's thread goes without handling
// an event meanwhile (a 1 ms timer's longest gap). The page makes the sound 250 ms after the last
// change, so each figure after the read holds that pause. Run by hand, offscreen or under Xvfb:
//   bench_sound_page [repeats [sound file]]
#include "atelier/AtelierWindow.h"
#include "atelier/SoundPage.h"
#include "bench/BenchFiles.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// Waits for the page's signal, ticking the window's thread; false when it never came.
bool waitFor(QSignalSpy &spy)
{
    QElapsedTimer given;
    given.start();
    while (spy.isEmpty() && given.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    return !spy.isEmpty();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    QTemporaryDir dir;
    const QString path = argc > 2 ? QString::fromLocal8Bit(argv[2]) : benchfiles::writeTenMinuteMp3(dir.path());
    if (path.isEmpty()) {
        std::fprintf(stderr, "this libsndfile cannot write MP3\n");
        return 1;
    }

    AtelierWindow window;
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    auto *page = window.findChild<SoundPage *>();
    window.findChild<QTabWidget *>()->setCurrentWidget(page);

    QElapsedTimer clock;
    clock.start();
    qint64 last = -1, worst = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last >= 0)
            worst = std::max(worst, now - last);
        last = now;
    });
    ticker.start();

    auto timed = [&](const std::function<void()> &act, QSignalSpy &spy) {
        QElapsedTimer t;
        t.start();
        act();
        return waitFor(spy) ? double(t.nsecsElapsed()) / 1e6 : -1.0;
    };

    for (int i = 0; i < repeats; ++i) {
        worst = 0;
        last = -1;
        QSignalSpy read(page, &SoundPage::readEnded);
        QSignalSpy made(page, &SoundPage::soundMade);
        QElapsedTimer all;
        all.start();
        const double readMs = timed([&] { page->open(path); }, read);
        if (readMs < 0 || !page->scan() || !waitFor(made) || !page->sound())
            return 1;
        const double firstMs = double(all.nsecsElapsed()) / 1e6;

        // A part near the end, typed in the start box.
        made.clear();
        auto *start = window.findChild<QDoubleSpinBox *>(QStringLiteral("startSpin"));
        const double endMs = timed([&] { start->setValue(start->maximum() - 2); }, made);

        // Another rate: the part is made again from the same place.
        made.clear();
        auto *rate = window.findChild<QComboBox *>(QStringLiteral("rateCombo"));
        const double rateMs = timed([&] { rate->setCurrentIndex((rate->currentIndex() + 1) % rate->count()); }, made);
        if (endMs < 0 || rateMs < 0 || !page->sound())
            return 1;
        std::printf("read and waveform shown in %.0f ms, device's sound made at %.0f ms; a part near the end "
                    "%.0f ms, another rate %.0f ms; longest stall of the window's thread %.1f ms\n",
                    readMs, firstMs, endMs, rateMs, double(worst) / 1e6);
        std::fflush(stdout);
        rate->setCurrentIndex(0);
        QTest::qWait(300);
    }
    std::printf("target: within 2 s; no stall over 100 ms\n");
    return 0;
}
