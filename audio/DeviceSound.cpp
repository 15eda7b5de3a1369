/*
 * Turns a chosen stretch of a sound file into the 8-bit samples the device takes, with the same
 * stretch kept as 16-bit sound for comparison. Positions and lengths count samples at the output
 * rate, so a selection fits only the rate it was worked out for. The main path opens the stream,
 * reads mono blocks from a little before the selection, resamples them, drops what precedes the
 * start, then normalises, fades and rounds. The remaining functions work out selections, wrap
 * samples as WAVE data and sum up the result.
 */
#include "audio/DeviceSound.h"

#include "audio/MonoReader.h"
#include "audio/SoundScan.h"
#include "sound/PcmWave.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Output samples the resampler is run for before the selection, so that it starts from a filter
// full of the source rather than of silence: 100 ms, far longer than soxr's filter at these rates.
qint64 preRollAt(int rate) { return rate / 10; }

// Half away from zero: the same on every system, and symmetrical about silence.
double roundHalfAway(double v) { return v >= 0 ? std::floor(v + 0.5) : -std::floor(-v + 0.5); }

// The frames are interleaved, so their size already counts all channels. Scaling by 32767 keeps
// both signs alike: -1 gives -32767 and 0.5 gives 16384.
QByteArray pcm16Wave(const std::vector<float> &frames, int channels, int rate)
{
    QByteArray data(qsizetype(frames.size() * 2), '\0');
    char *out = data.data();
    for (const float x : frames) {
        qToLittleEndian<qint16>(qint16(roundHalfAway(std::clamp(double(x), -1.0, 1.0) * 32767)), out);
        out += 2;
    }
    return pcmWave(data, channels, quint32(rate), 16);
}

} // namespace

qint64 samplesAt(const SourceInfo &source, int rate)
{
    // A length still unknown (-1) counts as no samples, so a selection built on it comes out
    // empty. Otherwise 3 frames at 16000 make 1.5 samples at 8000, returned as 2.
    if (source.frames <= 0 || source.rate <= 0)
        return 0;
    // As soxr makes them: the exact count rounded, a half up.
    return (2 * source.frames * rate + source.rate) / (2 * qint64(source.rate));
}

Selection defaultSelection(const SoundScan &scan, int rate)
{
    // Rounded down, so as not to start after the sound does: frame 1000 at 44100 is 181.4 at 8000,
    // giving 181.
    const qint64 start = scan.source.rate > 0 ? scan.soundStart * rate / scan.source.rate : 0;
    const qint64 available = samplesAt(scan.source, rate);
    return {start, int(std::clamp<qint64>(available - start, 0, DeviceSamplesMax))};
}

Selection selectionFromSeconds(const SourceInfo &source, int rate, double start, double duration)
{
    const qint64 available = samplesAt(source, rate);
    // Clamping to the source's length keeps the subtraction below from going negative; a start
    // past the end gives length 0.
    const qint64 first = std::clamp<qint64>(std::llround(std::max(0.0, start) * rate), 0, available);
    qint64 length = std::min<qint64>(available - first, DeviceSamplesMax);
    if (duration >= 0)
        length = std::min<qint64>(length, std::llround(duration * rate));
    return {first, int(length)};
}

// Gives 40 samples at 8000, 55 at 11025 and 80 at 16000.
int fadeSamples(int rate) { return (rate * 5 + 500) / 1000; }

std::vector<std::uint8_t> shapeSamples(std::vector<float> samples, int rate, bool normalise)
{
    const size_t n = samples.size();
    if (normalise) {
        float peak = 0;
        for (const float x : samples)
            peak = std::max(peak, std::fabs(x));
        if (peak > 0) {
            const double gain = 1.0 / peak;
            for (float &x : samples)
                x = float(x * gain);
        }
    }
    const size_t fade = size_t(fadeSamples(rate));
    std::vector<std::uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) {
        double x = std::clamp(double(samples[i]), -1.0, 1.0);
        // The first and last samples are multiplied by 0 and so land on 128. In a sound shorter
        // than two fades, both factors apply to the samples where they overlap.
        if (i < fade)
            x *= double(i) / double(fade);
        if (n - 1 - i < fade)
            x *= double(n - 1 - i) / double(fade);
        // Results run from 1 to 255, never 0: 0.5 gives 63.5, rounded to 64, hence 192, and -0.5
        // gives 64.
        out[i] = std::uint8_t(128 + int(roundHalfAway(127 * x)));
    }
    return out;
}

SoundResult makeDeviceSound(const FileName &name, int rate, Selection selection, bool normalise,
                            const FileAccess &access)
{
    SoundResult result;
    OpenedStream opened = openSampleStream(name, access);
    if (!opened.stream) {
        result.failure = opened.failure;
        return result;
    }
    SampleStream &stream = *opened.stream;
    const SourceInfo &source = stream.info();
    // Set early so that the NothingKept failures below still name the container.
    result.failure.container = source.container;
    // Past any file's end (2^40 samples is over four years at 8 kHz), and no product below overflows.
    if (selection.length <= 0 || selection.start < 0 || selection.start > (qint64(1) << 40) || !isDeviceRate(rate)) {
        result.failure.error = AudioError::NothingKept;
        return result;
    }
    selection.length = std::min(selection.length, DeviceSamplesMax);

    // Output sample m * b comes from source frame m * a exactly: start the resampler there, a
    // little before the selection, and every output sample has its place.
    const qint64 g = std::gcd(qint64(source.rate), qint64(rate));
    const qint64 a = source.rate / g, b = rate / g;
    // From 44100 to 8000, a is 441 and b is 80. A start of 8000 less 800 of pre-roll gives m = 90,
    // so reading begins at frame 39690, which is output sample 7200. Equal rates bypass the filter
    // and need no pre-roll.
    const qint64 m = std::max<qint64>(0, selection.start - (source.rate == rate ? 0 : preRollAt(rate))) / b;
    const qint64 firstFrame = m * a;
    qint64 outIndex = m * b; // of the next sample the resampler gives
    // The source's own frames for "the original": those the selection covers.
    const qint64 originalFrom = selection.start * a / b;
    // The end is rounded up where the start is rounded down, so partly covered frames are
    // included.
    const qint64 originalTo = ((selection.start + selection.length) * a + b - 1) / b;
    const int channels = source.channels;
    const int originalChannels = channels <= 2 ? channels : 1;

    MonoReader reader(stream, access.stop);
    Resampler resampler(source.rate, rate);
    std::vector<float> kept, made, original;
    kept.reserve(size_t(selection.length));
    auto take = [&](bool flush) {
        made.clear();
        if (flush) {
            resampler.process(nullptr, 0, made);
        } else {
            // Where the stream could not seek, the first block may begin before firstFrame;
            // feeding those frames too would shift every output sample.
            const qint64 skip = std::max<qint64>(0, firstFrame - reader.blockStart());
            const std::vector<float> &mono = reader.mono();
            if (skip < qint64(mono.size()))
                resampler.process(mono.data() + skip, qint64(mono.size()) - skip, made);
            // The original's frames in this block.
            const qint64 from = std::max(originalFrom, reader.blockStart());
            const qint64 to = std::min(originalTo, reader.position());
            for (qint64 f = from; f < to; ++f) {
                const size_t at = size_t(f - reader.blockStart());
                if (originalChannels == channels)
                    original.insert(original.end(), reader.frames().begin() + std::ptrdiff_t(at) * channels,
                                    reader.frames().begin() + std::ptrdiff_t(at + 1) * channels);
                else
                    original.push_back(mono[at]);
            }
        }
        for (const float y : made) {
            if (outIndex >= selection.start && kept.size() < size_t(selection.length))
                kept.push_back(y);
            // Counts dropped samples as well, since this index alone tells pre-roll from
            // selection.
            ++outIndex;
        }
    };

    bool more = reader.skipTo(firstFrame);
    if (more && reader.position() > firstFrame)
        take(false); // read up to the start: what is left of that block
    while (more && kept.size() < size_t(selection.length)) {
        more = reader.next();
        if (more)
            take(false);
    }
    // The loop also ends on a failure, so this must come before the flush, or a broken file would
    // pass for a short one.
    if (reader.failed()) {
        result.failure = reader.failure();
        return result;
    }
    // The source ended while the filter still held samples; any surplus is dropped by the length
    // test in take.
    if (kept.size() < size_t(selection.length))
        take(true);
    if (kept.empty()) {
        result.failure.error = AudioError::NothingKept;
        return result;
    }

    DeviceSound sound;
    sound.rate = rate;
    // The length becomes what was really kept, which may be less than asked. It is read here
    // because the next line moves kept away.
    sound.selection = {selection.start, int(kept.size())};
    sound.samples = shapeSamples(std::move(kept), rate, normalise);
    sound.original = pcm16Wave(original, originalChannels, source.rate);
    result.sound = std::move(sound);
    return result;
}

QByteArray deviceWaveFile(const std::vector<std::uint8_t> &samples, int rate)
{
    QByteArray data(2, char(128));
    data.append(reinterpret_cast<const char *>(samples.data()), qsizetype(samples.size()));
    return pcmWave(data, 1, quint32(rate), 8);
}

QByteArray montageWave(const std::vector<std::uint8_t> &samples, int rate)
{
    QByteArray data(qsizetype(samples.size()), '\0');
    // Clearing the low bits rounds down to a multiple of 4: 255 becomes 252, while silence stays
    // 128.
    for (size_t i = 0; i < samples.size(); ++i)
        data[qsizetype(i)] = char(samples[i] & 0xFC);
    return pcmWave(data, 1, quint32(rate), 8);
}

SoundSummary summarise(const SourceInfo &source, const DeviceSound &sound)
{
    const int count = int(sound.samples.size());
    return {source, sound.rate, count, sound.rate > 0 ? double(count) / sound.rate : 0.0,
            percentOfSoundMemory(count)};
}
