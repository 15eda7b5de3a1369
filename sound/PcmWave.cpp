/*
 * Builds the wave in memory: numbers go in little-endian at fixed offsets, then pcmWave appends
 * the samples to that header.
 */
#include "sound/PcmWave.h"

#include <QtEndian>

#include <cstring>

QByteArray pcmWaveHeader(int channels, quint32 rate, int bits, quint32 dataSize)
{
    QByteArray h(PcmWaveHeaderSize, '\0');
    char *p = h.data();
    const int blockAlign = channels * bits / 8;
    std::memcpy(p, "RIFF", 4);
    // Counts what follows the first 8 bytes: 5 data bytes give 36 + 5 + 1 = 42, in a 50-byte file.
    qToLittleEndian<quint32>(36 + dataSize + (dataSize & 1), p + 4);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, p + 16);
    qToLittleEndian<quint16>(1, p + 20); // integer PCM
    qToLittleEndian<quint16>(quint16(channels), p + 22);
    qToLittleEndian<quint32>(rate, p + 24);
    qToLittleEndian<quint32>(rate * quint32(blockAlign), p + 28);
    qToLittleEndian<quint16>(quint16(blockAlign), p + 32);
    qToLittleEndian<quint16>(quint16(bits), p + 34);
    std::memcpy(p + 36, "data", 4);
    qToLittleEndian<quint32>(dataSize, p + 40);
    return h;
}

QByteArray pcmWave(const QByteArray &data, int channels, quint32 rate, int bits)
{
    const quint32 size = quint32(data.size());
    QByteArray wave = pcmWaveHeader(channels, rate, bits, size);
    // Room for the possible pad byte too, so that neither append has to reallocate.
    wave.reserve(PcmWaveHeaderSize + data.size() + 1);
    wave.append(data);
    if (size & 1)
        wave.append('\0');
    return wave;
}
