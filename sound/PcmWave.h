#pragma once

#include <QByteArray>
#include <QtGlobal>

// The plain PCM WAVE both the workshop's files and the preview's images are: "RIFF", a 16-byte
// "fmt " chunk, "data", 44 bytes before the samples. A data chunk of odd length is followed by the
// pad byte RIFF asks for, which the RIFF size counts and the data length does not.
constexpr int PcmWaveHeaderSize = 44;

// The header for dataSize bytes of samples.
QByteArray pcmWaveHeader(int channels, quint32 rate, int bits, quint32 dataSize);
// The header, the samples, and the pad byte when there is one.
QByteArray pcmWave(const QByteArray &data, int channels, quint32 rate, int bits);
