#pragma once

#include "loading/ByteSource.h"
#include "loading/FileName.h"
#include "loading/LoadReport.h"
#include "sound/SoundImage.h"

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
    bool notMono = false;               // refused for its channels ("Le fichier doit être en mono !")

    // More samples than the device keeps ("Son wave tronqué à 11ko !").
    bool truncated() const { return sound && sound->count > SoundMemorySamples; }
};

// Walks the WAVE header of the named file and captures one byte per sample. I/O errors come back
// as an ErrorBox effect; ByteFile::Stopped leaves it once access.stop is set.
WaveLoad loadWave(const FileName &name, const FileAccess &access = {});
