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

// Index 0, the captured samples 1..min(count, 11776), zeros after.
QByteArray soundImage(const SoundBufferArray &buffer, int count);
