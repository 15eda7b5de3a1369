#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>

#include <functional>

class QTimer;

// Answers every message box that opens while it lives and records what each one said. Answers are
// taken from the queue in order; once it is empty, boxes get the default answer. Useful where a
// handler opens several boxes in a row, or where a test must prove that no (or only one) box opened.
class BoxRecorder : public QObject
{
    Q_OBJECT

public:
    struct Box
    {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
    };

    explicit BoxRecorder(QList<QMessageBox::StandardButton> answers = {},
                         QMessageBox::StandardButton fallback = QMessageBox::Ok);
    ~BoxRecorder() override;

    const QList<Box> &boxes() const { return m_boxes; }
    QStringList texts() const;

private:
    void poll();

    QList<QMessageBox::StandardButton> m_answers;
    QMessageBox::StandardButton m_fallback;
    QList<Box> m_boxes;
    QTimer *m_timer;
};

// Runs action once, from the event loop, as soon as condition holds (checked every millisecond).
// For acting in the middle of a handler that runs its own wait, such as a transfer.
void whenTrue(std::function<bool()> condition, std::function<void()> action, int timeoutMs = 10000);
