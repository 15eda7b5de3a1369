#pragma once

#include "link/DeadlineTimer.h"

#include <QByteArray>
#include <QObject>

#include <functional>

class SerialLink;

// Every write to the device is followed by two back-to-back periods of Timer50 (35 ms each), the
// window's events being handled meanwhile: the device has no flow control and needs that pause.
// The periods end at +35 and +70 ms counted from the moment the write returned (the bytes are then
// with the OS), so what runs during the pause does not lengthen it.
class PacedSender : public QObject
{
    Q_OBJECT

public:
    using Clock = DeadlineTimer::Clock;
    using WriteObserver = std::function<void(Clock::time_point started, Clock::time_point returned)>;
    static constexpr int TickMs = 35;

    PacedSender(SerialLink *link, QObject *parent = nullptr);

    // duringPause runs once the write has returned, inside the pause.
    void SendPaced(const QByteArray &text, const std::function<void()> &duringPause = {});
    void WaitTwoTicks();

    DeadlineTimer *timer() const { return m_timer; }
    // Kept in the timer's "Tag": 1 once the period last started has ended.
    int TimerFired() const;

    // Tests and benchmarks: told when each write started and returned.
    void setWriteObserver(WriteObserver observer) { m_observer = std::move(observer); }

private:
    void Timer50Timer();
    void setTimerFired(int value);
    void waitTwoTicksFrom(Clock::time_point start, const std::function<void()> &duringPause);
    void startPeriod(Clock::time_point deadline);
    void waitForPeriod(Clock::time_point deadline, bool exact);

    SerialLink *m_link;
    DeadlineTimer *m_timer;
    WriteObserver m_observer;
};
