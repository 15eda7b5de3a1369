// libFuzzer target: any bytes, rebuilt for the preview, give either a fault or a plain PCM image
// whose header matches its samples (and RIFF's pad byte) and which reads back as itself.
#include "preview/WaveImage.h"

#include <QtEndian>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
[[noreturn]] void fail(const char *why)
{
    std::fprintf(stderr, "invariant broken: %s\n", why);
    std::abort();
}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const WaveCheck check = makePlayable(bytes);
    if (!check.wave)
        return 0;
    const PlayableWave &wave = *check.wave;
    if (wave.bitsPerSample != 8 && wave.bitsPerSample != 16)
        fail("bits per sample");
    if (wave.channels != 1 && wave.channels != 2)
        fail("channels");
    const char *h = wave.image.constData();
    const qint64 samples = wave.dataSize;
    const qint64 pad = samples & 1;
    if (samples < 0 || wave.image.size() != PlayableWave::HeaderSize + samples + pad
        || qFromLittleEndian<quint32>(h + 40) != quint64(samples)
        || qFromLittleEndian<quint32>(h + 4) != quint64(samples + pad + 36)
        || samples % (wave.channels * wave.bitsPerSample / 8) != 0 || (pad && h[wave.image.size() - 1] != 0))
        fail("header sizes");
    // Never more samples than the input held bytes.
    if (samples > qint64(size))
        fail("more samples than input");
    const WaveCheck again = makePlayable(wave.image);
    if (!again.wave || again.wave->image != wave.image)
        fail("does not read back as itself");
    return 0;
}
