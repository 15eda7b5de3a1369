#include "link/DeadlineWaker.h"

#include <QAbstractEventDispatcher>
#include <QTimer>

#include <thread>

namespace {
// Qt's precise timer waits in whole milliseconds (rounded up here) and may end a period up to a
// millisecond past it under load: the lead leaves room for both.
constexpr auto ExactLead = std::chrono::milliseconds(2);

// A Qt timer of its own: the owner's interval() is the caller's period and must never be
// overwritten with what is left of one.
class QtTimerWaker : public DeadlineWaker
{
public:
    explicit QtTimerWaker(QObject *parent)
        : m_timer(new QTimer(parent))
    {
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_timer, &QTimer::timeout, [this] {
            if (woke)
                woke();
            // A processEvents() waiting for more events need not return after a timer event
            // (Windows): the waits that called it must see the end of their period.
            if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
                dispatcher->wakeUp();
        });
    }
    ~QtTimerWaker() override { delete m_timer; }

    void arm(Clock::time_point at) override
    {
        // Rounded up: a period shorter than what is left would end early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(at - Clock::now()).count();
        m_timer->start(int(qMax<qint64>(left, 0)));
    }
    void disarm() override { m_timer->stop(); }
    Clock::duration lead() const override { return ExactLead; }
    void sleepUntil(Clock::time_point until) override
    {
        // sleep_until trusts one sleep for a steady clock, and a sleep in whole milliseconds of
        // the system's own clock can end before the deadline on steady_clock.
        for (Clock::time_point now; (now = Clock::now()) < until;)
            std::this_thread::sleep_for(until - now);
    }

private:
    QTimer *m_timer;
};
}

std::unique_ptr<DeadlineWaker> makeQtTimerWaker(QObject *parent)
{
    return std::make_unique<QtTimerWaker>(parent);
}
