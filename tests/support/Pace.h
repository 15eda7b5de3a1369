#pragma once

#include "link/PacedSender.h"
#include "tests/support/PtyDevice.h"

#include <QString>

#include <vector>

// When each paced write started and returned, as the pacer tells its observer.
struct PacedWrite
{
    PacedSender::Clock::time_point started, returned;
};
using WriteLog = std::vector<PacedWrite>;

// An observer for PacedSender::setWriteObserver that appends every write to log.
PacedSender::WriteObserver recordWrites(WriteLog &log);

// The device's pause, never cut short: every write started at least two ticks after the one before
// it returned, judged on the program's own times, exactly. The far end only has to agree on the
// whole: from the first arrival to the last, no less than two ticks a write, less what one late
// stamp of the pty reader can take off (that lag does not add up; a short pause would). Empty when
// all is well, else what came early.
QString earlyWrites(const WriteLog &writes, const std::vector<PtyDevice::Arrival> &arrivals, int tickMs);
