#include "shell/MediaPlayer.h"

#include "loading/RegularFile.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <unistd.h>

MediaPlayer::MediaPlayer(QWidget *parent)
    : QWidget(parent)
    , m_button(new QToolButton(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button);
    m_button->setObjectName(QStringLiteral("PlayButton"));
    m_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_button->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    m_button->setText(tr("Lecture"));
    m_button->setToolTip(tr("Écouter le son"));
    m_button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_button->setEnabled(false);
    connect(m_button, &QToolButton::clicked, this, &MediaPlayer::play);
}

MediaPlayer::~MediaPlayer()
{
    if (m_player)
        m_player->stop();
    releaseFile();
}

void MediaPlayer::ensurePlayer()
{
    if (m_player)
        return;
    m_player = new QMediaPlayer(this);
    m_output = new QAudioOutput(this);
    m_player->setAudioOutput(m_output);
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error err, const QString &text) {
        if (err == QMediaPlayer::NoError || !m_open)
            return;
        setOpen(false);
        // GStreamer often follows the real reason with "Internal data stream error.": one box a file.
        if (m_errorReported)
            return;
        m_errorReported = true;
        emit error(text.isEmpty() ? tr("Impossible de lire ce fichier son.") : text);
    });
}

void MediaPlayer::setOpen(bool open)
{
    m_open = open;
    m_button->setEnabled(open);
}

void MediaPlayer::open()
{
    close();
    if (m_fileName.isEmpty())
        return;
    // The player would open the name itself, on this thread: a FIFO put there since the load would
    // block it. It gets the very regular file checked here instead.
    m_fd = openRegularFile(m_fileName);
    if (m_fd < 0)
        return;
    const QString procPath = QStringLiteral("/proc/self/fd/%1").arg(m_fd);
    const QString source = QFileInfo::exists(procPath) ? procPath : m_fileName.shown();
    ensurePlayer();
    m_errorReported = false;
    setOpen(true);
    m_player->setSource(QUrl::fromLocalFile(source));
}

void MediaPlayer::releaseFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void MediaPlayer::close()
{
    setOpen(false);
    if (m_player) {
        m_player->stop();
        m_player->setSource(QUrl());
    }
    releaseFile();
}

void MediaPlayer::play()
{
    if (!m_open || !m_player)
        return;
    m_player->setPosition(0);
    m_player->play();
}
