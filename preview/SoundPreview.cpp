#include "preview/SoundPreview.h"

// What every system's preview shares; the backend, the constructor and destructor, startPlaying()
// and stop() are in the system's file.

std::optional<WaveFault> SoundPreview::setImage(const QByteArray &image)
{
    clear();
    WaveCheck check = makePlayable(image);
    if (!check.wave)
        return check.fault;
    m_sound = std::move(check.wave);
    return std::nullopt;
}

void SoundPreview::clear()
{
    stop();
    m_sound.reset();
}

void SoundPreview::play()
{
    stop();
    if (m_sound)
        startPlaying();
}
