#include "link/DeadlineWaker.h"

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
    void sleepUntil(Clock::time_point until) override { std::this_thread::sleep_until(until); }

private:
    QTimer *m_timer;
};
}

std::unique_ptr<DeadlineWaker> makeQtTimerWaker(QObject *parent)
{
    return std::make_unique<QtTimerWaker>(parent);
}
