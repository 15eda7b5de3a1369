#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QFileDialog;
class QTimer;

// What a message box showed.
struct Box
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// Answers every message box that opens while it lives and records what each one said. Answers are
// taken from the queue in order; once it is empty, boxes get the fallback. For a handler that opens
// several boxes in a row, and for proving that no box (or only one) opened.
class BoxRecorder : public QObject
{
    Q_OBJECT

public:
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

// Answers the next message box (not a file dialog) with button, recording it in seen if given;
// whileOpen, if given, runs first, while the box is up, to look at the window behind it. Call
// before the code that opens the box; a box that never comes fails the test.
void answerNextBox(QMessageBox::StandardButton button, std::shared_ptr<Box> seen = {},
                   std::function<void()> whileOpen = {});

// Hands the next file dialog to act once it has been up a moment (keys typed the instant it
// appears can be lost). A dialog that never comes fails the test.
void onNextFileDialog(std::function<void(QFileDialog *)> act);

// Types path into the next file dialog and presses Return; an empty path cancels the dialog.
void chooseInNextFileDialog(const QString &path);
