#pragma once

#include "loading/FileName.h"

#include <QString>
#include <QWidget>

#include <memory>

class QToolButton;

// The preview control: a single Play button that plays the file opened in it, greyed while no file
// is open. The system's player behind it (a layer per system) is made at the first open, so a
// session without sound never starts one.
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
    struct Player;

    void setUpButton();
    void setOpen(bool open);
    // Closes the control and, the first time for this file, says why.
    void refuse(const QString &text);

    QToolButton *m_button = nullptr;
    std::unique_ptr<Player> m_player;
    FileName m_fileName;
    bool m_open = false;
    bool m_errorReported = false;
};
