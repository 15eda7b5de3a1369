#include "shell/MediaPlayer.h"

#include "loading/RegularFile.h"

#include <QByteArray>
#include <QDir>

#include <windows.h>
#include <mmsystem.h>

namespace {
// Larger sounds are played by name, the checked file held open meanwhile (shared for reading only,
// so nobody can change or replace it); smaller ones from memory.
constexpr qint64 MemoryLimit = 64 << 20;

bool looksLikeWave(const QByteArray &head)
{
    return head.size() >= 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WAVE";
}
}

struct MediaPlayer::Player
{
    std::unique_ptr<ByteSource> file; // the checked file, open until the control closes
    QByteArray sound;                 // what PlaySoundW reads while it plays, kept alive till stopped
    QString path;                     // set instead of sound for a large file

    void stop()
    {
        // Synchronous: once it returns, the buffer is no longer read.
        ::PlaySoundW(nullptr, nullptr, 0);
    }
    void release()
    {
        stop();
        sound.clear();
        path.clear();
        file.reset();
    }
};

MediaPlayer::MediaPlayer(QWidget *parent)
    : QWidget(parent)
{
    setUpButton();
}

MediaPlayer::~MediaPlayer()
{
    if (m_player)
        m_player->release();
}

void MediaPlayer::open()
{
    close();
    if (m_fileName.isEmpty())
        return;
    std::unique_ptr<ByteSource> file = openRegularSource(m_fileName);
    if (!file)
        return;
    if (!m_player)
        m_player = std::make_unique<Player>();
    m_errorReported = false;
    setOpen(true);

    // The whole sound, or only its header when it is played by name.
    const qint64 size = file->size();
    const bool inMemory = size <= MemoryLimit;
    QByteArray bytes(qsizetype(inMemory ? size : 12), Qt::Uninitialized);
    qint64 got = 0;
    int error = 0;
    while (got < bytes.size()) {
        const qint64 n = file->read(bytes.data() + got, bytes.size() - got, error);
        if (n <= 0)
            break;
        got += n;
    }
    m_player->file = std::move(file);
    // A file that cannot be read whole, or is no WAVE: the same box as a file the player refuses.
    if (got < bytes.size() || !looksLikeWave(bytes)) {
        refuse({});
        return;
    }
    if (inMemory)
        m_player->sound = bytes;
    else
        m_player->path = QDir::toNativeSeparators(m_fileName.absolute().shown());
}

void MediaPlayer::close()
{
    setOpen(false);
    if (m_player)
        m_player->release();
}

void MediaPlayer::play()
{
    if (!m_open || !m_player)
        return;
    const DWORD flags = SND_ASYNC | SND_NODEFAULT;
    const bool started = m_player->path.isEmpty()
        ? ::PlaySoundW(reinterpret_cast<LPCWSTR>(m_player->sound.constData()), nullptr, flags | SND_MEMORY)
        : ::PlaySoundW(reinterpret_cast<LPCWSTR>(m_player->path.utf16()), nullptr, flags | SND_FILENAME);
    // No sound device, or a WAVE the system cannot play: the same box as a file the player refuses.
    if (!started)
        refuse({});
}
