/*
 * Answers message boxes and file dialogs from the event loop while the code that opened them is
 * blocked. BoxRecorder polls with its own timer and handles box after box; the free functions each
 * arm whenTrue() for a single dialog. Both ways share the same helpers to find, record and answer
 * a message box.
 */
#include "tests/support/Modals.h"

#include "tests/support/Wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace {
QMessageBox *openBox()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    // A box that is active but not visible counts as none, so it is neither recorded nor answered.
    return box && box->isVisible() ? box : nullptr;
}

Box record(const QMessageBox *box)
{
    return {box->windowTitle(), box->text(), box->icon(), box->standardButtons()};
}

// A box without the wanted button is closed instead, so that its event loop ends and the test can
// go on to its checks.
void answer(QMessageBox *box, QMessageBox::StandardButton button)
{
    if (QAbstractButton *b = box->button(button))
        b->click();
    else
        box->close();
}
}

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
    QMessageBox *box = openBox();
    if (!box)
        return;
    m_boxes.append(record(box));
    // With answers {Yes} and fallback Ok, the first box gets Yes and each later one Ok.
    answer(box, m_answers.isEmpty() ? m_fallback : m_answers.takeFirst());
}

void answerNextBox(QMessageBox::StandardButton button, std::shared_ptr<Box> seen, std::function<void()> whileOpen)
{
    whenTrue("a message box", [] { return openBox() != nullptr; }, [button, seen, whileOpen] {
        QMessageBox *box = openBox();
        // Must leave the box open: the pointer taken above is still used to record and answer it.
        if (whileOpen)
            whileOpen();
        if (seen)
            *seen = record(box);
        answer(box, button);
    });
}

void onNextFileDialog(std::function<void(QFileDialog *)> act)
{
    const auto dialog = [] { return qobject_cast<QFileDialog *>(QApplication::activeModalWidget()); };
    whenTrue("a file dialog", [dialog] { return dialog() != nullptr; }, [dialog, act] {
        QPointer<QFileDialog> guard(dialog());
        // The guard turns null if the dialog is destroyed during the 50 ms, and act is then not
        // called.
        QTimer::singleShot(50, guard, [guard, act] {
            if (guard)
                act(guard);
        });
    });
}

void chooseInNextFileDialog(const QString &path)
{
    onNextFileDialog([path](QFileDialog *dialog) {
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (path.isEmpty() || !edit) {
            dialog->reject();
            return;
        }
        edit->setText(path);
        QTest::keyClick(edit, Qt::Key_Return);
    });
}
