/*
 * Renders a signal function into a sound file through libsndfile, one block of interleaved frames
 * at a time, and uses that to make the WAV half of a fixed pair of test sounds. A failure comes
 * back as an empty path, so callers look at the path before using the file.
 */
#include "tests/support/SoundFiles.h"

#include <QDir>
#include <QFile>

#include <vector>

QString writeSound(const QString &dir, const QString &name, const SoundShape &shape, const Signal &signal)
{
    SF_INFO info = {};
    info.samplerate = shape.rate;
    info.channels = shape.channels;
    info.format = shape.format;
    if (!sf_format_check(&info))
        return {};
    const QString path = QDir(dir).filePath(name);
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return {};
    // Float files keep what they are given, NaN included; the others are clipped.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    if (shape.mp3Kbps > 0) {
        int mode = SF_BITRATE_MODE_CONSTANT;
        // 0 is the highest bit rate and 1 the lowest: 320 gives 0, 128 gives 192 / 288 = 0.67, 32
        // gives 1.
        double level = (320.0 - shape.mp3Kbps) / (320 - 32); // how libsndfile maps it at MPEG-1 rates
        sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
        sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    }
    constexpr qint64 Block = 4096;
    std::vector<double> block(size_t(Block * shape.channels));
    for (qint64 done = 0; done < shape.frames;) {
        const qint64 n = std::min(Block, shape.frames - done);
        for (qint64 i = 0; i < n; ++i)
            for (int c = 0; c < shape.channels; ++c)
                block[size_t(i * shape.channels + c)] = signal(done + i, c);
        // The count is in frames, not single samples: 10000 frames go out as 4096, 4096 and 1808.
        if (sf_writef_double(file, block.data(), n) != n) {
            sf_close(file);
            return {};
        }
        done += n;
    }
    sf_close(file);
    return path;
}

std::vector<SameBytesCase> sameBytesCases(const QString &dir, const QString &dataDir)
{
    // A triangle and a square, stereo: integers, so the file is the same wherever it is made.
    const Signal integers = [](qint64 f, int c) {
        // tri climbs from 0 to 50 and falls back over 100 frames, so the first channel spans
        // -15000 to 15000; the second adds 4000 either way, and its peak of 19000 stays clear of
        // clipping.
        const qint64 tri = f % 100 < 50 ? f % 100 : 100 - f % 100;
        return (double(tri * 600 - 15000) + (c ? ((f / 37) % 2 ? 4000.0 : -4000.0) : 0.0)) / 32768;
    };
    return {{"WAV", writeSound(dir, QStringLiteral("same.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 44100}, integers),
             QByteArray("4f4c61b1d975b4b7e6c2c927aef483f189c0f374e417e08fca82fa9fea6642db")},
            {"MP3", dataDir + QStringLiteral("/bip-lame.mp3"),
             QByteArray("4ede4c941c75425f3890fd6f2248f1b7663ad77f382cda6984135549a0ab994b")}};
}
