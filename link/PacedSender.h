#pragma once

#include <QByteArray>
#include <QObject>

class QTimer;
class SerialLink;

// Every write to the device is followed by two back-to-back periods of Timer50 (35 ms each), the
// window's events being handled meanwhile: the device has no flow control and needs that pause.
class PacedSender : public QObject
{
    Q_OBJECT

public:
    static constexpr int TickMs = 35;

    PacedSender(SerialLink *link, QObject *parent = nullptr);

    void SendPaced(const QByteArray &text);
    void WaitTwoTicks();

    QTimer *timer() const { return m_timer; }
    // Kept in the timer's "Tag": 1 once the period last started has ended.
    int TimerFired() const;

private:
    void Timer50Timer();
    void setTimerFired(int value);
    void startPeriod();
    void waitForPeriod();

    SerialLink *m_link;
    QTimer *m_timer;
};
