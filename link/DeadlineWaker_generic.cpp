#include "link/DeadlineWaker.h"

// No timer of the system's own is used here: the Qt timer waits.
std::unique_ptr<DeadlineWaker> makePlatformWaker(QObject *parent)
{
    return makeQtTimerWaker(parent);
}
