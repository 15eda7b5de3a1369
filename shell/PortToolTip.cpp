/*
 * Answers the radio button's tooltip event itself, asking the session for the device at that
 * moment, so no text is stored that could go stale.
 */
#include "shell/PortToolTip.h"

#include "session/DeviceSession.h"

#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

PortToolTip::PortToolTip(QWidget *radio, QString commPort, const DeviceSession *session)
    : QObject(radio)
    , m_radio(radio)
    , m_commPort(std::move(commPort))
    , m_session(session)
{
    radio->installEventFilter(this);
}

QString PortToolTip::text() const
{
    // An empty path means no device, so there is nothing to describe. The session is borrowed and
    // must outlive the tooltip's use.
    const QString path = m_session->devicePath(m_commPort);
    return portToolTipText(m_commPort, path, path.isEmpty() ? QString() : m_session->describeDevice(path));
}

bool PortToolTip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_radio || event->type() != QEvent::ToolTip)
        return false;
    QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), text(), m_radio);
    // Consumed, or the widget's own tooltip handling would follow.
    return true;
}

QString portToolTipText(const QString &commPort, const QString &devicePath, const QString &description)
{
    if (devicePath.isEmpty())
        return commPort + QStringLiteral(" : aucun port série");
    QString text = commPort + QStringLiteral(" : ") + devicePath;
    if (!description.isEmpty())
        text += QStringLiteral(" (") + description + QLatin1Char(')');
    return text;
}
