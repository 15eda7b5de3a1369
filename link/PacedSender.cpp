#include "link/PacedSender.h"

#include "link/SerialLink.h"

#include <QCoreApplication>

PacedSender::PacedSender(SerialLink *link, QObject *parent)
    : QObject(parent)
    , m_link(link)
    , m_timer(new DeadlineTimer(this))
{
    m_timer->setObjectName(QStringLiteral("Timer50"));
    m_timer->setInterval(TickMs);
    setTimerFired(0);
    connect(m_timer, &DeadlineTimer::expired, this, &PacedSender::Timer50Timer);
}

int PacedSender::TimerFired() const
{
    return m_timer->tag();
}

void PacedSender::setTimerFired(int value)
{
    m_timer->setTag(value);
}

void PacedSender::Timer50Timer()
{
    setTimerFired(1);
    m_timer->disarm();
}

void PacedSender::SendPaced(const QByteArray &text, const std::function<void()> &duringPause)
{
    const Clock::time_point started = Clock::now();
    m_link->send(text);
    const Clock::time_point returned = Clock::now();
    if (m_observer)
        m_observer(started, returned);
    waitTwoTicksFrom(returned, duringPause);
}

void PacedSender::WaitTwoTicks()
{
    waitTwoTicksFrom(Clock::now(), {});
}

void PacedSender::startPeriod(Clock::time_point deadline)
{
    setTimerFired(0);
    m_timer->startAt(deadline);
}

void PacedSender::waitForPeriod(Clock::time_point deadline, bool exact)
{
    // An exact end is woken a little before the deadline and slept off here, once out of the
    // event loop: what the loop does after a wake-up's handler (half a millisecond under Wine)
    // would otherwise fall between the deadline and the next write.
    const Clock::time_point wake = exact ? deadline - m_timer->exactLead() : deadline;
    // Blocks in the event dispatcher until something happens: no spinning for the 14 minutes of a
    // sound transfer, and clicks ("&Stopper") are handled in the meantime.
    for (;;) {
        while (TimerFired() != 1)
            m_timer->waitForEvents();
        if (Clock::now() >= wake)
            break;
        // A transfer started from inside this pause ran its own waits on the shared timer and
        // left it fired: this wait still ends at its own deadline.
        startPeriod(wake);
    }
    if (exact)
        m_timer->sleepUntil(deadline);
}

void PacedSender::waitTwoTicksFrom(Clock::time_point start, const std::function<void()> &duringPause)
{
    const auto tick = std::chrono::milliseconds(m_timer->interval());
    startPeriod(start + tick);
    if (duringPause)
        duringPause();
    waitForPeriod(start + tick, false);
    QCoreApplication::processEvents();
    // Only the end of the second period paces the line: that one is met exactly.
    startPeriod(start + 2 * tick - m_timer->exactLead());
    waitForPeriod(start + 2 * tick, true);
    m_timer->disarm();
}
