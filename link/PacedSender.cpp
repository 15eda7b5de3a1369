#include "PacedSender.h"

#include "SerialLink.h"

#include <QCoreApplication>
#include <QTimer>
#include <QVariant>

namespace {
const char *const TagProperty = "Tag";
}

PacedSender::PacedSender(SerialLink *link, QObject *parent)
    : QObject(parent)
    , m_link(link)
    , m_timer(new QTimer(this))
{
    m_timer->setObjectName(QStringLiteral("Timer50"));
    m_timer->setSingleShot(true);
    m_timer->setInterval(TickMs);
    // A coarse timer may end a period early; the device would then miss bytes.
    m_timer->setTimerType(Qt::PreciseTimer);
    setTimerFired(0);
    connect(m_timer, &QTimer::timeout, this, &PacedSender::Timer50Timer);
}

int PacedSender::TimerFired() const
{
    return m_timer->property(TagProperty).toInt();
}

void PacedSender::setTimerFired(int value)
{
    m_timer->setProperty(TagProperty, value);
}

void PacedSender::Timer50Timer()
{
    setTimerFired(1);
    m_timer->stop();
}

void PacedSender::SendPaced(const QByteArray &text)
{
    m_link->send(text);
    WaitTwoTicks();
}

void PacedSender::startPeriod()
{
    setTimerFired(0);
    m_timer->start();
}

void PacedSender::waitForPeriod()
{
    // Blocks in the event dispatcher until something happens: no spinning for the 14 minutes of a
    // sound transfer, and clicks ("&Stopper") are handled in the meantime.
    while (TimerFired() != 1)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void PacedSender::WaitTwoTicks()
{
    startPeriod();
    waitForPeriod();
    QCoreApplication::processEvents();
    startPeriod();
    waitForPeriod();
    m_timer->stop();
}
