#include "link/DeadlineWaker.h"

#include <QCoreApplication>
#include <QTimer>

#include <windows.h>
#include <timeapi.h>

#include <algorithm>
#include <array>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {
using Clock = DeadlineWaker::Clock;

// Room for the wake-up to come late (a timer of whole milliseconds, the notifier's trip through
// the event loop); the rest is slept off.
constexpr auto ExactLead = std::chrono::milliseconds(4);
// The lower timer resolution is given back this long after the last wait, not between the two
// periods of every byte.
constexpr int PeriodReleaseMs = 1000;

HANDLE createTimer(bool &highResolution)
{
    // Windows 10 1803 and later: a timer that is not rounded to the system's clock tick.
    HANDLE timer = ::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    highResolution = timer != nullptr;
    if (!timer)
        timer = ::CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    return timer;
}

bool setTimer(HANDLE timer, Clock::time_point at)
{
    // Relative due times, in 100 ns units, rounded up: the deadlines are read from steady_clock
    // (QueryPerformanceCounter), not from the system time an absolute due time would follow.
    using Ticks = std::chrono::duration<long long, std::ratio<1, 10000000>>;
    const long long left = std::chrono::ceil<Ticks>(at - Clock::now()).count();
    LARGE_INTEGER due;
    due.QuadPart = -std::max(left, 1LL);
    return ::SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE) != 0;
}

// Two auto-reset waitable timers: one waited for with the window's messages in waitForEvents(), one
// for the blocking last stretch. The wake-up is not watched by a QWinEventNotifier: its signal goes
// through a pool thread, a posted event and a posted message, half a dozen passes of the event loop
// for each period, a tenth of the program's CPU under Wine.
class WaitableTimerWaker : public DeadlineWaker
{
public:
    WaitableTimerWaker(HANDLE wake, HANDLE sleep, bool highResolution, QObject *parent)
        : m_wake(wake)
        , m_sleep(sleep)
        , m_highResolution(highResolution)
        , m_release(new QTimer(parent))
    {
        m_recent.fill(std::chrono::milliseconds(1)); // until the timer has shown what it does (m_margin)
        m_release->setSingleShot(true);
        m_release->setInterval(PeriodReleaseMs);
        QObject::connect(m_release, &QTimer::timeout, [this] { releasePeriod(); });
    }
    ~WaitableTimerWaker() override
    {
        delete m_release;
        ::CancelWaitableTimer(m_wake);
        ::CloseHandle(m_wake);
        ::CloseHandle(m_sleep);
        releasePeriod();
    }

    void arm(Clock::time_point at) override
    {
        holdPeriod();
        m_at = at;
        m_armed = true;
        m_signalled = setTimer(m_wake, at);
    }
    void disarm() override
    {
        if (!m_armed)
            return;
        m_armed = false;
        ::CancelWaitableTimer(m_wake);
        if (m_periodHeld)
            m_release->start();
    }
    Clock::duration lead() const override { return ExactLead; }

    void waitForEvents() override
    {
        if (!m_armed) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            return;
        }
        // Bounded by the due time as well, in case the timer could not be set or its signal was
        // taken by a wait that ended early: the clock decides.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_at - Clock::now()).count();
        const DWORD bound = m_signalled ? DWORD(std::max(left, 0LL) + 50) : DWORD(std::max(left, 0LL));
        const DWORD woken = ::MsgWaitForMultipleObjectsEx(1, &m_wake, bound, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woken == WAIT_OBJECT_0 || (woken == WAIT_TIMEOUT && Clock::now() >= m_at)) {
            m_armed = false;
            if (woke)
                woke();
            if (!m_armed && m_periodHeld)
                m_release->start();
        } else if (woken != WAIT_TIMEOUT) {
            // A message (a click, a repaint, a Qt timer or posted event): handled without waiting.
            QCoreApplication::processEvents();
        }
    }

    void sleepUntil(Clock::time_point until) override
    {
        for (;;) {
            const Clock::duration left = until - Clock::now();
            if (left <= Clock::duration::zero())
                return;
            if (left <= m_margin) {
                // The last fraction of a millisecond: no timer wakes that precisely.
                while (Clock::now() < until)
                    YieldProcessor();
                return;
            }
            const Clock::time_point target = until - m_margin;
            if (!setTimer(m_sleep, target)) {
                m_margin = ExactLead;
                continue;
            }
            // Bounded all the same: a timer that never signals must not hang the window.
            const auto bound = std::chrono::ceil<std::chrono::milliseconds>(left).count() + 50;
            ::WaitForSingleObject(m_sleep, DWORD(bound));
            learn(Clock::now() - target);
        }
    }

private:
    // How late the blocking wait comes back, over the last few: the stretch spun before a deadline
    // covers most of them (a few waits end a little past it rather than spin a whole millisecond
    // every time where the timer counts in milliseconds).
    void learn(Clock::duration late)
    {
        m_recent[m_next] = std::max(late, Clock::duration::zero());
        m_next = (m_next + 1) % m_recent.size();
        std::array<Clock::duration, 16> sorted = m_recent;
        const auto quarter = sorted.begin() + sorted.size() * 3 / 4;
        std::nth_element(sorted.begin(), quarter, sorted.end());
        m_margin = std::clamp<Clock::duration>(*quarter + std::chrono::microseconds(50),
                                               std::chrono::microseconds(50), ExactLead);
    }

    // Without the high-resolution timer, waits round to the clock tick (15.6 ms by default).
    void holdPeriod()
    {
        m_release->stop();
        if (m_highResolution || m_periodHeld)
            return;
        m_periodHeld = ::timeBeginPeriod(1) == TIMERR_NOERROR;
    }
    void releasePeriod()
    {
        if (!m_periodHeld)
            return;
        ::timeEndPeriod(1);
        m_periodHeld = false;
    }

    HANDLE m_wake;
    HANDLE m_sleep;
    bool m_highResolution;
    bool m_periodHeld = false;
    bool m_armed = false;
    bool m_signalled = false; // the waitable timer is set for m_at
    Clock::time_point m_at;
    QTimer *m_release;
    std::array<Clock::duration, 16> m_recent;
    size_t m_next = 0;
    Clock::duration m_margin = std::chrono::microseconds(1050);
};
}

std::unique_ptr<DeadlineWaker> makePlatformWaker(QObject *parent)
{
    bool wakeHigh = false, sleepHigh = false;
    HANDLE wake = createTimer(wakeHigh);
    HANDLE sleep = createTimer(sleepHigh);
    if (!wake || !sleep) {
        if (wake)
            ::CloseHandle(wake);
        if (sleep)
            ::CloseHandle(sleep);
        return makeQtTimerWaker(parent);
    }
    return std::make_unique<WaitableTimerWaker>(wake, sleep, wakeHigh && sleepHigh, parent);
}
