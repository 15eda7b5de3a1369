#include "tests/support/Pace.h"

#include <chrono>

namespace {
using Ms = std::chrono::duration<double, std::milli>;
constexpr double ReaderLagMs = 5.0;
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
    int write = 0;
    for (size_t i = 1; i < arrivals.size(); ++i) {
        if (arrivals[i].at == arrivals[i - 1].at)
            continue;
        ++write;
        const double far = Ms(arrivals[i].at - arrivals[i - 1].at).count();
        if (far < pause - ReaderLagMs)
            return QStringLiteral("write %1 reached the far end %2 ms after the one before, under two ticks of %3 ms")
                .arg(write).arg(far, 0, 'f', 3).arg(tickMs);
    }
    return {};
}
