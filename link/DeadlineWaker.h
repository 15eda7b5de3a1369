#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

// What DeadlineTimer waits with: a wake-up through the event loop at a time of steady_clock (or a
// little after, or early when the system's timer rounds: the caller checks the clock), and a short
// blocking sleep for the last stretch before an exact deadline. A waker may deliver its wake-up
// only in waitForEvents() (Windows): the timer is then waited for through it.
class DeadlineWaker
{
public:
    using Clock = std::chrono::steady_clock;

    virtual ~DeadlineWaker() = default;

    // Calls woke from the event loop at `at` or later; arming again replaces the earlier time.
    virtual void arm(Clock::time_point at) = 0;
    virtual void disarm() = 0;
    // How long before an exact deadline the event loop should be woken for the last stretch to
    // be slept off in time.
    virtual Clock::duration lead() const = 0;
    // Blocks the thread until `until`, not earlier.
    virtual void sleepUntil(Clock::time_point until) = 0;
    // A nested wait's step: blocks until an event comes or the wake-up is due, and handles what
    // came. By default the event loop's own wait, which calls woke through a notifier.
    virtual void waitForEvents();

    std::function<void()> woke;
};

// The system's best waker; a Qt timer where it has none. parent owns the notifiers.
std::unique_ptr<DeadlineWaker> makePlatformWaker(QObject *parent);
std::unique_ptr<DeadlineWaker> makeQtTimerWaker(QObject *parent);
