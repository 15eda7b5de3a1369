/*
 * Keeps the last byte count it was given and turns it into text only when a tooltip event reaches
 * the gauge.
 */
#include "shell/GaugeToolTip.h"

#include "session/DeviceSession.h"

#include <QEvent>
#include <QWidget>

GaugeToolTip::GaugeToolTip(QWidget *gauge)
    : QObject(gauge)
    , m_gauge(gauge)
{
    gauge->installEventFilter(this);
}

bool GaugeToolTip::eventFilter(QObject *watched, QEvent *event)
{
    // The widget itself shows the text, once it is up to date.
    if (watched == m_gauge && event->type() == QEvent::ToolTip)
        m_gauge->setToolTip(timeLeftText(m_bytesLeft));
    return false;
}

QString timeLeftText(int bytesLeft)
{
    const qint64 ms = qint64(qMax(bytesLeft, 0)) * DeviceSession::PauseMs;
    // Rounded up, so 1 ms left shows 1 s; 725000 ms gives 725 s, shown as 12 min 05 s.
    const qint64 seconds = (ms + 999) / 1000;
    return QStringLiteral("Temps restant : %1 min %2 s")
        .arg(seconds / 60)
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
