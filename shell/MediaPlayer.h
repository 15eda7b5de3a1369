#pragma once

#include "loading/ByteSource.h"
#include "loading/FileName.h"

#include <QString>
#include <QWidget>

#include <memory>

class QToolButton;
class SoundPreview;

// The preview control: a single Play button that plays the file opened in it, greyed while no file
// is open. Opening reads the checked file into the preview, which checks it; nothing of the system's
// sound is touched before Play.
class MediaPlayer : public QWidget
{
    Q_OBJECT

public:
    explicit MediaPlayer(QWidget *parent = nullptr);
    ~MediaPlayer() override;

    void setFileName(const FileName &name) { m_fileName = name; }
    QString fileName() const { return m_fileName.shown(); }

    // Opens fileName, a regular file only (anything else leaves the control closed, silently: the
    // loader has said why); a file the preview cannot play is reported through error(). The file
    // stays open while the control holds it.
    void open();
    // Stops any preview and releases the file.
    void close();
    void play();
    bool isOpen() const { return m_open; }

signals:
    // Once per file at most: a file the preview cannot play at open, a system that cannot play it
    // at Play.
    void error(const QString &text);

private:
    void setOpen(bool open);
    // Closes the control and, the first time for this file, says why.
    void refuse(const QString &text);

    QToolButton *m_button = nullptr;
    SoundPreview *m_preview = nullptr;
    std::unique_ptr<ByteSource> m_file;
    FileName m_fileName;
    bool m_open = false;
    bool m_errorReported = false;
};
