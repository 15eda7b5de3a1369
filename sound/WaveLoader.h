#pragma once

#include "LoadReport.h"
#include "SoundImage.h"

#include <QString>

#include <optional>

struct CapturedSound
{
    SoundBufferArray buffer{};
    int count = 0; // samples captured, 0..11777
};

struct WaveLoad
{
    Effects effects;                    // in order: memo lines for Memo1 and boxes
    std::optional<CapturedSound> sound; // set only when the load succeeded
};

// Walks the WAVE header of the file at path and captures one byte per sample.
WaveLoad loadWave(const QString &path);
