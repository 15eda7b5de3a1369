#include "link/DeadlineTimer.h"

#include <QSocketNotifier>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <ctime>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <unistd.h>
#endif

namespace {
#ifdef Q_OS_LINUX
// Waking up and getting through the event loop to onWake() took tens of microseconds here; the
// lead covers that with room to spare and is then slept off exactly.
constexpr auto ExactLead = std::chrono::microseconds(250);

timespec toTimespec(DeadlineTimer::Clock::time_point at)
{
    // steady_clock is CLOCK_MONOTONIC on Linux.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
    timespec ts{time_t(ns / 1000000000), long(ns % 1000000000)};
    if (ts.tv_sec == 0 && ts.tv_nsec == 0)
        ts.tv_nsec = 1; // all zeros would disarm the timer
    return ts;
}
#endif
}

DeadlineTimer::DeadlineTimer(QObject *parent)
    : QTimer(parent)
{
    setSingleShot(true);
    // A coarse timer may end a period early.
    setTimerType(Qt::PreciseTimer);
#ifdef Q_OS_LINUX
    m_fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd >= 0) {
        // The default 50 us slack would be added to every final sleep.
        ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &DeadlineTimer::onWake);
        return;
    }
#endif
    connect(this, &QTimer::timeout, this, &DeadlineTimer::onWake);
}

DeadlineTimer::~DeadlineTimer()
{
#ifdef Q_OS_LINUX
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
#endif
}

void DeadlineTimer::startAt(Clock::time_point deadline, bool exact)
{
    m_deadline = deadline;
    m_exact = exact;
    m_armed = true;
#ifdef Q_OS_LINUX
    if (m_fd >= 0) {
        arm(exact ? deadline - ExactLead : deadline);
        return;
    }
#endif
    arm(deadline);
}

void DeadlineTimer::arm(Clock::time_point at)
{
#ifdef Q_OS_LINUX
    if (m_fd >= 0) {
        itimerspec when{};
        when.it_value = toTimespec(at);
        ::timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &when, nullptr);
        return;
    }
#endif
    // Rounded up: a period shorter than what is left would end early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(at - Clock::now()).count();
    start(int(qMax<qint64>(left, 0)));
}

void DeadlineTimer::disarm()
{
    if (!m_armed)
        return;
    m_armed = false;
#ifdef Q_OS_LINUX
    if (m_fd >= 0) {
        const itimerspec off{};
        ::timerfd_settime(m_fd, 0, &off, nullptr);
        return;
    }
#endif
    stop();
}

void DeadlineTimer::onWake()
{
#ifdef Q_OS_LINUX
    if (m_fd >= 0) {
        quint64 expirations = 0;
        [[maybe_unused]] const ssize_t got = ::read(m_fd, &expirations, sizeof expirations);
        if (!m_armed)
            return; // stopped after it had already expired
        if (m_exact) {
            const timespec until = toTimespec(m_deadline);
            while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
            }
        }
        fire();
        return;
    }
#endif
    if (!m_armed)
        return;
    if (Clock::now() < m_deadline) {
        arm(m_deadline); // the tick came early
        return;
    }
    fire();
}

void DeadlineTimer::fire()
{
    m_armed = false;
    emit expired();
}
