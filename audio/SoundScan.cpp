/*
 * Turns a sound file into a waveform envelope and the frame where sound begins, in one pass over
 * the decoded stream. scanSound pulls mono blocks and feeds them to an EnvelopeBuilder, which
 * keeps the unfinished bucket between blocks. finish hands over the buckets and, separately, their
 * mean squares, which soundStartOf compares in decibels. A failure to open, to read or to reach
 * the announced length returns before a scan is set.
 */
#include "audio/SoundScan.h"

#include "audio/MonoReader.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr size_t MaxBuckets = 65536;
constexpr double FloorDb = -90;
constexpr double AboveFloorDb = 12;
constexpr double UnderLoudestDb = 40;

// Buckets of min, max and mean square, merged by pairs when there are too many.
class EnvelopeBuilder
{
public:
    // At 44100 Hz a bucket is 441 frames; the lower bound of 1 keeps a rate under 100 from giving
    // length 0, which m_count would never equal.
    explicit EnvelopeBuilder(int rate)
        : m_bucket(std::max<qint64>(1, rate / 100))
    {
    }

    void add(const std::vector<float> &mono)
    {
        for (const float x : mono) {
            m_low = std::min(m_low, x);
            m_high = std::max(m_high, x);
            m_squares += double(x) * x;
            if (++m_count == m_bucket)
                close();
        }
    }

    Envelope finish(std::vector<double> &power)
    {
        // Closing a short last bucket comes first, because it may merge and double m_bucket.
        if (m_count > 0)
            close();
        power = std::move(m_power);
        return {m_bucket, std::move(m_lows), std::move(m_highs)};
    }

private:
    void close()
    {
        m_lows.push_back(m_low);
        m_highs.push_back(m_high);
        m_power.push_back(m_squares / double(m_count));
        m_low = std::numeric_limits<float>::max();
        m_high = std::numeric_limits<float>::lowest();
        m_squares = 0;
        m_count = 0;
        if (m_lows.size() == MaxBuckets)
            merge();
    }

    // Works in place: slot i is written only after 2i and 2i + 1 are read. close has already
    // zeroed m_count, so the next bucket starts at the doubled length. At 48 kHz the first merge
    // comes after 65536 * 480 frames, about 655 s.
    void merge()
    {
        const size_t half = m_lows.size() / 2;
        for (size_t i = 0; i < half; ++i) {
            m_lows[i] = std::min(m_lows[2 * i], m_lows[2 * i + 1]);
            m_highs[i] = std::max(m_highs[2 * i], m_highs[2 * i + 1]);
            m_power[i] = (m_power[2 * i] + m_power[2 * i + 1]) / 2;
        }
        m_lows.resize(half);
        m_highs.resize(half);
        m_power.resize(half);
        m_bucket *= 2;
    }

    qint64 m_bucket;
    std::vector<float> m_lows, m_highs;
    std::vector<double> m_power;
    float m_low = std::numeric_limits<float>::max();
    float m_high = std::numeric_limits<float>::lowest();
    double m_squares = 0;
    qint64 m_count = 0;
};

double decibels(double power) { return power > 0 ? 10 * std::log10(power) : -std::numeric_limits<double>::infinity(); }

qint64 soundStartOf(const std::vector<double> &power, qint64 framesPerBucket, int rate)
{
    if (power.empty())
        return 0;
    // nth_element reorders its input, and the search below needs power in time order.
    std::vector<double> sorted = power;
    const auto tenth = sorted.begin() + std::ptrdiff_t(sorted.size() / 10);
    std::nth_element(sorted.begin(), tenth, sorted.end());
    const double floorDb = std::max(FloorDb, decibels(*tenth));
    const double loudestDb = decibels(*std::max_element(power.begin(), power.end()));
    // With a floor of -70 dB and a loudest bucket of -10 dB the limits are -58 and -50, so -50
    // decides. In full silence it is -78, which no bucket reaches.
    const double threshold = std::max(floorDb + AboveFloorDb, loudestDb - UnderLoudestDb);
    for (size_t i = 0; i < power.size(); ++i) {
        if (decibels(power[i]) >= threshold)
            return std::max<qint64>(0, qint64(i) * framesPerBucket - qint64(rate) * 5 / 1000);
    }
    return 0;
}

} // namespace

ScanResult scanSound(const FileName &name, const FileAccess &access, std::atomic<int> *progress)
{
    ScanResult result;
    OpenedStream opened = openSampleStream(name, access);
    if (!opened.stream) {
        result.failure = opened.failure;
        return result;
    }
    SampleStream &stream = *opened.stream;
    MonoReader reader(stream, access.stop);
    EnvelopeBuilder envelope(stream.info().rate);
    const qint64 announced = stream.info().frames;
    if (progress)
        progress->store(announced > 0 ? 0 : -1);
    while (reader.next()) {
        envelope.add(reader.mono());
        // Capped at 999, since more frames may be decoded than announced.
        if (progress && announced > 0)
            progress->store(int(std::min<qint64>(999, reader.position() * 1000 / announced)));
    }
    if (reader.failed()) {
        result.failure = reader.failure();
        return result;
    }
    const qint64 decoded = reader.position();
    if (stream.endsEarly(decoded)) {
        result.failure = {AudioError::Truncated, stream.info().container, 0};
        return result;
    }
    SoundScan scan;
    scan.source = stream.info();
    scan.source.frames = decoded;
    std::vector<double> power;
    scan.envelope = envelope.finish(power);
    // Must follow finish, which fills power and settles framesPerBucket.
    scan.soundStart = soundStartOf(power, scan.envelope.framesPerBucket, scan.source.rate);
    result.scan = std::move(scan);
    return result;
}
