#pragma once

#include "audio/AudioSource.h"
#include "loading/ByteSource.h"
#include "loading/FileName.h"
#include "sound/SoundImage.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

struct SoundScan;

// The rates the device's sound may be written at; the first is the default (the longest sound).
constexpr std::array<int, 3> DeviceRates = {8000, 11025, 16000};
inline bool isDeviceRate(int rate) { return rate == 8000 || rate == 11025 || rate == 16000; }

// The most samples a sound may keep: what the main program loads and sends whole.
constexpr int DeviceSamplesMax = SoundMemorySamples;

// The part of the source to keep, in samples at the output rate.
struct Selection
{
    qint64 start = 0;
    int length = 0;

    bool operator==(const Selection &o) const { return start == o.start && length == o.length; }
};

// Samples the whole source makes at rate: frames * rate / source rate, to the nearest (a half up).
qint64 samplesAt(const SourceInfo &source, int rate);
// Starts at the scan's first sound, as long as fits.
Selection defaultSelection(const SoundScan &scan, int rate);
// From seconds, as a user gives them (the start rounded to the nearest sample, a negative
// duration meaning as long as fits); at most DeviceSamplesMax and within the source.
Selection selectionFromSeconds(const SourceInfo &source, int rate, double start, double duration = -1);

struct DeviceSound
{
    int rate = 0;
    Selection selection;
    std::vector<std::uint8_t> samples; // unsigned 8-bit, 128 is silence; one per kept sample
    // The same stretch of the source at its own rate, 16-bit, its channels (more than two are
    // mixed to mono): what "the original" plays.
    QByteArray original;
};

struct SoundResult
{
    std::optional<DeviceSound> sound;
    AudioFailure failure; // when sound is empty
};

// Decodes the selection and what the resampler needs before it, mixes it to mono, resamples it
// (soxr, very high quality) to rate, normalises it to full scale if asked, fades it in and out over
// 5 ms and rounds it to 8 bits. Seeks where the decoder can, so the cost is the selection's, not
// the file's. NothingKept when the selection is empty or starts past the end. Throws
// ByteFile::Stopped once access.stop is set.
SoundResult makeDeviceSound(const FileName &name, int rate, Selection selection, bool normalise,
                            const FileAccess &access = {});

// The steps after the resampler, on their own: peak to +-1 if asked (a silent part stays silent),
// the fades, then 128 + 127 x rounded half away from zero, clipped to [-1, 1] first.
std::vector<std::uint8_t> shapeSamples(std::vector<float> samples, int rate, bool normalise);
// Fade length at rate: 5 ms, to the nearest sample.
int fadeSamples(int rate);

// The file the main program loads: a plain 44-byte mono 8-bit PCM WAVE header, then the two bytes
// the loader skips after the data length (silence), then the samples, so that it captures exactly
// these and sends them.
QByteArray deviceWaveFile(const std::vector<std::uint8_t> &samples, int rate);
// What the device plays: each sample with its two low bits cleared (it keeps 6 bits), as a plain
// WAVE for a player.
QByteArray montageWave(const std::vector<std::uint8_t> &samples, int rate);

struct SoundSummary
{
    SourceInfo source;
    int rate = 0;
    int samples = 0;
    double seconds = 0;        // of the kept samples
    int percentOfMemory = 0;   // as the main program will report it
};

SoundSummary summarise(const SourceInfo &source, const DeviceSound &sound);
