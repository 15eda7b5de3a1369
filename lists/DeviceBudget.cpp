/*
 * Decides how many of the wanted points go into a device file, and builds that file. fitToDevice()
 * ranks the candidates, estimates from the record sizes how many fit, then has judgeOnDevice() run
 * the loader on the assembled bytes and moves the count by one at a time until the loader's
 * verdict settles it. Two orders are in play: the priority in wanted decides which points are
 * dropped, while writtenBefore() decides where the kept ones stand in the file.
 */
#include "lists/DeviceBudget.h"

#include "loading/MemorySource.h"
#include "positions/PositionsLoader.h"

#include <algorithm>
#include <cmath>

DeviceJudgement judgeOnDevice(const QByteArray &file)
{
    const PositionsLoad load = loadPositions(FileName(QStringLiteral("positions.txt")), memoryAccess(file));
    DeviceJudgement judgement;
    judgement.accepted = load.accepted;
    judgement.positions = load.positions;
    judgement.sentBytes = int(load.bytes.size());
    judgement.warned = !load.warnings.empty();
    return judgement;
}

namespace {
// Whether point a is written before point b.
bool writtenBefore(const Chosen &chosen, int a, int b)
{
    // With any other order key stays null and the points are compared by index alone.
    const std::vector<double> *key = chosen.order == WrittenOrder::Nearest      ? &chosen.distanceKm
                                     : chosen.order == WrittenOrder::AlongRoute ? &chosen.alongKm
                                                                                : nullptr;
    if (key) {
        const double x = (*key)[std::size_t(a)], y = (*key)[std::size_t(b)];
        // Points ticked in off the route (NaN) go last.
        if (std::isnan(x) != std::isnan(y))
            return std::isnan(y);
        if (!std::isnan(x) && x != y)
            return x < y;
    }
    // Equal keys, or two NaN, fall back to the index, which gives std::sort a strict order:
    // distances {NaN, 2, 2} are written as points 1, 2, 0.
    return a < b;
}
}

Fit fitToDevice(const Chosen &chosen, const PositionsWriter &writer, const std::vector<Tick> &ticks)
{
    const std::size_t count = writer.list().points.size();
    auto tick = [&](int point) { return ticks.empty() ? Tick::Auto : ticks[std::size_t(point)]; };
    // Ticked in first, in the choice's rank where it has them; then the choice's own.
    std::vector<int> wanted;
    // Marks the ticked points already taken from the ranking, so that the loop over ticks adds
    // just those the choice did not rank.
    std::vector<char> placed(count, 0);
    for (const int point : chosen.ranked) {
        if (tick(point) == Tick::On) {
            wanted.push_back(point);
            placed[std::size_t(point)] = 1;
        }
    }
    for (std::size_t point = 0; point < ticks.size(); ++point) {
        if (ticks[point] == Tick::On && !placed[point]) {
            wanted.push_back(int(point));
            placed[point] = 1;
        }
    }
    for (const int point : chosen.ranked) {
        if (tick(point) == Tick::Auto)
            wanted.push_back(point);
    }

    // Records while they fit, by the loader's rule (the file less its final CR LF); the loader
    // then judges the file itself, and one record more.
    const QByteArray header = writer.header();
    std::vector<QByteArray> records;
    std::vector<TextChanges> changes;
    // Builds records on demand up to index i, so points far down the ranking need no formatting.
    // Records and changes stay parallel to wanted, not to the written order.
    auto recordOf = [&](std::size_t i) {
        while (records.size() <= i) {
            TextChanges taken;
            records.push_back(writer.record(wanted[records.size()], taken));
            changes.push_back(taken);
        }
        return records[i].size();
    };
    std::size_t kept = 0;
    for (qint64 size = header.size(); kept < wanted.size(); ++kept) {
        size += recordOf(kept);
        if (size - 2 > PositionsDeviceBytes)
            break;
    }

    Fit fit;
    // Once a count has been refused it is not raised again; otherwise the loop could swing between
    // two counts for ever.
    bool lowered = false;
    for (;;) {
        std::vector<std::size_t> order(kept);
        for (std::size_t i = 0; i < kept; ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return writtenBefore(chosen, wanted[a], wanted[b]); });
        QByteArray file = header;
        // Summed anew on each pass, since a record can have been built and then not written.
        TextChanges taken;
        for (const std::size_t i : order) {
            file += records[i];
            taken += changes[i];
        }
        const DeviceJudgement judgement = judgeOnDevice(file);
        if (!judgement.accepted) {
            if (kept == 0) {
                fit.problem = FitProblem::PrefixRefused;
                return fit;
            }
            --kept;
            lowered = true;
            continue;
        }
        if (kept < wanted.size() && !lowered) {
            recordOf(kept);
            // The extra record is tried at the end of the file, not in its sorted place; the next
            // pass sorts it in and judges the file again.
            if (judgeOnDevice(file + records[kept]).accepted) {
                ++kept;
                continue;
            }
        }
        if (judgement.positions != int(kept)) {
            fit.problem = FitProblem::Misread;
            return fit;
        }
        for (const std::size_t i : order)
            fit.kept.push_back(wanted[i]);
        fit.leftOutForSpace = int(wanted.size() - kept);
        fit.sentBytes = judgement.sentBytes;
        fit.loaderWarned = judgement.warned;
        fit.changes = taken;
        fit.file = std::move(file);
        return fit;
    }
}
