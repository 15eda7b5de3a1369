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
        if (sf_writef_double(file, block.data(), n) != n) {
            sf_close(file);
            return {};
        }
        done += n;
    }
    sf_close(file);
    return path;
}
