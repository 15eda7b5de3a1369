#include "tests/support/PauseAfterWrite.h"

#include <QTimer>

#include <memory>

void inPauseAfterWrite(PacedSender *pacer, int n, std::function<void()> action, PacedSender::WriteObserver eachWrite)
{
    auto writes = std::make_shared<int>(0);
    pacer->setWriteObserver([=](PacedSender::Clock::time_point started, PacedSender::Clock::time_point returned) {
        if (eachWrite)
            eachWrite(started, returned);
        // The pause's event loop starts right after the write: a zero timer runs first thing in it.
        if (++*writes == n)
            QTimer::singleShot(0, pacer, action);
    });
}
