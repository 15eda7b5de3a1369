#include "shell/FormParts.h"

#include <QEvent>
#include <QKeyEvent>
#include <QProgressBar>

namespace {
class StillGauge : public QObject
{
public:
    explicit StillGauge(QProgressBar *gauge)
        : QObject(gauge)
        , m_gauge(gauge)
    {
        gauge->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The animation stops itself when its update is refused.
        return watched == m_gauge && event->type() == QEvent::StyleAnimationUpdate
            && m_gauge->maximum() > m_gauge->minimum();
    }

private:
    QProgressBar *m_gauge;
};

class AltChordFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<const QKeyEvent *>(event);
            const Qt::KeyboardModifiers modifiers = key->modifiers();
            if (modifiers.testFlag(Qt::AltModifier) && !modifiers.testFlag(Qt::ControlModifier)
                && !key->text().isEmpty() && key->text().at(0).isPrint())
                return true;
        }
        return QObject::eventFilter(watched, event);
    }
};
}

void keepGaugeStill(QProgressBar *gauge)
{
    new StillGauge(gauge);
}

QObject *keepAltChordsOut(QObject *owner)
{
    return new AltChordFilter(owner);
}
