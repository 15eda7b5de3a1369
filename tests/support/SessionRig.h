#pragma once

#include "session/DeviceSession.h"
#include "tests/support/Pace.h"
#include "tests/support/PtyDevice.h"

#include <QString>

// A device session on a pseudo-terminal, as the session tests drive it: COM1 leads wherever path
// says when the port is opened (empty: no such port), the tick is 2 ms, and every write is logged
// in writes (inPauseAfterWrite takes the observer over: hand it recordWrites(writes)).
struct SessionRig
{
    SessionRig();

    PtyDevice pty;
    QString path = pty.path();
    DeviceSession session{QStringLiteral("test")};
    WriteLog writes;
};
