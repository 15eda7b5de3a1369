#pragma once

#include "sound/PcmWave.h"

#include <QByteArray>

#include <optional>

// What keeps a WAVE image from being previewed.
enum class WaveFault {
    NotWave,   // no RIFF/WAVE header
    NoFormat,  // no "fmt " chunk
    NotPcm,    // a format tag other than integer PCM or float (compressed, µ-law, unknown...)
    BadFormat, // a format chunk whose fields do not describe samples (no channels, a frame size that
               // does not match them, a rate no output takes)
    NoData,    // no "data" chunk
};

// A WAVE image any player takes: a 44-byte header of plain PCM, 8-bit unsigned or 16-bit signed, one
// or two channels, whose sizes are those of the samples that follow it (and of RIFF's pad byte after
// an odd number of them).
struct PlayableWave
{
    static constexpr int HeaderSize = PcmWaveHeaderSize;

    QByteArray image;
    qint64 dataSize = 0; // bytes of samples
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0; // 8 or 16

    QByteArray samples() const { return image.mid(HeaderSize, dataSize); }
};

struct WaveCheck
{
    std::optional<PlayableWave> wave;
    WaveFault fault = WaveFault::NotWave; // when there is no wave
};

// Walks the chunks of a WAVE image and rebuilds it as a PlayableWave: the samples present in the
// data chunk (a length that runs past the end counts as far as the bytes go, whole frames only),
// 24- and 32-bit integers and floats brought to 16 bits, more than two channels mixed to one.
// Nothing of the image's own sizes is trusted further than its bytes go.
WaveCheck makePlayable(const QByteArray &image);
