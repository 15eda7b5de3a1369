#include "tests/support/SoundFiles.h"

#include <QDir>
#include <QFile>

#include <vector>

QString writeSound(const QString &dir, const QString &name, const SoundSpec &spec, const Signal &signal)
{
    SF_INFO info = {};
    info.samplerate = spec.rate;
    info.channels = spec.channels;
    info.format = spec.format;
    if (!sf_format_check(&info))
        return {};
    const QString path = QDir(dir).filePath(name);
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return {};
    // Float files keep what they are given, NaN included; the others are clipped.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    if (spec.mp3Kbps > 0) {
        int mode = SF_BITRATE_MODE_CONSTANT;
        double level = (320.0 - spec.mp3Kbps) / (320 - 32); // how libsndfile maps it at MPEG-1 rates
        sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
        sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    }
    constexpr qint64 Block = 4096;
    std::vector<double> block(size_t(Block * spec.channels));
    for (qint64 done = 0; done < spec.frames;) {
        const qint64 n = std::min(Block, spec.frames - done);
        for (qint64 i = 0; i < n; ++i)
            for (int c = 0; c < spec.channels; ++c)
                block[size_t(i * spec.channels + c)] = signal(done + i, c);
        if (sf_writef_double(file, block.data(), n) != n) {
            sf_close(file);
            return {};
        }
        done += n;
    }
    sf_close(file);
    return path;
}
