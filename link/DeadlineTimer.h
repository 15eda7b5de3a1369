#pragma once

#include <QTimer>

#include <chrono>
#include <memory>

class DeadlineWaker;

// A one-shot timer that ends at an absolute time of the monotonic clock, never before it. Qt's own
// timers wait in whole milliseconds and end each period 0.1-0.2 ms late; the device's pause is paid
// on every byte of a 14-minute transfer, so the periods end at deadlines. It stays a QTimer for what
// callers set on it (name, interval, which it never changes); the waiting is done by a waker of the
// platform (a timerfd on Linux, a waitable timer on Windows, a private Qt timer elsewhere).
class DeadlineTimer : public QTimer
{
    Q_OBJECT
    // A number the owner keeps on the timer; a declared property, so reading it is no name lookup.
    Q_PROPERTY(int Tag READ tag WRITE setTag)

public:
    using Clock = std::chrono::steady_clock;
    enum class Waker {
        Platform, // the most precise one the system has
        QtTimer,  // a Qt precise timer, in whole milliseconds: where the system offers nothing better
    };
    Q_ENUM(Waker)

    explicit DeadlineTimer(QObject *parent = nullptr);
    ~DeadlineTimer() override;

    // interval() is the period callers count from their own start time.
    bool isArmed() const { return m_armed; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // Fires once, from the event loop (from waitForEvents() on Windows), at the deadline or later (at once if it has passed). An
    // exact deadline is also met to a few hundredths of a millisecond: the timer wakes a little
    // before it and sleeps the rest, which blocks the thread for at most that lead.
    void startAt(Clock::time_point deadline, bool exact = false);
    void disarm();

    // One step of a nested wait for the timer: blocks until an event comes or the timer's wake-up
    // is due, and handles it (clicks are handled meanwhile). On Windows the timer is seen only here.
    void waitForEvents();

    // The same exactness for a caller that sleeps the last stretch itself, out of the event loop:
    // woken by startAt(deadline - exactLead()), it then calls sleepUntil(deadline).
    Clock::duration exactLead() const;
    void sleepUntil(Clock::time_point until);

    // Tests run the same waits on the fallback waker. Disarms the timer.
    void useWaker(Waker waker);

signals:
    void expired();

private:
    void onWake();
    void fire();

    std::unique_ptr<DeadlineWaker> m_waker;
    bool m_armed = false;
    int m_tag = 0;
    bool m_exact = false;
    Clock::time_point m_deadline;
};
