#include "session/SuspendBackend.h"

#include <windows.h>

namespace {
// The system stays awake for as long as the thread that started the transfer says it needs it;
// the display may still go dark, which does not stop the line. Windows shows no reason for it.
class ExecutionState : public SuspendBackend
{
public:
    void inhibit() override { ::SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED); }
    void uninhibit() override { ::SetThreadExecutionState(ES_CONTINUOUS); }
};
}

std::unique_ptr<SuspendBackend> makeSuspendBackend(const QString &)
{
    return std::make_unique<ExecutionState>();
}
