#include "GaugeToolTip.h"

#include "TimeLeft.h"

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
