#include "shell/MediaPlayer.h"

#include "loading/RegularFile_unix.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>

#include <unistd.h>

struct MediaPlayer::Player
{
    QMediaPlayer *player = nullptr; // children of the control
    QAudioOutput *output = nullptr;
    int fd = -1; // the checked file, which the player reads through /proc/self/fd

    void releaseFile()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

MediaPlayer::MediaPlayer(QWidget *parent)
    : QWidget(parent)
{
    setUpButton();
}

MediaPlayer::~MediaPlayer()
{
    if (m_player) {
        m_player->player->stop();
        m_player->releaseFile();
    }
}

void MediaPlayer::open()
{
    close();
    if (m_fileName.isEmpty())
        return;
    // The player would open the name itself, on this thread: a FIFO put there since the load would
    // block it. It gets the very regular file checked here instead.
    const int fd = openRegularFile(m_fileName);
    if (fd < 0)
        return;
    if (!m_player) {
        m_player = std::make_unique<Player>();
        m_player->player = new QMediaPlayer(this);
        m_player->output = new QAudioOutput(this);
        m_player->player->setAudioOutput(m_player->output);
        connect(m_player->player, &QMediaPlayer::errorOccurred, this,
                [this](QMediaPlayer::Error err, const QString &text) {
                    // GStreamer often follows the real reason with "Internal data stream error.":
                    // refuse() says it once a file.
                    if (err != QMediaPlayer::NoError && m_open)
                        refuse(text);
                });
    }
    m_player->fd = fd;
    const QString procPath = QStringLiteral("/proc/self/fd/%1").arg(fd);
    const QString source = QFileInfo::exists(procPath) ? procPath : m_fileName.shown();
    m_errorReported = false;
    setOpen(true);
    m_player->player->setSource(QUrl::fromLocalFile(source));
}

void MediaPlayer::close()
{
    setOpen(false);
    if (m_player) {
        m_player->player->stop();
        m_player->player->setSource(QUrl());
        m_player->releaseFile();
    }
}

void MediaPlayer::play()
{
    if (!m_open || !m_player)
        return;
    m_player->player->setPosition(0);
    m_player->player->play();
}
