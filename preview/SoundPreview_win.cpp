#include "preview/SoundPreview.h"

#include <QTimer>

#include <windows.h>
#include <mmsystem.h>

// PlaySoundW plays the rebuilt image from memory: its sizes are those of the bytes held, so the
// system reads nothing beyond them (from memory it is given no length of its own).
struct SoundPreview::Backend
{
    bool playing = false;
};

SoundPreview::SoundPreview(QObject *parent)
    : QObject(parent)
    , m_backend(std::make_unique<Backend>())
{
}

SoundPreview::~SoundPreview()
{
    stop();
}

void SoundPreview::startPlaying()
{
    // Played asynchronously, a sound says TRUE whether or not a device takes it: without any, the
    // play is never started (and Wine's stop would wait on its attempts).
    if (::waveOutGetNumDevs() > 0) {
        const DWORD flags = SND_MEMORY | SND_ASYNC | SND_NODEFAULT;
        m_backend->playing = ::PlaySoundW(reinterpret_cast<LPCWSTR>(m_sound->image.constData()), nullptr, flags);
    }
    // From the event loop, as on every system.
    const bool playing = m_backend->playing;
    QTimer::singleShot(0, this, [this, playing] {
        if (playing)
            emit started();
        else
            emit failed(PreviewFailure::NoOutput);
    });
}

void SoundPreview::stop()
{
    // Synchronous: once it returns, the image is no longer read.
    if (std::exchange(m_backend->playing, false))
        ::PlaySoundW(nullptr, nullptr, 0);
}
