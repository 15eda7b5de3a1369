#pragma once

#include "link/PacedSender.h"

#include <QString>

#include <chrono>
#include <vector>

// When each paced write started and returned, as the pacer tells its observer.
struct PacedWrite
{
    PacedSender::Clock::time_point started, returned;
};
using WriteLog = std::vector<PacedWrite>;

// An observer for PacedSender::setWriteObserver that appends every write to log.
PacedSender::WriteObserver recordWrites(WriteLog &log);

// The shortest pause of the log, in milliseconds, from one write's return to the next one's start
// (0 for fewer than two writes).
double shortestPause(const WriteLog &writes);

// The device's pause, never cut short, judged on the program's own times, exactly: every write
// started at least two ticks after the one before returned. Empty when all is well, else the first
// write that came early.
QString earlyWrites(const WriteLog &writes, int tickMs);

// The same, and the far end's stamps (a PtyDevice's arrivals) showing a paced stream: from the first
// arrival to the last at least half of two ticks a write. The far end's reader is a thread of its
// own, which a loaded machine may wake tens of milliseconds late; a line that is not paced gets
// everything at once, and the exact pause is the program's own times' to judge.
QString farEndUnpaced(size_t writes, std::chrono::steady_clock::duration span, int tickMs);
template <typename Arrivals>
QString earlyWrites(const WriteLog &writes, const Arrivals &arrivals, int tickMs)
{
    const QString early = earlyWrites(writes, tickMs);
    if (!early.isEmpty() || arrivals.empty())
        return early;
    return farEndUnpaced(writes.size(), arrivals.back().at - arrivals.front().at, tickMs);
}
