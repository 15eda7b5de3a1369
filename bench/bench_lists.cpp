// Reading and choosing from a 300,000-row list shaped like the national speed-camera list (';',
// decimal commas, Windows-1252): the time to read it, to choose around a place and along a route
// and fit the device, and the process's peak memory. Also the time a hostile XML source takes to
// be refused. Run by hand:
//   bench_lists [rows]
#include "lists/Choice.h"
#include "lists/DeviceBudget.h"
#include "lists/ListReader.h"
#include "bench/BenchFiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

namespace {
// Linux gives ru_maxrss in kilobytes. It is a high-water mark that never falls, so each later
// figure includes the earlier peaks.
double peakMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024;
}

// Runs work once and returns wall-clock milliseconds; results come out through the variables the
// lambda captures by reference.
template <typename Work>
double timed(Work work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // An argument that is not a number gives 0 rows, so the list holds its header line alone.
    const int rows = argc > 1 ? std::atoi(argv[1]) : 300000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("radars.csv"));
    if (!dir.isValid() || !benchfiles::writeSpeedCameras(path, rows)) {
        std::fprintf(stderr, "cannot write the list\n");
        return 1;
    }
    // Taken after the list is written, so the peak of writing it counts here and not as the
    // reader's.
    const double before = peakMb();

    ListRead read;
    const double readMs = timed([&] { read = readList(path); });
    // A reference into read, which has to outlive it.
    const PointList &list = read.list;
    const double afterRead = peakMb();

    WriteOptions options;
    options.prefixLine = "Informations GPS Travomel";
    options.name.column = list.roles.name;
    options.unnamed = {QStringLiteral("Radar %1 km/h"), QStringLiteral("Point %1")};
    // Built once, outside the timed work, and shared by both choices.
    const PositionsWriter writer(list, options);

    Choice around;
    around.area = AroundPlace{{45.7640, 4.8357}, 30};
    Fit aroundFit;
    const double aroundMs = timed([&] { aroundFit = fitToDevice(choose(list, around), writer); });

    // Lyon to Marseille, a point every 300 m or so.
    GeoLine route;
    // 1001 points, both ends included; i = 500 gives 44.53025, 5.10275. The product is a double
    // before the division, so steps are not cut to whole degrees.
    for (int i = 0; i <= 1000; ++i)
        route.push_back({45.7640 + (43.2965 - 45.7640) * i / 1000, 4.8357 + (5.3698 - 4.8357) * i / 1000});
    Choice along;
    along.area = AlongRoute{{route}, 2};
    Fit alongFit;
    const double alongMs = timed([&] { alongFit = fitToDevice(choose(list, along), writer); });

    std::printf("%d rows, %.1f MB on disk: read in %.0f ms (%zu points, %zu left out)\n", rows,
                double(QFile(path).size()) / 1e6, readMs, list.points.size(), list.leftOut.size());
    std::printf("around Lyon, 30 km: %.0f ms, %zu positions, %d bytes, %d left out for space\n", aroundMs,
                aroundFit.kept.size(), aroundFit.sentBytes, aroundFit.leftOutForSpace);
    std::printf("along Lyon-Marseille, 2 km: %.0f ms, %zu positions, %d bytes, %d left out for space\n", alongMs,
                alongFit.kept.size(), alongFit.sentBytes, alongFit.leftOutForSpace);
    std::printf("read and choose around: %.0f ms; peak memory %.0f MB (%.0f MB before reading, %.0f after)\n",
                readMs + aroundMs, peakMb(), before, afterRead);

    // A billion laughs, and 60 MB of entity declarations: refused at the DTD.
    QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE gpx [\n<!ENTITY l0 \"lol\">\n";
    // Each entity names the one before it ten times, so l9 would expand to 10^9 copies of "lol",
    // about 3 GB, from a source under a kilobyte.
    for (int i = 1; i <= 9; ++i)
        laughs += "<!ENTITY l" + QByteArray::number(i) + " \"" + QByteArray("&l" + QByteArray::number(i - 1) + ";").repeated(10)
            + "\">\n";
    laughs += "]>\n<gpx><wpt lat=\"1\" lon=\"2\"><name>&l9;</name></wpt></gpx>\n";
    QByteArray declarations = "<?xml version=\"1.0\"?>\n<!DOCTYPE gpx [\n";
    // The size bounds the loop, not a count. These entities are tiny and never used, so this
    // source tests the length of the DTD, not expansion.
    for (int i = 0; declarations.size() < 60 * 1000 * 1000; ++i)
        declarations += "<!ENTITY e" + QByteArray::number(i) + " \"x\">\n";
    declarations += "]>\n<gpx/>\n";
    // Both start at None, so "yes" is printed only when the reader itself returned
    // DeclaresEntities. A "NO" does not change the exit code.
    ReadFailure laughsFailure = ReadFailure::None, declarationsFailure = ReadFailure::None;
    const double laughsMs = timed([&] { laughsFailure = readListBytes(laughs).failure; });
    const double declarationsMs = timed([&] { declarationsFailure = readListBytes(declarations).failure; });
    // The peak here also covers the 60 MB source, held in memory as one string.
    std::printf("billion laughs refused: %s in %.2f ms; 60 MB of entity declarations refused: %s in %.0f ms; "
                "peak memory %.0f MB\n",
                laughsFailure == ReadFailure::DeclaresEntities ? "yes" : "NO", laughsMs,
                declarationsFailure == ReadFailure::DeclaresEntities ? "yes" : "NO", declarationsMs, peakMb());
    return 0;
}
