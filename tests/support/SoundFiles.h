#pragma once

#include <QString>

#include <sndfile.h>

#include <cmath>
#include <functional>

// Sound files written through libsndfile, in any format it writes (format: SF_FORMAT_WAV |
// SF_FORMAT_PCM_16 and so on), from a signal: the sample at a frame and channel, in [-1, 1].
using Signal = std::function<double(qint64 frame, int channel)>;

struct SoundShape
{
    int format;
    int rate;
    int channels;
    qint64 frames;
    int mp3Kbps = 0; // an MP3 at this constant bit rate (32..320), else libsndfile's variable one
};

// The path written in dir; an empty string where this libsndfile cannot write that format.
QString writeSound(const QString &dir, const QString &name, const SoundShape &shape, const Signal &signal);

inline Signal sine(double hz, double amplitude, int rate)
{
    return [=](qint64 frame, int) { return amplitude * std::sin(2 * M_PI * hz * double(frame) / rate); };
}
