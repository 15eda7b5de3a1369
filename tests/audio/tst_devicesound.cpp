/*
 * Measures the 8-bit sound that makeDeviceSound produces, then follows it to the device. Tones go
 * through a spectrum to check pitch, level and filtering; a ramp with exact values checks gain,
 * fades and rounding sample by sample. The samples then pass through deviceWaveFile to a WAV file,
 * which loadWave reads back and soundImage lays out as the device's memory. The last table hashes
 * whole files, so a change of a single sample anywhere along that path shows.
 */
#include "audio/DeviceSound.h"
#include "audio/SoundScan.h"
#include "sound/WaveLoader.h"
#include "tests/support/Effects.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/TestFiles.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <complex>

namespace {
const QString Data = QStringLiteral(TRAVOMEL_AUDIO_DATA);

// Amplitudes of the 8-bit samples' spectrum (128 taken for 0, Hann window), for n a power of two.
std::vector<double> spectrum(const std::vector<std::uint8_t> &samples, size_t from, size_t n)
{
    // The caller must see to it that from + n stays within the samples and that n is a power of
    // two; neither is checked. With n = 8192 and from = 100, at least 8292 samples are needed.
    std::vector<std::complex<double>> x(n);
    double windowSquares = 0;
    for (size_t i = 0; i < n; ++i) {
        // Divided by n and not n - 1, which makes the window periodic: a tone that falls exactly
        // on a bin then spreads to its two neighbours and no further.
        const double w = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n));
        x[i] = w * (double(samples[from + i]) - 128);
        // Kept to undo the window's loss of power below; for a Hann window the sum is 3n / 8, so
        // 3072 for 8192 points.
        windowSquares += w * w;
    }
    // Puts the input in bit-reversed order, which the in-place passes below rely on. j counts
    // upwards with its bits mirrored: for n = 8, i = 1 pairs with j = 4 and i = 3 with j = 6.
    // Swapping when i < j keeps a pair from being swapped back.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(x[i], x[j]);
    }
    // Joins transforms of half the length into ones of length len, from 2 up to n. Both halves are
    // read into u and v before either is overwritten.
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2 * M_PI / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < len / 2; ++k, w *= step) {
                const std::complex<double> u = x[i + k], v = x[i + k + len / 2] * w;
                x[i + k] = u + v;
                x[i + k + len / 2] = u - v;
            }
        }
    }
    // The input is real, so the upper half of the spectrum mirrors the lower one and is left out.
    // Scaled this way, a sine of amplitude A leaves A * A / 4 in the half that is kept.
    std::vector<double> power(n / 2);
    for (size_t k = 0; k < n / 2; ++k)
        power[k] = std::norm(x[k]) / (double(n) * windowSquares);
    return power;
}

size_t peakBin(const std::vector<double> &power)
{
    // Bin 0 is passed over, since a constant offset in the samples would otherwise win over a weak
    // tone. Subtracting begin() keeps the result a true bin number.
    return size_t(std::max_element(power.begin() + 1, power.end()) - power.begin());
}

// A sine's amplitude, in 8-bit steps, from the bins around its own: the window spreads it there.
double amplitudeAt(const std::vector<double> &power, size_t bin)
{
    // bin must be at least 3, or the unsigned subtraction wraps round, and bin + 3 must lie inside
    // the array.
    double sum = 0;
    for (size_t k = bin - 3; k <= bin + 3; ++k)
        sum += power[k];
    // Reverses the A * A / 4 of spectrum: a sine of 63.5 steps sums to about 1008, whose root is
    // 31.75, and twice that is 63.5 again.
    return 2 * std::sqrt(sum);
}

// As spaced hex text, a failed comparison prints the differing bytes in readable form.
QString hex(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex(' ')); }
} // namespace

class TestDeviceSound : public QObject
{
    Q_OBJECT

private slots:
    void toneKeepsItsFrequencyAndLevel_data();
    void toneKeepsItsFrequencyAndLevel();
    void aliasIsFiltered();
    void sameSamplesWhereverTheStart_data();
    void sameSamplesWhereverTheStart();
    void rampShapedExactly();
    void selectionFromSeconds_data();
    void selectionFromSeconds();
    void writerHeader();
    void mainProgramLoadsIt_data();
    void mainProgramLoadsIt();
    void sameBytesOnEverySystem_data();
    void sameBytesOnEverySystem();

private:
    // Holds the fixtures of all the slots and is removed with the object, so file names must not
    // clash between tests that expect different content.
    QTemporaryDir m_dir;
};

void TestDeviceSound::toneKeepsItsFrequencyAndLevel_data()
{
    QTest::addColumn<int>("rate");
    // The bin is 1000 * 8192 / rate: exactly 1024 and 512 for 8000 and 16000, and 743.04 for
    // 11025. That last tone lies slightly off its bin, which the sum over seven bins absorbs.
    QTest::addColumn<int>("bin"); // of 1000 Hz in 8192 points
    QTest::newRow("8000") << 8000 << 1024;
    QTest::newRow("11025") << 11025 << 743;
    QTest::newRow("16000") << 16000 << 512;
}

void TestDeviceSound::toneKeepsItsFrequencyAndLevel()
{
    QFETCH(int, rate);
    QFETCH(int, bin);
    const QString path = writeSound(m_dir.path(), QStringLiteral("1k-%1.wav").arg(rate),
                                    {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 3 * 44100}, sine(1000, 0.5, 44100));

    // Half of full scale: 63.5 steps of the 8-bit scale. Normalised: 127.
    for (const bool normalise : {false, true}) {
        // Starts half a second in, so the resampler has real signal on both sides. The extra 200
        // samples leave 100 at each end outside the spectrum, clear of the fades.
        const SoundResult made = makeDeviceSound(FileName(path), rate, {rate / 2, 8192 + 200}, normalise);
        QVERIFY(made.sound);
        QCOMPARE(made.sound->samples.size(), size_t(8192 + 200));
        const std::vector<double> power = spectrum(made.sound->samples, 100, 8192);
        QCOMPARE(int(peakBin(power)), bin);
        const double level = amplitudeAt(power, size_t(bin));
        const double expected = normalise ? 127 : 63.5;
        // Two percent is 1.27 steps at half scale and 2.54 at full scale, room enough for 8-bit
        // rounding and the filter's ripple.
        QVERIFY2(std::fabs(level - expected) < 0.02 * expected, qPrintable(QString::number(level)));
    }
}

void TestDeviceSound::aliasIsFiltered()
{
    // 7 kHz would fold to 1 kHz at 8 kHz; 2 kHz stays. Both at -6 dBFS, normalised as by default.
    const Signal both = [](qint64 f, int) {
        const double t = double(f) / 44100;
        // The sum stays within 0.9, so nothing clips: clipping would add harmonics and mixing
        // products of its own and spoil the measurement.
        return 0.45 * std::sin(2 * M_PI * 7000 * t) + 0.45 * std::sin(2 * M_PI * 2000 * t);
    };
    const QString path = writeSound(m_dir.path(), QStringLiteral("alias.wav"),
                                    {SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1, 3 * 44100}, both);
    const SoundResult made = makeDeviceSound(FileName(path), 8000, {4000, 8192 + 200}, true);
    QVERIFY(made.sound);
    const std::vector<double> power = spectrum(made.sound->samples, 100, 8192);
    QCOMPARE(int(peakBin(power)), 2048);
    // Comparing the two tones with each other makes the normalising gain cancel out. Bin 1024 is 1
    // kHz, where 8000 - 7000 folds to, and 2048 is 2 kHz. -60 dB is a thousandth, less than one
    // 8-bit step, yet measurable because rounding noise is spread over thousands of bins.
    const double db = 20 * std::log10(amplitudeAt(power, 1024) / amplitudeAt(power, 2048));
    QVERIFY2(db <= -60, qPrintable(QStringLiteral("alias at %1 dB").arg(db)));
}

void TestDeviceSound::sameSamplesWhereverTheStart_data()
{
    QTest::addColumn<QString>("path");
    const QString d = m_dir.path();
    // The second tone has a different phase on each channel, so the mix also depends on the two
    // channels staying aligned after a seek.
    const Signal two = [](qint64 f, int c) {
        const double t = double(f) / 44100;
        return 0.4 * std::sin(2 * M_PI * 1000 * t) + 0.3 * std::sin(2 * M_PI * 310 * t + c);
    };
    // PCM frames stand alone, so this row tests the resampler's start by itself. Vorbis and MP3
    // overlap their blocks, so after a seek the decoder needs earlier data before its output is
    // right.
    QTest::newRow("WAV") << writeSound(d, QStringLiteral("seek.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 88200}, two);
    QTest::newRow("FLAC") << writeSound(d, QStringLiteral("seek.flac"), {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 88200}, two);
    QTest::newRow("Ogg Vorbis") << writeSound(d, QStringLiteral("seek.ogg"), {SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, 88200}, two);
    QTest::newRow("MP3") << writeSound(d, QStringLiteral("seek.mp3"), {SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2, 88200}, two);
}

void TestDeviceSound::sameSamplesWhereverTheStart()
{
    QFETCH(QString, path);
    QVERIFY(!path.isEmpty());
    // From the first sample, where nothing is skipped, and from 0.5 s on, where the decoder seeks:
    // where they overlap they must say the same (but for the fades, and a rounding step).
    const SoundResult whole = makeDeviceSound(FileName(path), 8000, {0, 11776}, false);
    // Not normalised: the gain depends on the peak of the selected part, and two selections with
    // different peaks would differ everywhere. Sample 4000 at 8 kHz is source frame 22050.
    const SoundResult later = makeDeviceSound(FileName(path), 8000, {4000, 7000}, false);
    QVERIFY(whole.sound && later.sound);
    QCOMPARE(later.sound->samples.size(), size_t(7000));
    int worst = 0;
    // Leaves out 40 samples at each end, the length of the fade at 8 kHz. The longer sound's own
    // fades lie outside the part compared, which runs from its sample 4040 to 10959.
    for (size_t i = 40; i < 7000 - 40; ++i)
        worst = std::max(worst, std::abs(int(later.sound->samples[i]) - int(whole.sound->samples[4000 + i])));
    QVERIFY2(worst <= 1, qPrintable(QString::number(worst)));
}

void TestDeviceSound::rampShapedExactly()
{
    // 2048 frames at 8 kHz (no resampling): (i - 1024) / 4096, exact in floats. Kept: 1024 from
    // 512, so -0.125 .. 0.12475; the peak 0.125 makes the gain 8 and y[j] = (j - 512) / 512.
    const QString path = writeSound(m_dir.path(), QStringLiteral("ramp.wav"), {SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8000, 2, 2048},
                                    [](qint64 f, int c) { return (double(f) - 1024) / 4096 * (c == 0 ? 0.5 : 1.5); });
    // The channels carry 0.5 and 1.5 times the ramp, so their average is the ramp itself; taking
    // one channel or the sum would give other values. The largest magnitude is the first sample,
    // which the fade then silences, so a gain of 8 requires the peak to be taken before fading.
    const SoundResult made = makeDeviceSound(FileName(path), 8000, {512, 1024}, true);
    QVERIFY(made.sound);
    const std::vector<std::uint8_t> &s = made.sound->samples;
    QCOMPARE(s.size(), size_t(1024));
    QCOMPARE(fadeSamples(8000), 40);
    // The ramp is -1 here, full scale, so 128 can only come from the fade, whose first weight is
    // 0.
    QCOMPARE(s[0], std::uint8_t(128));   // faded to nothing
    QCOMPARE(s[20], std::uint8_t(67));   // -0.9609375 * 0.5 * 127 = -61.02
    QCOMPARE(s[40], std::uint8_t(11));   // -0.921875 * 127 = -117.08, the fade over
    QCOMPARE(s[41], std::uint8_t(11));   // -0.919921875 * 127 = -116.83
    QCOMPARE(s[512], std::uint8_t(128)); // the ramp's zero
    // 64.49 rounds down to 64, whereas 60.89 further on rounds up to 61: together they tell
    // rounding from plain truncation.
    QCOMPARE(s[772], std::uint8_t(192)); // 0.5078125 * 127 = 64.49
    QCOMPARE(s[983], std::uint8_t(245)); // 0.919921875 * 127 = 116.83, the last before the fade
    // The closing fade mirrors the opening one: this sample is 20 before the last, as sample 20 is
    // 20 after the first, and both get half weight.
    QCOMPARE(s[1003], std::uint8_t(189)); // 0.958984375 * 0.5 * 127 = 60.89
    QCOMPARE(s[1023], std::uint8_t(128));

    // Not normalised: the same ramp at its own level, -0.125 * 127 = -15.875 at the fade's end.
    const SoundResult plain = makeDeviceSound(FileName(path), 8000, {512, 1024}, false);
    QVERIFY(plain.sound);
    QCOMPARE(plain.sound->samples[40], std::uint8_t(128 - 15)); // -0.115234375 * 127 = -14.63
    QCOMPARE(plain.sound->samples[512], std::uint8_t(128));
    QCOMPARE(plain.sound->samples[900], std::uint8_t(128 + 12)); // 0.0947265625 * 127 = 12.03

    // A silent part stays silent rather than being raised to full scale.
    const std::vector<std::uint8_t> quiet = shapeSamples(std::vector<float>(100, 0.0f), 8000, true);
    QCOMPARE(quiet, std::vector<std::uint8_t>(100, 128));
    // Not normalised: over full scale clipped; halves rounded away from silence, both ways.
    std::vector<float> loud(200, 0.0f);
    // Placed in the middle of 200 samples so that the fades do not touch them. Full scale is 127
    // steps, so -3 clips to 128 - 127 = 1 and 2 to 255, while 0.5 * 127 = 63.5 becomes 64 on
    // either side of 128.
    loud[100] = -3;
    loud[101] = 2;
    loud[102] = 0.5f;
    loud[103] = -0.5f;
    const std::vector<std::uint8_t> shaped = shapeSamples(loud, 16000, false);
    QCOMPARE(std::vector<std::uint8_t>(shaped.begin() + 100, shaped.begin() + 104), (std::vector<std::uint8_t>{1, 255, 192, 64}));
}

void TestDeviceSound::selectionFromSeconds_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("duration");
    QTest::addColumn<Selection>("selection");
    // A 3 s source: 24000 samples at 8 kHz, 33075 at 11025, 48000 at 16000.
    QTest::newRow("as long as fits") << 8000 << 0.5 << -1.0 << Selection{4000, 11776};
    // The limit is a number of samples and not a time: 11776 last 1.47 s at 8 kHz but 0.74 s at 16
    // kHz, which is why 2 s are cut in the next row.
    QTest::newRow("asked for less") << 8000 << 0.5 << 1.0 << Selection{4000, 8000};
    QTest::newRow("asked for more") << 16000 << 0.0 << 2.0 << Selection{0, 11776};
    // 2.5 * 11025 = 27562.5 rounds up to 27563, and 33075 - 27563 leaves 5512 of the 11025 asked
    // for.
    QTest::newRow("near the end") << 11025 << 2.5 << 1.0 << Selection{27563, 5512};
    // The start is held at the end of the source, 24000, and nothing remains after it.
    QTest::newRow("past the end") << 8000 << 4.0 << 1.0 << Selection{24000, 0};
    // A negative start becomes 0 and the duration is kept whole, not shortened by the second that
    // lies before the file.
    QTest::newRow("before the start") << 8000 << -1.0 << 0.5 << Selection{0, 4000};
}

void TestDeviceSound::selectionFromSeconds()
{
    QFETCH(int, rate);
    QFETCH(double, start);
    QFETCH(double, duration);
    QFETCH(Selection, selection);
    SourceInfo source;
    source.rate = 44100;
    source.frames = 3 * 44100;
    // The test slot has the same name and hides the free function inside the class; the leading ::
    // reaches past it.
    const Selection got = ::selectionFromSeconds(source, rate, start, duration);
    QCOMPARE(got.start, selection.start);
    QCOMPARE(got.length, selection.length);
}

void TestDeviceSound::writerHeader()
{
    // 3 samples: 2 skipped bytes + 3 = 5 data bytes, and RIFF's pad byte after them.
    const QByteArray file = deviceWaveFile({0x10, 0x80, 0xF0}, 11025);
    // RIFF's size is 0x2a = 42: 36 bytes of header after that field, 5 of data and 1 of padding.
    // The data chunk's own size stays 5, as the pad byte is not part of it. The two bytes before
    // the samples are 0x80, silence.
    QCOMPARE(hex(file), hex(QByteArray::fromHex("52494646" "2a000000" "57415645" "666d7420" "10000000" "0100" "0100"
                                                "112b0000" "112b0000" "0100" "0800" "64617461" "05000000"
                                                "8080" "1080f0" "00")));
    // 4 samples: even, no pad; a header of exactly 44 bytes either way.
    const QByteArray even = deviceWaveFile({1, 2, 3, 4}, 8000);
    QCOMPARE(even.size(), 44 + 6);
    QCOMPARE(hex(even.mid(40, 4)), hex(QByteArray::fromHex("06000000")));
    // Again 42, now from 36 + 6 with no padding, so both files have the same length and differ in
    // the size of their data chunk.
    QCOMPARE(hex(even.mid(4, 4)), hex(QByteArray::fromHex("2a000000")));
    // As the device keeps them: the two low bits cleared, nothing skipped.
    QCOMPARE(hex(montageWave({0xFF, 0x83, 0x7E, 0x01}, 16000)),
             hex(QByteArray::fromHex("52494646" "28000000" "57415645" "666d7420" "10000000" "0100" "0100" "803e0000"
                                     "803e0000" "0100" "0800" "64617461" "04000000" "fc807c00")));
}

void TestDeviceSound::mainProgramLoadsIt_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("percent");
    // Ten seconds are more than the source has, so the device's limit decides: 11776 / 118 = 99.8,
    // shown as 100.
    QTest::newRow("8000, all it holds") << 8000 << 10.0 << QStringLiteral("Mode mono 8 bits - 8000hz")
                                        << QStringLiteral("Son wave = 100% memoire.");
    QTest::newRow("11025, all it holds") << 11025 << 10.0 << QStringLiteral("Mode mono 8 bits - 11025hz")
                                         << QStringLiteral("Son wave = 100% memoire.");
    QTest::newRow("16000, 0.3 s") << 16000 << 0.3 << QStringLiteral("Mode mono 8 bits - 16000hz")
                                  << QStringLiteral("Son wave = 41% memoire."); // 4800 / 118 = 40.7
    QTest::newRow("8000, 0.625 s") << 8000 << 0.625 << QStringLiteral("Mode mono 8 bits - 8000hz")
                                   << QStringLiteral("Son wave = 42% memoire."); // 5000 / 118 = 42.4
}

void TestDeviceSound::mainProgramLoadsIt()
{
    QFETCH(int, rate);
    QFETCH(double, seconds);
    QFETCH(QString, mode);
    QFETCH(QString, percent);
    // Two rows share the rate 8000 and so the same file names; that works because rows run one
    // after the other and each writes its files again before reading them.
    const QString source = writeSound(m_dir.path(), QStringLiteral("stereo-%1.wav").arg(rate),
                                      {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 2 * 44100}, sine(440, 0.8, 44100));
    const ScanResult scan = scanSound(FileName(source));
    QVERIFY(scan.scan);
    // The selection starts at 0.1 s and comes from the scanned source, so its length is already
    // held to what the file and the device allow.
    const SoundResult made =
        makeDeviceSound(FileName(source), rate, ::selectionFromSeconds(scan.scan->source, rate, 0.1, seconds), true);
    QVERIFY(made.sound);
    const std::vector<std::uint8_t> &samples = made.sound->samples;
    const QString path = writeFile(m_dir.path(), QStringLiteral("son-%1.wav").arg(rate), deviceWaveFile(samples, rate));

    const WaveLoad load = loadWave(FileName(path));
    const QString shownPath = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    // The whole list is compared, so an extra message or another order fails as well. The path is
    // made absolute and given native separators first, because that is how it is shown.
    QCOMPARE(describe(load.effects), QStringList() << QStringLiteral("memo: ") + shownPath << QStringLiteral("memo: ") + mode
                                                   << QStringLiteral("memo: ") + percent);
    QVERIFY(load.sound);
    // The loader must leave out the two filler bytes that deviceWaveFile puts before the samples;
    // counting them would give two too many.
    QCOMPARE(load.sound->count, int(samples.size()));
    // What goes to the device: index 0 (always 0), then exactly the kept samples, then zeros.
    const QByteArray image = soundImage(load.sound->buffer, load.sound->count);
    QCOMPARE(hex(image.mid(1, qsizetype(samples.size()))),
             hex(QByteArray(reinterpret_cast<const char *>(samples.data()), qsizetype(samples.size()))));
    // The rest of the image must be zeros, so nothing from outside this sound reaches the device:
    // index 0, the samples and this remainder add up to SoundImageSize.
    QCOMPARE(image.mid(1 + qsizetype(samples.size())), QByteArray(SoundImageSize - 1 - qsizetype(samples.size()), '\0'));
    // The percentage is worked out apart from the loader's message, and both must round alike:
    // 40.7 to 41 and 42.4 to 42.
    QCOMPARE(QStringLiteral("Son wave = %1% memoire.").arg(summarise(scan.scan->source, *made.sound).percentOfMemory),
             percent);
}

void TestDeviceSound::sameBytesOnEverySystem_data()
{
    QTest::addColumn<QString>("path");
    // Of the file the Linux build writes: the Windows build must write the same bytes.
    QTest::addColumn<QByteArray>("sha256");
    for (const SameBytesCase &c : sameBytesCases(m_dir.path(), Data))
        QTest::newRow(c.name) << c.path << c.sha256;
}

void TestDeviceSound::sameBytesOnEverySystem()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, sha256);
    const ScanResult scan = scanSound(FileName(path));
    QVERIFY(scan.scan);
    // Takes the default path in full, from finding the start to resampling, gain and fades, so a
    // floating-point result that rounds differently at any step changes the hash.
    const SoundResult made = makeDeviceSound(FileName(path), 8000, defaultSelection(*scan.scan, 8000), true);
    QVERIFY(made.sound);
    const QByteArray file = deviceWaveFile(made.sound->samples, 8000);
    // toHex gives lower-case digits, so the expected column must hold lower-case hex text and not
    // the 32 raw bytes.
    QCOMPARE(QCryptographicHash::hash(file, QCryptographicHash::Sha256).toHex(), sha256);
}

QTEST_GUILESS_MAIN(TestDeviceSound)
#include "tst_devicesound.moc"
