#include "audio/MonoReader.h"

#include "loading/ByteFile.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

MonoReader::MonoReader(SampleStream &stream, const std::atomic<bool> *stop)
    : m_stream(stream)
    , m_stop(stop)
    , m_blockFrames(std::max<qint64>(1, BlockSamples / stream.info().channels))
{
    m_frames.reserve(size_t(m_blockFrames) * size_t(stream.info().channels));
    m_mono.reserve(size_t(m_blockFrames));
}

bool MonoReader::next()
{
    if (m_failure)
        return false;
    m_blockStart += qint64(m_mono.size());
    m_mono.clear();
    if (m_stop && m_stop->load(std::memory_order_relaxed))
        throw ByteFile::Stopped();
    const int channels = m_stream.info().channels;
    m_frames.resize(size_t(m_blockFrames) * size_t(channels));
    const qint64 got = m_stream.read(m_frames.data(), m_blockFrames);
    if (got < 0) {
        m_failure = m_stream.failure();
        return false;
    }
    m_frames.resize(size_t(got) * size_t(channels));
    const float *f = m_frames.data();
    for (qint64 i = 0; i < got; ++i) {
        double sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += f[c];
        f += channels;
        const float mono = float(sum / channels);
        // Infinite or NaN input, or a sum of huge floats that overflowed.
        if (!std::isfinite(mono)) {
            m_failure = AudioFailure{AudioError::BadSamples, m_stream.info().container, 0};
            m_mono.clear();
            return false;
        }
        m_mono.push_back(mono);
    }
    return got > 0;
}

bool MonoReader::skipTo(qint64 frame)
{
    if (frame <= position())
        return true;
    if (m_stream.seek(frame)) {
        m_blockStart = frame;
        m_mono.clear();
        return true;
    }
    while (position() < frame) {
        if (!next())
            return false;
    }
    return true;
}

struct Resampler::Soxr
{
    soxr_t handle;
};

Resampler::Resampler(int from, int to)
    : m_ratio(double(to) / from)
{
    if (from == to)
        return;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    // Very high quality rather than high: its filter runs in doubles, where the 20-bit one runs in
    // floats whose last bit differs between Linux's and Windows' maths libraries (the filter's
    // design), enough to flip an 8-bit rounding now and then. In doubles, the same bytes on both.
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    const soxr_t handle = soxr_create(from, to, 1, &error, &io, &quality, &runtime);
    if (error || !handle)
        throw std::bad_alloc(); // soxr fails only for want of memory at these rates
    m_soxr = new Soxr{handle};
}

Resampler::~Resampler()
{
    if (m_soxr) {
        soxr_delete(m_soxr->handle);
        delete m_soxr;
    }
}

void Resampler::process(const float *in, qint64 count, std::vector<float> &out)
{
    if (!m_soxr) {
        if (in)
            out.insert(out.end(), in, in + count);
        return;
    }
    // A flush may give up to the filter's length; ask again until it has nothing left.
    const size_t room = size_t(double(in ? count : 0) * m_ratio) + 1024;
    size_t consumed = 0;
    for (;;) {
        const size_t have = out.size();
        out.resize(have + room);
        size_t used = 0, made = 0;
        soxr_process(m_soxr->handle, in ? in + consumed : nullptr, in ? size_t(count) - consumed : 0,
                     in ? &used : nullptr, out.data() + have, room, &made);
        out.resize(have + made);
        consumed += used;
        if (in ? consumed >= size_t(count) && made < room : made == 0)
            return;
    }
}
