#include "shell/MediaPlayer.h"

#include "loading/RegularFile.h"
#include "preview/SoundPreview.h"

#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// A sound's preview holds at most this much of its file (its start): a minute and a half of 16-bit
// stereo at 44.1 kHz, for a device that keeps a second and a half, read and rebuilt on the window's
// thread within a few tens of milliseconds (bench_hostile_load).
constexpr qint64 MemoryLimit = 16 << 20;

const char *const CannotPlayText = QT_TRANSLATE_NOOP("MediaPlayer", "Impossible de lire ce fichier son.");

QByteArray readHead(ByteSource &file)
{
    QByteArray bytes(qsizetype(std::min(file.size(), MemoryLimit)), Qt::Uninitialized);
    qint64 got = 0;
    int error = 0;
    while (got < bytes.size()) {
        const qint64 n = file.read(bytes.data() + got, bytes.size() - got, error);
        if (n <= 0)
            break;
        got += n;
    }
    bytes.truncate(got); // what could be read; the preview judges it
    return bytes;
}
}

MediaPlayer::MediaPlayer(QWidget *parent)
    : QWidget(parent)
    , m_button(new QToolButton(this))
    , m_preview(new SoundPreview(this))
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
    connect(m_preview, &SoundPreview::failed, this, [this](PreviewFailure why) {
        if (!m_open)
            return;
        refuse(why == PreviewFailure::NoOutput ? tr("Impossible de lire ce fichier son : aucune sortie son "
                                                    "n'est disponible.")
                                               : tr(CannotPlayText));
    });
}

MediaPlayer::~MediaPlayer() = default;

void MediaPlayer::open()
{
    close();
    if (m_fileName.isEmpty())
        return;
    m_file = openRegularSource(m_fileName);
    if (!m_file)
        return;
    m_errorReported = false;
    setOpen(true);
    if (m_preview->setImage(readHead(*m_file)))
        refuse(tr(CannotPlayText));
}

void MediaPlayer::close()
{
    setOpen(false);
    m_preview->clear();
    m_file.reset();
}

void MediaPlayer::play()
{
    if (m_open)
        m_preview->play();
}

void MediaPlayer::setOpen(bool open)
{
    m_open = open;
    m_button->setEnabled(open);
}

void MediaPlayer::refuse(const QString &text)
{
    setOpen(false);
    m_preview->stop();
    if (m_errorReported)
        return;
    m_errorReported = true;
    emit error(text);
}
