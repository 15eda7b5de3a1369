/*
 * Turns a WAVE image held in memory into a new one with a plain PCM header. makePlayable() walks
 * the chunks for a format and a data chunk, and readFormat() vets the format before its fields
 * enter any arithmetic. The samples are then copied in one block where their layout already fits,
 * or converted one by one through sampleAt(). Until the copy is done, the data pointer reaches
 * into the caller's bytes.
 */
#include "preview/WaveImage.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {
enum class Encoding { Integer, Float };

// The sub-format of WAVE_FORMAT_EXTENSIBLE: a format tag followed by this fixed tail.
const char ExtensibleTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, char(0x80), 0x00, 0x00, char(0xAA), 0x00, 0x38,
                                 char(0x9B), 0x71};

constexpr quint16 TagPcm = 1;
constexpr quint16 TagFloat = 3;
constexpr quint16 TagExtensible = 0xFFFE;
// What PulseAudio takes (PA_RATE_MAX); beyond it an output would refuse the sound, not the file.
constexpr quint32 HighestRate = 384000;

quint16 u16(const char *p) { return qFromLittleEndian<quint16>(p); }
quint32 u32(const char *p) { return qFromLittleEndian<quint32>(p); }

struct Format
{
    Encoding encoding = Encoding::Integer;
    int channels = 0;
    quint32 rate = 0;
    int bytesPerSample = 0;
};

std::optional<WaveFault> readFormat(const char *p, qint64 size, Format &format)
{
    if (size < 16)
        return WaveFault::BadFormat;
    quint16 tag = u16(p);
    if (tag == TagExtensible) {
        // The extension adds a 2-byte size and 22 bytes to the basic 16, hence 40. Its last 16
        // bytes are the sub-format: the real tag at offset 24, then the fixed tail at 26.
        if (size < 40 || u16(p + 16) < 22 || QByteArray(p + 26, 14) != QByteArray(ExtensibleTail, 14))
            return WaveFault::NotPcm;
        tag = u16(p + 24);
    }
    if (tag != TagPcm && tag != TagFloat)
        return WaveFault::NotPcm;
    format.encoding = tag == TagFloat ? Encoding::Float : Encoding::Integer;
    format.channels = u16(p + 2);
    format.rate = u32(p + 4);
    const int blockAlign = u16(p + 12);
    const int bits = u16(p + 14);
    // Rounded up to whole bytes: 12 bits take 2, 20 bits take 3.
    format.bytesPerSample = (bits + 7) / 8;
    const bool sizeKnown = format.encoding == Encoding::Float
        ? (format.bytesPerSample == 4 || format.bytesPerSample == 8)
        : (format.bytesPerSample >= 1 && format.bytesPerSample <= 4);
    // Past this test a frame is at least one byte, so makePlayable() can divide by the frame size,
    // and the rate fits an int.
    if (!sizeKnown || format.channels == 0 || blockAlign != format.channels * format.bytesPerSample
        || format.rate == 0 || format.rate > HighestRate)
        return WaveFault::BadFormat;
    return std::nullopt;
}

// One sample as a value in [-1, 1] for floats, or as a signed 16-bit value for integers (the high
// bytes), 8-bit samples staying unsigned.
int sampleAt(const char *p, const Format &format)
{
    if (format.encoding == Encoding::Float) {
        const double v = format.bytesPerSample == 4 ? double(qFromLittleEndian<float>(p)) : qFromLittleEndian<double>(p);
        // Must come before the clamp, which lets NaN through to a conversion to int that is
        // undefined.
        if (!(v == v)) // NaN
            return 0;
        const double scaled = std::clamp(v, -1.0, 1.0) * 32767.0;
        return int(scaled + (scaled < 0 ? -0.5 : 0.5)); // to the nearest, halves away from zero
    }
    switch (format.bytesPerSample) {
    case 1:
        return quint8(p[0]);
    case 2:
        return qint16(u16(p));
    default:
        // The bytes are little-endian, so the last two are the high ones: 1 and 2 of a 24-bit
        // sample, 2 and 3 of a 32-bit one. The rest is dropped without rounding.
        return qint16(u16(p + format.bytesPerSample - 2));
    }
}
}

WaveCheck makePlayable(const QByteArray &image)
{
    const char *const bytes = image.constData();
    const qint64 size = image.size();
    if (size < 12 || memcmp(bytes, "RIFF", 4) != 0 || memcmp(bytes + 8, "WAVE", 4) != 0)
        return {std::nullopt, WaveFault::NotWave};

    std::optional<Format> format;
    const char *data = nullptr;
    qint64 dataSize = 0;
    // Either chunk may come first, and the first of each kind wins. Offsets are 64-bit, so adding
    // a 32-bit length cannot wrap.
    for (qint64 at = 12; at + 8 <= size && !(format && data);) {
        const qint64 length = u32(bytes + at + 4);
        const qint64 body = at + 8;
        const qint64 present = std::min(length, size - body);
        if (!format && memcmp(bytes + at, "fmt ", 4) == 0) {
            Format f;
            if (const std::optional<WaveFault> fault = readFormat(bytes + body, present, f))
                return {std::nullopt, *fault};
            format = f;
        } else if (!data && memcmp(bytes + at, "data", 4) == 0) {
            data = bytes + body;
            dataSize = present;
        }
        // Chunks start on even offsets: one at 12 with a length of 5 has its body at 20 and the
        // next chunk at 26. The stated length is used here, so a chunk that overruns the image
        // ends the walk.
        at = body + length + (length & 1);
    }
    if (!format)
        return {std::nullopt, WaveFault::NoFormat};
    if (!data)
        return {std::nullopt, WaveFault::NoData};

    const int frameSize = format->channels * format->bytesPerSample;
    // A partial last frame is dropped: 10 bytes in frames of 4 give 2 frames.
    const qint64 frames = dataSize / frameSize;
    const int bits = format->encoding == Encoding::Integer && format->bytesPerSample == 1 ? 8 : 16;
    const int channels = format->channels <= 2 ? format->channels : 1;
    const qint64 outSize = frames * channels * (bits / 8);

    PlayableWave wave;
    wave.channels = channels;
    wave.sampleRate = int(format->rate);
    wave.bitsPerSample = bits;
    wave.dataSize = outSize;
    wave.image = pcmWaveHeader(channels, format->rate, bits, quint32(outSize));
    wave.image.resize(PlayableWave::HeaderSize + outSize + (outSize & 1));
    // Only 8-bit mono with an odd number of frames gets here; the pad is left out of dataSize.
    if (outSize & 1)
        wave.image.back() = '\0'; // RIFF's pad byte
    char *out = wave.image.data() + PlayableWave::HeaderSize;
    // Input and output samples have the same width here, so outSize is frames * frameSize and
    // never exceeds the bytes present.
    if (format->encoding == Encoding::Integer && format->bytesPerSample <= 2 && channels == format->channels) {
        memcpy(out, data, size_t(outSize)); // already plain PCM
        return {std::move(wave), WaveFault::NotWave};
    }
    for (qint64 frame = 0; frame < frames; ++frame) {
        const char *in = data + frame * frameSize;
        for (int c = 0; c < channels; ++c) {
            int value;
            if (channels == format->channels) {
                value = sampleAt(in + c * format->bytesPerSample, *format);
            } else {
                // Unsigned 8-bit samples can be averaged as they stand, their midpoint being kept:
                // 120, 130 and 140 give 130.
                qint64 sum = 0;
                for (int k = 0; k < format->channels; ++k)
                    sum += sampleAt(in + k * format->bytesPerSample, *format);
                value = int(sum / format->channels);
            }
            if (bits == 8) {
                *out++ = char(value);
            } else {
                qToLittleEndian<qint16>(qint16(value), out);
                out += 2;
            }
        }
    }
    return {std::move(wave), WaveFault::NotWave};
}
