// The sound page's work on big sources, as it will run it: off the window's thread (LoadRunner), a
// scan of the whole file (decoding, the mono mix, the envelope, the first sound), then the device's
// sound at 8 kHz from the default start and from near the end (the decoder seeks there). Times, the
// peak memory of that work (the process's peak, reset before it) and the longest the calling
// thread went without handling an event (a 1 ms timer's longest gap).
//   - a 10-minute 48 kHz stereo MP3 at 192 kbit/s (made first, with LAME through libsndfile);
//   - a 2 GB 16-bit stereo 44.1 kHz WAVE (3 h 23 min; holes on the disk, read as silence).
// Run by hand:  bench_audio [repeats [more sound files to measure the same way]]
#include "audio/DeviceSound.h"
#include "bench/BenchFiles.h"
#include "audio/SoundScan.h"
#include "loading/LoadRunner.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WaveImages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

struct Figures
{
    double scanMs = 0, firstMs = 0, lastMs = 0;
    double stallMs = 0; // longest gap between two ticks of this thread while the work ran
    long peakKb = 0;    // VmHWM after the reset
    long baseKb = 0;    // VmRSS before the work
    qint64 frames = 0;
    size_t samples = 0;
};

long statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLong();
    return -1;
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

Figures measure(const QString &path)
{
    Figures f;
    resetPeak();
    f.baseKb = statusKb("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed(), worst = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, now - last);
        last = now;
    });
    ticker.start();

    LoadRunner runner;
    struct Work
    {
        double scanMs = 0, firstMs = 0, lastMs = 0;
        qint64 frames = 0;
        size_t samples = 0;
    };
    auto slot = runner.start<Work>([path](const FileAccess &access) {
        Work w;
        QElapsedTimer t;
        t.start();
        const ScanResult scan = scanSound(FileName(path), access);
        w.scanMs = double(t.nsecsElapsed()) / 1e6;
        if (!scan.scan)
            return w;
        w.frames = scan.scan->source.frames;
        t.restart();
        const SoundResult first = makeDeviceSound(FileName(path), 8000, defaultSelection(*scan.scan, 8000), true, access);
        w.firstMs = double(t.nsecsElapsed()) / 1e6;
        const qint64 all = samplesAt(scan.scan->source, 8000);
        t.restart();
        const SoundResult end = makeDeviceSound(FileName(path), 8000, {all - 2 * DeviceSamplesMax, DeviceSamplesMax}, true, access);
        w.lastMs = double(t.nsecsElapsed()) / 1e6;
        w.samples = (first.sound ? first.sound->samples.size() : 0) + (end.sound ? end.sound->samples.size() : 0);
        return w;
    });
    QEventLoop loop;
    QObject::connect(&runner, &LoadRunner::finished, &loop, &QEventLoop::quit);
    if (runner.isRunning())
        loop.exec();
    ticker.stop();
    f.peakKb = statusKb("VmHWM:");
    f.stallMs = double(worst) / 1e6;
    if (*slot) {
        f.scanMs = (*slot)->scanMs;
        f.firstMs = (*slot)->firstMs;
        f.lastMs = (*slot)->lastMs;
        f.frames = (*slot)->frames;
        f.samples = (*slot)->samples;
    }
    return f;
}

QString makeBigWave(const QString &dir)
{
    const qint64 data = (qint64(2) << 30) - 44;
    QByteArray head = wave::riff(wave::fmt(2, 44100, 4, 16)).left(36) + "data" + wave::le32(quint32(data));
    head.replace(4, 4, wave::le32(quint32(36 + data)));
    return hostile::sparse(dir, QStringLiteral("two-gigabytes.wav"), head, 44 + data);
}

void report(const char *what, const QString &path, int repeats)
{
    std::vector<Figures> runs;
    for (int i = 0; i < repeats; ++i)
        runs.push_back(measure(path));
    std::sort(runs.begin(), runs.end(), [](const Figures &a, const Figures &b) {
        return a.scanMs + a.firstMs + a.lastMs < b.scanMs + b.firstMs + b.lastMs;
    });
    const Figures &m = runs[runs.size() / 2];
    double worstStall = 0;
    long worstPeak = 0, base = 0;
    for (const Figures &r : runs) {
        worstStall = std::max(worstStall, r.stallMs);
        worstPeak = std::max(worstPeak, r.peakKb);
        base = std::max(base, r.baseKb);
    }
    std::printf("%s (%.1f MB, %lld frames), median of %d:\n"
                "  scan %.0f ms, cut from the first sound %.1f ms, cut near the end %.1f ms: %.2f s in all\n"
                "  peak memory %.1f MB (of all runs; %.1f MB before the work), longest stall of the calling thread %.1f ms (of all runs); %zu samples made\n",
                what, double(QFileInfo(path).size()) / 1e6, (long long)m.frames, repeats, m.scanMs, m.firstMs,
                m.lastMs, (m.scanMs + m.firstMs + m.lastMs) / 1000, double(worstPeak) / 1024, double(base) / 1024, worstStall,
                m.samples);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir dir;
    QElapsedTimer made;
    made.start();
    const QString mp3 = benchfiles::writeTenMinuteMp3(dir.path());
    if (mp3.isEmpty()) {
        std::fprintf(stderr, "this libsndfile cannot write MP3\n");
        return 1;
    }
    std::printf("(the MP3 took %.1f s to encode)\n", double(made.elapsed()) / 1000);
    report("10 min, 48 kHz stereo MP3, 192 kbit/s", mp3, repeats);
    const QString big = makeBigWave(dir.path());
    if (big.isEmpty()) {
        std::fprintf(stderr, "cannot make the 2 GB file\n");
        return 1;
    }
    report("2 GB WAVE, 16-bit stereo 44.1 kHz", big, std::min(repeats, 3));
    for (int i = 2; i < argc; ++i)
        report(argv[i], QString::fromLocal8Bit(argv[i]), repeats);
    return 0;
}
