#pragma once

#include <QObject>
#include <QString>

class QWidget;

// The gauge's "Temps restant" tooltip, worked out only when it is about to show: a transfer
// passes through thousands of values nobody looks at.
class GaugeToolTip : public QObject
{
    Q_OBJECT

public:
    explicit GaugeToolTip(QWidget *gauge);

    void setBytesLeft(int bytesLeft) { m_bytesLeft = bytesLeft; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_gauge;
    int m_bytesLeft = 0;
};

// "Temps restant : 12 min 05 s" for the bytes still to send, each followed by the device's pause.
QString timeLeftText(int bytesLeft);
