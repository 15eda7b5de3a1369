/*
 * Lets a test answer a modal dialog that blocks it, by arming a timer beforehand that fires in the
 * dialog's own event loop. The message box and file dialog helpers both pass their reaction to
 * whenModal(), which takes whichever modal widget comes first, so each reaction checks the type
 * itself.
 */
#include "tests/support/ModalHelpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

void whenModal(std::function<void(QWidget *)> answer, int timeoutMs)
{
    auto *poll = new QTimer(qApp);
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, elapsed, timeoutMs, answer] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal) {
            // Stopped before the answer runs: an answer that spins an event loop would otherwise
            // be called again by the next tick.
            poll->stop();
            poll->deleteLater();
            answer(modal);
        } else if (elapsed->elapsed() > timeoutMs) {
            // Giving up is silent: the answer never runs, and a caller of answerNextBox() can tell
            // only by shown still being false.
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start();
}

void answerNextBox(QMessageBox::StandardButton button, std::shared_ptr<SeenBox> seen)
{
    whenModal([button, seen](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box) {
            // Not the box we expected: close it so the test fails on its checks rather than hangs.
            modal->close();
            return;
        }
        if (seen) {
            seen->shown = true;
            seen->title = box->windowTitle();
            seen->text = box->text();
            seen->icon = box->icon();
            seen->buttons = box->standardButtons();
        }
        if (QAbstractButton *b = box->button(button))
            b->click();
        else
            box->close();
    });
}

void chooseInNextFileDialog(const QString &path)
{
    whenModal([path](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        // Keys typed at once after the dialog appears can be lost.
        QPointer<QFileDialog> guard(dialog);
        // With the dialog as context object, the shot is dropped if the dialog is destroyed within
        // the 50 ms.
        QTimer::singleShot(50, dialog, [guard, path] {
            if (!guard)
                return;
            // This is the name of the input in Qt's own dialog widget; where it is not found, the
            // dialog is cancelled so that the test does not hang in it.
            auto *edit = guard->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (!edit) {
                guard->reject();
                return;
            }
            edit->setText(path);
            QTest::keyClick(edit, Qt::Key_Return);
        });
    });
}
