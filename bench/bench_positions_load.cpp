// Load time of a positions file: the largest file the device takes (8192 bytes to send, 150
// records) and a 50 MB file, which must be refused without being read through.
#include "positions/PositionsLoader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Builds a file of exactly PositionsDeviceBytes + 2 bytes. With 8192 for the constant, 8176 bytes
// remain after the 18-byte heading: 54 for each record, and the 76 left over go to the last one,
// making it 130.
QByteArray fullFile()
{
    QByteArray file = "Informations GPS\r\n";
    const int records = 150;
    const int recordSize = (PositionsDeviceBytes + 2 - int(file.size())) / records;
    for (int i = 0; i < records; ++i) {
        QByteArray record = "'Radar " + QByteArray::number(i) + "'\t43.3333\t5.1234\t'";
        // The 3 bytes held back are the closing quote and the line end added after the padding.
        const int room = (i == records - 1 ? PositionsDeviceBytes + 2 - int(file.size()) : recordSize) - 3;
        record = record.leftJustified(room, 'x') + "'\r\n";
        file += record;
    }
    return file;
}

// A short write counts as failure. The file is closed on return, so the loader finds it complete.
bool write(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// runs must be at least 1. With 200 runs the median is ms[100], the upper of the two middle
// values. An unexpected outcome is printed but leaves the exit code at 0.
void measure(const char *what, const QString &path, int runs, bool expectAccepted)
{
    std::vector<double> ms;
    PositionsLoad load;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        load = loadPositions(path);
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-34s %s, %d bytes to send, %zu memo lines; median %.3f ms, max %.3f ms over %d runs\n", what,
                load.accepted ? "accepted" : "refused", int(load.bytes.size()), load.effects.size(), ms[ms.size() / 2],
                ms.back(), runs);
    if (load.accepted != expectAccepted)
        std::printf("  unexpected outcome!\n");
}
}

int main()
{
    QTemporaryDir dir;
    const QString full = dir.filePath(QStringLiteral("full.txt"));
    const QString huge = dir.filePath(QStringLiteral("huge.txt"));
    const QByteArray fullBytes = fullFile();
    const QByteArray line = "'Radar'\t43.3333\t5.1234\r\n";
    // The line has 24 bytes, so it is repeated 2184533 times, for 52428810 bytes with the heading.
    if (!dir.isValid() || !write(full, fullBytes)
        || !write(huge, "Informations GPS\r\n" + line.repeated(50 * 1024 * 1024 / int(line.size()))))
        return 1;
    std::printf("files: %d bytes (150 records), %lld bytes\n", int(fullBytes.size()), QFile(huge).size());
    measure("8192 bytes to send, 150 records:", full, 200, true);
    measure("50 MB file:", huge, 200, false);
    return 0;
}
