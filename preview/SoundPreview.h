#pragma once

#include "preview/WaveImage.h"

#include <QObject>

#include <memory>
#include <optional>

// Why a sound that was taken could not be played.
enum class PreviewFailure {
    NoOutput,     // the system has no sound output that answers
    PlayerFailed, // the player itself could not be started, or ended without playing
};

// Plays one WAVE image through the system's sound output, from memory. The image is checked and
// rebuilt when it is taken, before anything of the system's sound sees it; nothing of the system's
// sound is touched before play(). One backend per system, behind Backend and startPlaying():
// SoundPreview_unix.cpp, a player program of its own, so that the sound system can neither stop nor
// crash the caller; SoundPreview_win.cpp, PlaySoundW. Lives on the thread that uses it.
class SoundPreview : public QObject
{
    Q_OBJECT

public:
    explicit SoundPreview(QObject *parent = nullptr);
    ~SoundPreview() override;

    // Takes the sound to play next, stopping what plays. When the preview cannot play the image,
    // says why and holds nothing.
    std::optional<WaveFault> setImage(const QByteArray &image);
    // Stops and lets the sound go.
    void clear();
    bool hasSound() const { return bool(m_sound); }
    const std::optional<PlayableWave> &sound() const { return m_sound; }

    // Plays the sound held from its start, stopping an earlier play; nothing without a sound. The
    // outcome comes later, from the event loop: started() once the output takes the samples, or
    // failed().
    void play();
    void stop();

signals:
    void started();
    void failed(PreviewFailure why);

private:
    struct Backend;

    // The system's side of play(): the sound is there, nothing plays.
    void startPlaying();

    std::unique_ptr<Backend> m_backend;
    std::optional<PlayableWave> m_sound;
};
