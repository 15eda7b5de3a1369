#include "session/SuspendInhibitor.h"

#include <windows.h>

// The system stays awake for as long as the thread that started the transfer says it needs it;
// the display may still go dark, which does not stop the line.
class SuspendInhibitor::Private
{
public:
    int holds = 0;
};

SuspendInhibitor::SuspendInhibitor(QString reason, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    Q_UNUSED(reason); // Windows shows no reason for it
}

SuspendInhibitor::~SuspendInhibitor()
{
    if (d->holds > 0) {
        d->holds = 1;
        release();
    }
}

void SuspendInhibitor::hold()
{
    if (d->holds++ > 0)
        return;
    ::SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
}

void SuspendInhibitor::release()
{
    if (d->holds == 0 || --d->holds > 0)
        return;
    ::SetThreadExecutionState(ES_CONTINUOUS);
}
