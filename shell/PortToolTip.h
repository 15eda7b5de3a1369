#pragma once

#include <QObject>
#include <QString>

class DeviceSession;
class QWidget;

// The tooltip of a COM radio button names the device the name reaches, worked out when the tooltip
// is about to show: an adapter plugged in a moment ago is already there. Nothing is opened for it.
class PortToolTip : public QObject
{
    Q_OBJECT

public:
    PortToolTip(QWidget *radio, QString commPort, const DeviceSession *session);

    QString text() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_radio;
    QString m_commPort;
    const DeviceSession *m_session;
};

// "COM1 : /dev/ttyUSB0 (adaptateur USB, pilote ch341)", or "COM2 : aucun port série".
QString portToolTipText(const QString &commPort, const QString &devicePath, const QString &description);
