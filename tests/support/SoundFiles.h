#pragma once

#include <QByteArray>
#include <QString>

#include <sndfile.h>

#include <cmath>
#include <functional>
#include <vector>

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

// The sounds both builds must make the same device file from, with that file's SHA-256 as the
// Linux build writes it (at 8 kHz from the first sound, normalised): a stereo WAV of integers only,
// written in dir, and the stored MP3 in dataDir. An empty path where this libsndfile cannot write.
struct SameBytesCase
{
    const char *name;
    QString path;
    QByteArray sha256;
};
std::vector<SameBytesCase> sameBytesCases(const QString &dir, const QString &dataDir);
