#include "link/DeadlineTimer.h"

#include "link/DeadlineWaker.h"

#include <QCoreApplication>

void DeadlineWaker::waitForEvents()
{
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

DeadlineTimer::DeadlineTimer(QObject *parent)
    : QTimer(parent)
{
    setSingleShot(true);
    // A coarse timer may end a period early.
    setTimerType(Qt::PreciseTimer);
    useWaker(Waker::Platform);
}

DeadlineTimer::~DeadlineTimer() = default;

void DeadlineTimer::useWaker(Waker waker)
{
    disarm();
    m_waker.reset();
    m_waker = waker == Waker::Platform ? makePlatformWaker(this) : makeQtTimerWaker(this);
    m_waker->woke = [this] { onWake(); };
}

DeadlineTimer::Clock::duration DeadlineTimer::exactLead() const
{
    return m_waker->lead();
}

void DeadlineTimer::sleepUntil(Clock::time_point until)
{
    m_waker->sleepUntil(until);
}

void DeadlineTimer::waitForEvents()
{
    m_waker->waitForEvents();
}

void DeadlineTimer::startAt(Clock::time_point deadline, bool exact)
{
    m_deadline = deadline;
    m_exact = exact;
    m_armed = true;
    m_waker->arm(exact ? deadline - m_waker->lead() : deadline);
}

void DeadlineTimer::disarm()
{
    if (!m_armed)
        return;
    m_armed = false;
    m_waker->disarm();
}

void DeadlineTimer::onWake()
{
    if (!m_armed)
        return; // stopped after it had already expired
    const Clock::time_point now = Clock::now();
    if (m_exact) {
        // Woken too soon for the rest to be slept off without holding the thread for long (a
        // system timer that rounds, or a wake-up meant for an earlier arming).
        if (m_deadline - now > 2 * m_waker->lead()) {
            m_waker->arm(m_deadline - m_waker->lead());
            return;
        }
        m_waker->sleepUntil(m_deadline);
    } else if (now < m_deadline) {
        m_waker->arm(m_deadline);
        return;
    }
    fire();
}

void DeadlineTimer::fire()
{
    m_armed = false;
    emit expired();
}
