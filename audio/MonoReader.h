#pragma once

#include "audio/SampleStream.h"

#include <atomic>
#include <vector>

// A stream read in blocks and mixed to mono by averaging its channels, each sample checked.
class MonoReader
{
public:
    // Samples per block, all channels together: a file of 1024 channels costs no more than a stereo one.
    static constexpr qint64 BlockSamples = 32768;

    MonoReader(SampleStream &stream, const std::atomic<bool> *stop);

    // The next block into mono() and frames(); false at the end or on a failure (failed()).
    // Throws ByteFile::Stopped once the stop flag is set.
    bool next();

    const std::vector<float> &mono() const { return m_mono; }
    const std::vector<float> &frames() const { return m_frames; } // interleaved, as decoded
    qint64 blockStart() const { return m_blockStart; } // frame index of the block's first frame
    qint64 position() const { return m_blockStart + qint64(m_mono.size()); }
    bool failed() const { return m_failure.has_value(); }
    const AudioFailure &failure() const { return *m_failure; }

    // Continue from frame (the stream's own seek where it has one, else reads up to it).
    bool skipTo(qint64 frame);

private:
    SampleStream &m_stream;
    const std::atomic<bool> *m_stop;
    std::vector<float> m_frames;
    std::vector<float> m_mono;
    qint64 m_blockStart = 0;
    qint64 m_blockFrames;
    std::optional<AudioFailure> m_failure;
};

// soxr at very high quality (28-bit, in doubles), mono float, one thread; the same rates bypass it,
// sample for sample.
class Resampler
{
public:
    Resampler(int from, int to);
    ~Resampler();
    Resampler(const Resampler &) = delete;
    Resampler &operator=(const Resampler &) = delete;

    // Appends to out what the input gives; input null flushes what the filter still holds.
    void process(const float *in, qint64 count, std::vector<float> &out);

private:
    struct Soxr;
    Soxr *m_soxr = nullptr;
    double m_ratio;
};
