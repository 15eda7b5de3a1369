#include "sound/WaveLoader.h"

#include "loading/ByteFile.h"

#include <cstdint>

namespace {

constexpr quint32 RateWarningAbove = 25000;

// Little-endian fields, read byte by byte like everything else.
quint32 read16(ByteFile &in)
{
    const quint32 lo = in.read();
    return lo | quint32(in.read()) << 8;
}

quint32 read32(ByteFile &in)
{
    const quint32 lo = read16(in);
    return lo | read16(in) << 16;
}

// Slides over the file until the last four bytes seen are tag, the first candidate being current.
// False when the file ends first, including right after the tag.
bool findTag(ByteFile &in, std::uint8_t current, const char (&tag)[5])
{
    std::uint32_t window = current;
    int seen = 1;
    const std::uint32_t wanted = std::uint32_t(std::uint8_t(tag[0])) << 24 | std::uint32_t(std::uint8_t(tag[1])) << 16
                                 | std::uint32_t(std::uint8_t(tag[2])) << 8 | std::uint8_t(tag[3]);
    while (seen < 4 || window != wanted) {
        if (in.eof())
            return false;
        window = window << 8 | in.read();
        ++seen;
    }
    return !in.eof();
}

} // namespace

WaveLoad loadWave(const FileName &name, const FileAccess &access)
{
    WaveLoad load;
    Effects &out = load.effects;
    ByteFile in(access);
    in.open(name);
    try {
        if (!findTag(in, 0, "fmt "))
            return load;

        in.skip(6); // chunk length, format tag
        if (read16(in) != 1) {
            out.push_back(infoBox(QStringLiteral("Le fichier doit être en mono !")));
            load.notMono = true;
            return load;
        }
        // In the system's own spelling: "C:\Sons\bip.wav" on Windows.
        out.push_back(memoLine(name.absolute().displayed()));

        const quint32 rate = read32(in);
        if (rate > RateWarningAbove)
            out.push_back(infoBox(QStringLiteral("La sampling rate ne devrait pas dépasser 22500hz!")));
        in.skip(4); // byte rate
        const std::uint8_t blockAlign = in.read(); // its low byte is all that tells 8 from 16 bits
        out.push_back(memoLine((blockAlign == 1 ? QStringLiteral("Mode mono 8 bits - ") : QStringLiteral("Mode mono 16 bits - "))
                               + QString::number(rate) + QStringLiteral("hz")));
        const bool twoBytes = blockAlign > 1;

        if (!findTag(in, blockAlign, "data"))
            return load;

        const quint32 declared = read32(in);
        // A plausible length keeps trailing chunks (LIST, id3 ...) out of the sound; anything else
        // (streamed files with 0 or 0xFFFFFFFF, truncated files) reads to the end of the file.
        const bool bounded = declared >= 2 && qint64(declared) <= in.left();
        qint64 chunkLeft = qint64(declared) - 2;
        in.skip(2); // the first sample's bytes (or its only byte) are not kept

        CapturedSound sound;
        int k = 0;
        while (!in.eof()) {
            if (bounded && chunkLeft < (twoBytes ? 2 : 1))
                break;
            std::uint8_t byte = in.read();
            if (twoBytes)
                byte = in.read(); // the high byte of a 16-bit sample
            chunkLeft -= twoBytes ? 2 : 1;
            ++k;
            sound.buffer[std::size_t(k)] = byte;
            if (k > SoundMemorySamples)
                break;
        }
        sound.count = k;

        if (k <= SoundMemorySamples)
            out.push_back(memoLine(QStringLiteral("Son wave = ") + QString::number(percentOfSoundMemory(k))
                                   + QStringLiteral("% memoire.")));
        else
            out.push_back(memoLine(QStringLiteral("Son wave tronqué à 11ko !")));
        load.sound = sound;
    } catch (const ByteFile::IoError &e) {
        out.push_back(errorBox(QString::fromLatin1(e.what())));
    }
    return load;
}
