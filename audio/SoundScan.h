#pragma once

#include "audio/AudioSource.h"
#include "loading/ByteSource.h"
#include "loading/FileName.h"

#include <atomic>
#include <optional>
#include <vector>

// The waveform picture's data: the mono mix's lowest and highest sample in each bucket of
// framesPerBucket source frames (the last bucket may hold fewer). Buckets start at 10 ms and
// double, two merged into one, whenever there would be more than 65536: a long file costs no more.
struct Envelope
{
    qint64 framesPerBucket = 0;
    std::vector<float> low, high;
};

struct SoundScan
{
    SourceInfo source; // frames: as decoded
    Envelope envelope;
    // The source frame the default selection starts at: 5 ms (a fade's length) before the first
    // sound above the noise floor. The noise floor is the level (RMS of a bucket) that one bucket
    // in ten stays under, -90 dBFS at the least; a sound is a bucket at least 12 dB above it and no
    // more than 40 dB under the loudest. The file's first frame when no bucket is.
    qint64 soundStart = 0;
};

struct ScanResult
{
    std::optional<SoundScan> scan;
    AudioFailure failure; // when scan is empty
};

// Reads the whole file once, as a stream. Throws ByteFile::Stopped once access.stop is set.
// progress, if given, counts thousandths of the frames the header announced, and is -1 where it
// announces none (AAC).
ScanResult scanSound(const FileName &name, const FileAccess &access = {}, std::atomic<int> *progress = nullptr);
