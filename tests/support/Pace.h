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
// it returned (the program's own times, exact), and no write reached the far end sooner than two
// ticks after the one before, less what the pty reader's wake-up can lag on a busy machine (a
// late stamp shortens the next gap). Bytes that arrived together are one write. Empty when all
// is well, else what came early.
QString earlyWrites(const WriteLog &writes, const std::vector<PtyDevice::Arrival> &arrivals, int tickMs);
