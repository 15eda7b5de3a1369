#include "tests/support/Pace.h"

#include <chrono>

namespace {
using Ms = std::chrono::duration<double, std::milli>;
// The pty reader is a thread of its own: on a loaded machine it may read the first byte tens of
// milliseconds late. The far end's span only has to show that the stream was paced at all (a line
// that is not paced gets it all at once); the exact pause is judged on the program's own times.
constexpr double PacedShare = 0.5;
}

PacedSender::WriteObserver recordWrites(WriteLog &log)
{
    return [&log](PacedSender::Clock::time_point started, PacedSender::Clock::time_point returned) {
        log.push_back({started, returned});
    };
}

QString earlyWrites(const WriteLog &writes, const std::vector<PtyDevice::Arrival> &arrivals, int tickMs)
{
    const double pause = 2.0 * tickMs;
    for (size_t i = 1; i < writes.size(); ++i) {
        const double own = Ms(writes[i].started - writes[i - 1].returned).count();
        if (own < pause)
            return QStringLiteral("write %1 started %2 ms after the one before returned, under two ticks of %3 ms")
                .arg(i).arg(own, 0, 'f', 4).arg(tickMs);
    }
    if (writes.size() < 2 || arrivals.empty())
        return {};
    const double span = Ms(arrivals.back().at - arrivals.front().at).count();
    const double floor = double(writes.size() - 1) * pause * PacedShare;
    if (span < floor)
        return QStringLiteral("the far end got %1 writes in %2 ms, under two ticks of %3 ms each")
            .arg(writes.size()).arg(span, 0, 'f', 3).arg(tickMs);
    return {};
}
