/*
 * Builds the Play button and keeps its enabled state in step with m_open, whether a file opens,
 * closes or is refused.
 */
#include "shell/MediaPlayer.h"

#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

// The control itself; the player behind it, the constructor and open(), close(), play() are in the
// system's layer.

void MediaPlayer::setUpButton()
{
    m_button = new QToolButton(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button);
    m_button->setObjectName(QStringLiteral("PlayButton"));
    m_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_button->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    m_button->setText(tr("Lecture"));
    m_button->setToolTip(tr("Écouter le son"));
    m_button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Greyed until setOpen(true), as nothing is open yet.
    m_button->setEnabled(false);
    connect(m_button, &QToolButton::clicked, this, &MediaPlayer::play);
}

void MediaPlayer::setOpen(bool open)
{
    m_open = open;
    m_button->setEnabled(open);
}

void MediaPlayer::refuse(const QString &text)
{
    // Closed before the flag is tested, so a repeated failure still greys the button. open()
    // clears the flag for each file it opens, which allows one message per opening.
    setOpen(false);
    if (m_errorReported)
        return;
    m_errorReported = true;
    emit error(text.isEmpty() ? tr("Impossible de lire ce fichier son.") : text);
}
