#pragma once

#include <QByteArray>
#include <QtEndian>

#include <cstdint>

// Small WAVE files built byte by byte, so a case can bend any field of the header.
namespace wave {

inline QByteArray le16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

inline QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

inline QByteArray chunk(const QByteArray &id, const QByteArray &payload)
{
    return id + le32(quint32(payload.size())) + payload;
}

// Any format chunk: a tag, the four fields and what may follow them (an extension's size and body).
inline QByteArray formatChunk(quint16 tag, quint16 channels, quint32 rate, quint16 blockAlign, quint16 bits,
                              const QByteArray &extension = {})
{
    return chunk("fmt ", le16(tag) + le16(channels) + le32(rate) + le32(rate * blockAlign) + le16(blockAlign)
                             + le16(bits) + extension);
}

// channels, rate, block align, bits per sample: the fields the loader looks at.
inline QByteArray fmt(quint16 channels, quint32 rate, quint16 blockAlign, quint16 bits = 0)
{
    if (bits == 0)
        bits = blockAlign > 1 ? 16 : 8;
    return formatChunk(1, channels, rate, blockAlign, bits);
}

inline QByteArray riff(const QByteArray &body) { return "RIFF" + le32(quint32(body.size() + 4)) + "WAVE" + body; }

// Bytes 0, 1, 2 ... wrapping: every captured byte tells where it came from.
inline QByteArray ramp(int n, int start = 0)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char((start + i) & 0xFF);
    return b;
}

// Bytes that say where they stand, with no run of the same value: i * 7, wrapping every 256.
inline QByteArray marked(int n)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 7) & 0xFF);
    return b;
}

// n 16-bit samples whose high bytes are a ramp and whose low bytes are 0xEE (never captured).
inline QByteArray samples16(int n)
{
    QByteArray b;
    b.reserve(2 * n);
    for (int i = 0; i < n; ++i) {
        b.append(char(0xEE));
        b.append(char(i & 0xFF));
    }
    return b;
}

inline QByteArray mono8(const QByteArray &data, quint32 rate = 22050) { return riff(fmt(1, rate, 1) + chunk("data", data)); }

// What the device receives for a sound whose captured samples are these: "WAVE", then its memory of
// 11777 bytes: index 0 (never written), the samples, zeros.
constexpr int OnTheWireSize = 4 + 11777;
inline QByteArray onTheWire(const QByteArray &samples = {})
{
    const QByteArray memory = QByteArray(1, '\0') + samples;
    return "WAVE" + memory + QByteArray(OnTheWireSize - 4 - memory.size(), '\0');
}

} // namespace wave
