// Load time of a full-length sound and of a large file with no "fmt " tag (scanned to its end).
// Run by hand: bench_wave_load [repeats]
#include "bench/BenchFiles.h"
#include "sound/WaveLoader.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {
// size is only printed; the file itself is read again from path in each run.
double medianMs(const QString &path, int repeats, const char *name, qint64 size)
{
    std::vector<double> ms;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer t;
        t.start();
        // Declared inside the loop, so the result is freed after the clock has been read and its
        // release is not timed.
        const WaveLoad load = loadWave(path);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        if (i == 0)
            std::printf("%-34s %10lld bytes, %s, %zu effects\n", name, static_cast<long long>(size),
                        load.sound ? "loaded" : "not loaded", load.effects.size());
    }
    std::sort(ms.begin(), ms.end());
    // For 15 runs this is ms[7], the true middle; an even count gives the upper of the two middle
    // values.
    const double median = ms[ms.size() / 2];
    std::printf("%-34s median %8.2f ms  min %8.2f ms  max %8.2f ms  (%d runs)\n", name, median, ms.front(), ms.back(),
                repeats);
    return median;
}
}

int main(int argc, char **argv)
{
    // Text that is no number gives 0 from atoi and is raised to one run, which the median needs.
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    QTemporaryDir dir;
    const QString longSound = dir.filePath(QStringLiteral("60s.wav"));
    const QString noTag = dir.filePath(QStringLiteral("no-fmt.bin"));
    const QByteArray a = benchfiles::mono16(60, 44100), b = benchfiles::noFmt(50 * 1000 * 1000);
    // Each file is closed at the end of its turn, so its buffered bytes are written out before any
    // load is timed.
    for (const auto &[path, bytes] : {std::pair{longSound, a}, std::pair{noTag, b}}) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return 1;
    }
    const double first = medianMs(longSound, repeats, "60 s, 44.1 kHz, 16-bit mono", a.size());
    // The big file gets a third of the runs, 5 for the default 15, but at least one.
    const double second = medianMs(noTag, std::max(1, repeats / 3), "50 MB, no \"fmt \" tag", b.size());
    std::printf("targets: %s (< 10 ms), %s (< 500 ms)\n", first < 10 ? "met" : "MISSED", second < 500 ? "met" : "MISSED");
    return 0;
}
