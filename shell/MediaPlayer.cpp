#include "MediaPlayer.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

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
    ensurePlayer();
    m_errorReported = false;
    setOpen(true);
    m_player->setSource(QUrl::fromLocalFile(m_fileName));
}

void MediaPlayer::close()
{
    setOpen(false);
    if (!m_player)
        return;
    m_player->stop();
    m_player->setSource(QUrl());
}

void MediaPlayer::play()
{
    if (!m_open || !m_player)
        return;
    m_player->setPosition(0);
    m_player->play();
}
