#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>

// Index 0 is never written and stays 0; samples go to indices 1..11777.
constexpr int SoundSamplesMax = 11777;
using SoundBufferArray = std::array<std::uint8_t, SoundSamplesMax + 1>;

// The device's sound memory: "WAVE", then always 11777 data bytes (indices 0..11776).
constexpr int SoundImageSize = 11777;
inline const QByteArray SoundHeader = QByteArrayLiteral("WAVE");

// Samples that fill the device's memory: a load that captures one more reports the sound cut, and
// that last one is never sent.
constexpr int SoundMemorySamples = SoundSamplesMax - 1;

// Index 0, the captured samples 1..min(count, 11776), zeros after.
QByteArray soundImage(const SoundBufferArray &buffer, int count);

// The share of the memory count samples fill, in whole percent as the loader reports it: count / 118
// to the nearest whole number, a half going to the even neighbour.
int percentOfSoundMemory(int count);
