/*
 * Sets up a device session for tests: port path, short tick and write log.
 */
#include "tests/support/SessionRig.h"

#include "link/PacedSender.h"
#include "link/SerialLink.h"

SessionRig::SessionRig()
{
    // Reads path at each call, so a test may change it after construction.
    session.link()->setPathResolver([this](const QString &) { return path; });
    session.pacer()->timer()->setInterval(2);
    session.pacer()->setWriteObserver(recordWrites(writes));
}
