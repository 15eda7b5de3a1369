// A 2 GB sparse file with "fmt " and no "data": how long its load takes, and the longest the window's
// thread goes without handling an event while it runs (a 1 ms timer's longest gap). The same stall
// figure for a 60 s sound and a 50 MB file with no tag, and the time the Play control takes to open.
// Run by hand, with QT_QPA_PLATFORM=offscreen:
//   bench_hostile_load [repeats]
#include "bench/BenchFiles.h"
#include "loading/LoadRunner.h"
#include "shell/MediaPlayer.h"
#include "shell/Unit1.h"
#include "sound/WaveLoader.h"
#include "tests/support/Modals.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WindowRig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {
struct Run
{
    double loadMs = 0;  // while the runner ran
    double stallMs = 0; // longest gap between two ticks of the window's thread meanwhile
};

Run throughWindow(TForm1 &form, const QString &path)
{
    auto *runner = form.findChild<LoadRunner *>(QStringLiteral("LoadRunner"));
    QElapsedTimer clock;
    clock.start();
    qint64 started = -1, last = -1, worst = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (runner->isRunning()) {
            if (started < 0)
                started = now;
            if (last >= 0)
                worst = std::max(worst, now - last);
            last = now;
        }
    });
    ticker.start();
    BoxRecorder boxes; // the high-rate box of the 60 s sound
    chooseInNextFileDialog(path);
    QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("Button2")), Qt::LeftButton);
    const qint64 ended = last;
    return {started < 0 ? 0 : double(ended - started) / 1e6, double(worst) / 1e6};
}

double direct(const QString &path)
{
    QElapsedTimer t;
    t.start();
    (void)loadWave(path);
    return double(t.nsecsElapsed()) / 1e6;
}
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    QTemporaryDir dir;
    const QString sparse = hostile::sparse(dir.path(), QStringLiteral("sparse.wav"),
                                           "RIFF" + wave::le32(0) + "WAVE" + wave::fmt(1, 22050, 1), qint64(2) << 30);
    const QString longSound = dir.filePath(QStringLiteral("60s.wav"));
    const QString noTag = dir.filePath(QStringLiteral("no-fmt.wav"));
    for (const auto &[path, bytes] : {std::pair{longSound, benchfiles::mono16(60, 44100)}, std::pair{noTag, benchfiles::noFmt(50 * 1000 * 1000)}}) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return 1;
    }
    if (sparse.isEmpty())
        return 1;

    TForm1 form;
    keepOffThePorts(form);
    form.show();
    (void)QTest::qWaitForWindowExposed(&form);
    for (const auto &[name, path] : {std::pair{"2 GB sparse, no \"data\"", sparse}, std::pair{"60 s sound", longSound},
                                     std::pair{"50 MB, no tag", noTag}}) {
        std::vector<double> alone;
        for (int i = 0; i < repeats; ++i)
            alone.push_back(direct(path));
        std::sort(alone.begin(), alone.end());
        double worstStall = 0;
        std::vector<double> loads;
        for (int i = 0; i < repeats; ++i) {
            const Run run = throughWindow(form, path);
            loads.push_back(run.loadMs);
            worstStall = std::max(worstStall, run.stallMs);
        }
        std::sort(loads.begin(), loads.end());
        std::printf("%-24s loader alone median %8.2f ms (max %8.2f); in the window %8.1f ms (0: under one tick), "
                    "longest stall of its thread %6.2f ms  (%d runs)\n",
                    name, alone[alone.size() / 2], alone.back(), loads[loads.size() / 2], worstStall, repeats);
    }
    // The Play control reads the checked file into the preview on the window's thread: the 60 s
    // sound, and float stereo, which the preview converts, beyond what it holds (the first 16 MB).
    const QString hugeSound = dir.filePath(QStringLiteral("huge.wav"));
    {
        QFile f(hugeSound);
        const QByteArray bytes = wave::riff(wave::formatChunk(3, 2, 44100, 8, 32)
                                            + wave::chunk("data", QByteArray(80 << 20, '\x11')));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return 1;
    }
    auto *player = form.findChild<MediaPlayer *>(QStringLiteral("MPlay1"));
    for (const auto &[name, path] : {std::pair{"60 s sound", longSound}, std::pair{"80 MB float stereo", hugeSound}}) {
        std::vector<double> opens;
        for (int i = 0; i < repeats; ++i) {
            player->setFileName(path);
            QElapsedTimer t;
            t.start();
            player->open();
            opens.push_back(double(t.nsecsElapsed()) / 1e6);
            QTest::qWait(100);
            player->close();
        }
        std::sort(opens.begin(), opens.end());
        std::printf("Play control open, %s: median %.2f ms, max %.2f ms\n", name, opens[opens.size() / 2], opens.back());
    }
    std::printf("target: no stall over 100 ms\n");
    return 0;
}
