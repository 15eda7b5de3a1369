/*
 * Small event filters that change how a widget or window behaves, each behind a free function so
 * callers need not know the classes. Every filter is a child of the object passed in, so it is
 * destroyed with it and callers keep no pointer. Two of them answer true to swallow an event; the
 * third only watches for the window's first exposure, starts the stored action, then removes
 * itself.
 */
#include "shell/FormParts.h"

#include <QEvent>
#include <QKeyEvent>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <utility>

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
            // Alt+E carries the text "e" and is swallowed; Alt+Left has no text and passes.
            if (modifiers.testFlag(Qt::AltModifier) && !modifiers.testFlag(Qt::ControlModifier)
                && !key->text().isEmpty() && key->text().at(0).isPrint())
                return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

class OnScreen : public QObject
{
public:
    OnScreen(QWidget *window, std::function<void()> action)
        : QObject(window)
        , m_action(std::move(action))
    {
        window->windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = qobject_cast<QWindow *>(watched);
        if (event->type() == QEvent::Expose && window && window->isExposed()) {
            window->removeEventFilter(this);
            // The timer belongs to the window, not to this filter, which is about to go: the
            // action still runs, unless the window is destroyed first.
            QTimer::singleShot(0, parent(), std::exchange(m_action, {}));
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_action;
};
}

void whenOnScreen(QWidget *window, std::function<void()> action)
{
    // A window with no handle yet has nothing to watch, so its action simply waits for the next
    // turn of the event loop.
    if (window->windowHandle() && !window->windowHandle()->isExposed())
        new OnScreen(window, std::move(action));
    else
        QTimer::singleShot(0, window, std::move(action));
}

void keepGaugeStill(QProgressBar *gauge)
{
    new StillGauge(gauge);
}

QObject *keepAltChordsOut(QObject *owner)
{
    return new AltChordFilter(owner);
}
