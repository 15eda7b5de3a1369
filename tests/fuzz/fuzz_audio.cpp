// Any bytes as a sound file: the scan and the device's sound must never crash, keep at most what
// the device holds, and write a file the main program's loader takes whole, with no warning.
// Bytes that look like AAC go to the platform's decoder (GStreamer, threads of its own, not
// instrumented): left out here.
#include "audio/DeviceSound.h"
#include "audio/SoundScan.h"
#include "sound/WaveLoader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// Serves a byte array held in memory through the file interface the scan and the loader read from.
// No call can fail here, so the error argument is left untouched, and seek and rewind report
// success.
class MemorySource final : public ByteSource
{
public:
    explicit MemorySource(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {
    }
    qint64 read(char *data, qint64 max, int &) override
    {
        // Cut to what is left: with 10 bytes, position 8 and a max of 4, it gives 2, then 0 at the
        // end. The remainder cannot go negative because seek clamps the position to the size.
        const qint64 n = std::min<qint64>(max, m_bytes.size() - m_pos);
        std::memcpy(data, m_bytes.constData() + m_pos, size_t(n));
        m_pos += n;
        return n;
    }
    bool rewind(int &) override
    {
        m_pos = 0;
        return true;
    }
    bool seek(qint64 pos, int &) override
    {
        m_pos = std::clamp<qint64>(pos, 0, m_bytes.size());
        return true;
    }
    qint64 size() const override { return m_bytes.size(); }

private:
    QByteArray m_bytes;
    qint64 m_pos = 0;
};

// Aborts rather than returns, so that libFuzzer records the input as a crash; unlike assert, it
// also works in a build with NDEBUG.
void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    // Either "ftyp" at bytes 4 to 7, as in MP4 files, or an ADTS sync. The mask 0xF6 ignores the
    // version and protection bits: FF F1 and FF F9 give F0 and are left out, while the MP3 header
    // FF FB gives F2 and stays in.
    if ((input.size() >= 8 && input.mid(4, 4) == "ftyp")
        || (input.size() >= 2 && quint8(input[0]) == 0xFF && (quint8(input[1]) & 0xF6) == 0xF0))
        return 0;
    FileAccess access;
    // Each opening gets a source of its own, at position 0, whatever name is asked for, so the
    // scan and every conversion below read the same bytes from the start.
    access.open = [&](const QString &) { return std::make_unique<MemorySource>(input); };
    const FileName name(QStringLiteral("fuzz.wav"));

    const ScanResult scan = scanSound(name, access);
    if (!scan.scan)
        return 0;
    check(scan.scan->envelope.low.size() <= 65536, "a bounded envelope");
    check(scan.scan->soundStart >= 0 && scan.scan->soundStart <= scan.scan->source.frames, "a start within");
    for (const int rate : DeviceRates) {
        const Selection selection = defaultSelection(*scan.scan, rate);
        check(selection.length >= 0 && selection.length <= DeviceSamplesMax, "what fits");
        const SoundResult sound = makeDeviceSound(name, rate, selection, true, access);
        // A sound that scanned well may still give none at this rate; that is an accepted outcome,
        // not a broken invariant.
        if (!sound.sound)
            continue;
        const std::vector<std::uint8_t> &samples = sound.sound->samples;
        check(samples.size() <= size_t(selection.length), "no more than asked");
        const QByteArray file = deviceWaveFile(samples, rate);
        FileAccess written;
        written.open = [&](const QString &) { return std::make_unique<MemorySource>(file); };
        const WaveLoad load = loadWave(FileName(QStringLiteral("son.wav")), written);
        check(load.sound && load.sound->count == int(samples.size()), "the loader takes every sample");
        // The loader's samples begin at the second byte of its buffer, hence the + 1. The count
        // has to be checked first, as the comparison runs over samples.size() bytes.
        check(std::memcmp(load.sound->buffer.data() + 1, samples.data(), samples.size()) == 0, "and the same ones");
        check(load.effects.size() == 3, "path, mode and share lines, nothing else");
    }
    return 0;
}
