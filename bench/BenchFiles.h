#pragma once

#include "tests/support/WaveImages.h"

#include <QByteArray>

#include <cmath>

// The files the load benchmarks time, the same for every benchmark that reports them.
namespace benchfiles {

// A 440 Hz tone, mono, 16 bits: a full-length sound and more.
inline QByteArray mono16(int seconds, quint32 rate)
{
    QByteArray data;
    data.reserve(int(seconds * rate * 2));
    for (quint32 i = 0; i < seconds * rate; ++i)
        data.append(wave::le16(quint16(qint16(8000 * std::sin(i * 2 * M_PI * 440.0 / rate)))));
    return wave::riff(wave::fmt(1, rate, 2) + wave::chunk("data", data));
}

// Every byte value but 'f' occurs: the "fmt " scan runs to the end.
inline QByteArray noFmt(int bytes)
{
    QByteArray b(bytes, '\0');
    for (int i = 0; i < bytes; ++i) {
        const char c = char(i * 7 % 251);
        b[i] = c == 'f' ? 'g' : c;
    }
    return b;
}

} // namespace benchfiles
