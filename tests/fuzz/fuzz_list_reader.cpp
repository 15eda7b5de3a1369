// Any bytes as a list of points: the readers must never crash nor throw, every point they give must
// be in range, and what the writer makes of them must be a file the positions loader takes whole.
#include "lists/Choice.h"
#include "lists/DeviceBudget.h"
#include "lists/ListReader.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
// Stays active in every build, unlike assert, and its abort is what makes the fuzzer keep the
// input.
void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const ListRead read = readListBytes(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    // Being refused is a valid end for any bytes, as long as no half-read points come with it.
    if (read.failure != ReadFailure::None) {
        check(read.list.points.empty(), "no points from a refused source");
        return 0;
    }
    const PointList &list = read.list;
    for (const ListPoint &point : list.points) {
        // A NaN coordinate fails here too, since every ordered comparison with NaN is false.
        check(std::abs(point.at.lat) <= 90 && std::abs(point.at.lon) <= 180, "points in range");
        check(point.row >= 0 && point.row < list.table.rowCount(), "a point's row in the table");
    }
    // No row may be lost or counted twice: a table of 10 rows giving 7 points must list 3 rows
    // left out.
    check(list.points.size() + list.leftOut.size() == std::size_t(list.table.rowCount()),
          "every row a point or a row left out");

    WriteOptions options;
    options.prefixLine = "Informations GPS";
    options.name.column = list.roles.name;
    options.unnamed = {QStringLiteral("Radar %1 km/h"), QStringLiteral("Point %1")};
    // Up to three columns go in whatever they hold, so that arbitrary cell text reaches the
    // writer; a narrower table gives just the columns it has.
    for (int column = 0; column < list.table.columnCount() && column < 3; ++column)
        options.extraColumns.push_back(column);
    Choice choice;
    // Centred on a point of the list, so the area has at least one point to find at its centre. An
    // empty list keeps the default choice.
    if (!list.points.empty())
        choice.area = AroundPlace{list.points.front().at, 50};
    const Fit fit = fitToDevice(choose(list, choice), PositionsWriter(list, options));
    check(fit.problem == FitProblem::None, "the prefix line is taken");
    check(fit.sentBytes <= 8192, "at most the device's size");
    // The loader's own reading is the second opinion: its counts of positions and bytes must equal
    // those the fit worked out by itself.
    const DeviceJudgement judged = judgeOnDevice(fit.file);
    check(judged.accepted && judged.positions == int(fit.kept.size()), "the loader takes every record written");
    check(judged.sentBytes == fit.sentBytes, "the bytes counted are the loader's");
    return 0;
}
