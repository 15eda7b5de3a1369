/*
 * Timers do the work here, because a modal box blocks the code that opened it while its own event
 * loop still delivers timeouts. The recorder polls for as long as it lives, whereas whenTrue()
 * makes a timer that ends itself after one action or on timeout.
 */
#include "tests/support/BoxRecorder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <memory>

BoxRecorder::BoxRecorder(QList<QMessageBox::StandardButton> answers, QMessageBox::StandardButton fallback)
    : m_answers(std::move(answers))
    , m_fallback(fallback)
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(5);
    connect(m_timer, &QTimer::timeout, this, &BoxRecorder::poll);
    m_timer->start();
}

BoxRecorder::~BoxRecorder() = default;

QStringList BoxRecorder::texts() const
{
    QStringList list;
    for (const Box &box : m_boxes)
        list << box.text;
    return list;
}

void BoxRecorder::poll()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;
    // Recorded before the click, which can close the box and let the code that opened it go on.
    m_boxes.append({box->windowTitle(), box->text(), box->icon(), box->standardButtons()});
    // With answers {Yes, No} and fallback Ok, three boxes get Yes, No and Ok.
    const QMessageBox::StandardButton answer = m_answers.isEmpty() ? m_fallback : m_answers.takeFirst();
    if (QAbstractButton *button = box->button(answer))
        button->click();
    else
        box->close();
}

void whenTrue(std::function<bool()> condition, std::function<void()> action, int timeoutMs)
{
    auto *timer = new QTimer(qApp);
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    timer->setInterval(1);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        const bool ready = condition();
        // A condition that turns true on the first tick past the limit still counts, as it is
        // tested before the time.
        if (!ready && elapsed->elapsed() < timeoutMs)
            return;
        timer->stop();
        timer->deleteLater();
        if (ready)
            action();
    });
    timer->start();
}
