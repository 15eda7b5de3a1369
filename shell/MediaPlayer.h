#pragma once

#include "loading/FileName.h"

#include <QString>
#include <QWidget>

class QAudioOutput;
class QMediaPlayer;
class QToolButton;

// The preview control: a single Play button that plays the file opened in it, greyed while no file
// is open. The player behind it is created at the first open, so a session without sound never
// starts one.
class MediaPlayer : public QWidget
{
    Q_OBJECT

public:
    explicit MediaPlayer(QWidget *parent = nullptr);
    ~MediaPlayer() override;

    void setFileName(const FileName &name) { m_fileName = name; }
    QString fileName() const { return m_fileName.shown(); }

    // Opens fileName, a regular file only (anything else leaves the control closed, silently: the
    // loader has said why); a file the player refuses is reported once through error().
    void open();
    // Stops any preview and releases the file.
    void close();
    void play();
    bool isOpen() const { return m_open; }

signals:
    void error(const QString &text);

private:
    void ensurePlayer();
    void setOpen(bool open);
    void releaseFile();

    QToolButton *m_button;
    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_output = nullptr;
    FileName m_fileName;
    int m_fd = -1; // the checked file, which the player reads through /proc/self/fd
    bool m_open = false;
    bool m_errorReported = false;
};
