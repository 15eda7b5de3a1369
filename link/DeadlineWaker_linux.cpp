#include "link/DeadlineWaker.h"

#include <QSocketNotifier>

#include <cerrno>
#include <ctime>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {
// Waking up and getting through the event loop took tens of microseconds here; the lead covers
// that with room to spare and is then slept off exactly.
constexpr auto ExactLead = std::chrono::microseconds(250);

timespec toTimespec(DeadlineWaker::Clock::time_point at)
{
    // steady_clock is CLOCK_MONOTONIC on Linux.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
    timespec ts{time_t(ns / 1000000000), long(ns % 1000000000)};
    if (ts.tv_sec == 0 && ts.tv_nsec == 0)
        ts.tv_nsec = 1; // all zeros would disarm the timer
    return ts;
}

// A timerfd armed at an absolute CLOCK_MONOTONIC time, watched in the event loop.
class TimerFdWaker : public DeadlineWaker
{
public:
    TimerFdWaker(int fd, QObject *parent)
        : m_fd(fd)
        , m_notifier(new QSocketNotifier(fd, QSocketNotifier::Read, parent))
    {
        // The default 50 us slack would be added to every final sleep.
        ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        QObject::connect(m_notifier, &QSocketNotifier::activated, [this] {
            quint64 expirations = 0;
            [[maybe_unused]] const ssize_t got = ::read(m_fd, &expirations, sizeof expirations);
            if (woke)
                woke();
        });
    }
    ~TimerFdWaker() override
    {
        delete m_notifier;
        ::close(m_fd);
    }

    void arm(Clock::time_point at) override
    {
        itimerspec when{};
        when.it_value = toTimespec(at);
        ::timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &when, nullptr);
    }
    void disarm() override
    {
        const itimerspec off{};
        ::timerfd_settime(m_fd, 0, &off, nullptr);
    }
    Clock::duration lead() const override { return ExactLead; }
    void sleepUntil(Clock::time_point until) override
    {
        const timespec ts = toTimespec(until);
        while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
        }
    }

private:
    int m_fd;
    QSocketNotifier *m_notifier;
};
}

std::unique_ptr<DeadlineWaker> makePlatformWaker(QObject *parent)
{
    const int fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0)
        return makeQtTimerWaker(parent);
    return std::make_unique<TimerFdWaker>(fd, parent);
}
