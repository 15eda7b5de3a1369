#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

// What a test saw of a message box it answered.
struct SeenBox
{
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// Polls every 10 ms for a modal widget and hands it to answer (once). Call before the code that
// opens the box; the answer runs inside that box's own event loop.
void whenModal(std::function<void(QWidget *)> answer, int timeoutMs = 5000);

// Answers the next message box with button and records it in seen (if given).
void answerNextBox(QMessageBox::StandardButton button, std::shared_ptr<SeenBox> seen = {});

// Types path into the next file dialog and presses Return; an empty path cancels the dialog.
void chooseInNextFileDialog(const QString &path);
