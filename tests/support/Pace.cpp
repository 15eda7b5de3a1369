/*
 * Records when paced writes start and return, then judges the gaps between them: exactly on the
 * program's own times, loosely on the far end's arrivals.
 */
#include "tests/support/Pace.h"

namespace {
using Ms = std::chrono::duration<double, std::milli>;
constexpr double PacedShare = 0.5;
}

PacedSender::WriteObserver recordWrites(WriteLog &log)
{
    // Holds log by reference, so the log must outlive the observer.
    return [&log](PacedSender::Clock::time_point started, PacedSender::Clock::time_point returned) {
        log.push_back({started, returned});
    };
}

double shortestPause(const WriteLog &writes)
{
    double shortest = 0;
    for (size_t i = 1; i < writes.size(); ++i) {
        const double own = Ms(writes[i].started - writes[i - 1].returned).count();
        // The first gap is taken as it is; compared with the initial 0, no real pause would ever
        // be shorter.
        if (i == 1 || own < shortest)
            shortest = own;
    }
    return shortest;
}

QString earlyWrites(const WriteLog &writes, int tickMs)
{
    const double pause = 2.0 * tickMs;
    for (size_t i = 1; i < writes.size(); ++i) {
        const double own = Ms(writes[i].started - writes[i - 1].returned).count();
        if (own < pause)
            return QStringLiteral("write %1 started %2 ms after the one before returned, under two ticks of %3 ms")
                .arg(i).arg(own, 0, 'f', 4).arg(tickMs);
    }
    return {};
}

QString farEndUnpaced(size_t writes, std::chrono::steady_clock::duration span, int tickMs)
{
    if (writes < 2)
        return {};
    // 101 writes have 100 gaps; with a 1 ms tick that is 200 ms of pauses, of which half, 100 ms,
    // is required.
    const double floor = double(writes - 1) * 2.0 * tickMs * PacedShare;
    const double got = Ms(span).count();
    if (got < floor)
        return QStringLiteral("the far end got %1 writes in %2 ms, under the %3 ms that half of two ticks of %4 ms "
                              "a write would take: not paced")
            .arg(writes).arg(got, 0, 'f', 3).arg(floor, 0, 'f', 1).arg(tickMs);
    return {};
}
