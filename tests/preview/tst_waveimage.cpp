/*
 * Feeds WAVE images built in memory to makePlayable and checks that it gives back a plain PCM
 * image, 8 or 16 bits wide with one or two channels, or else no wave and the right fault. Small
 * encoders turn numbers into little-endian bytes; the table functions join them with the shared
 * chunk builders into rows, and the matching test function runs once for each row. The accepted
 * images are compared with ones made by those same builders, so a separate test holds one result
 * against literal bytes. Rows share no state and may run in any order.
 */
#include "preview/WaveImage.h"
#include "tests/support/WaveImages.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace wave;

// Lets the optional fault be a column type: QTest keeps row values by meta-type, and QFETCH needs
// the same type back.
Q_DECLARE_METATYPE(std::optional<WaveFault>)

namespace {
// WAVE_FORMAT_EXTENSIBLE's body after the common fields: its size, valid bits, channel mask, and the
// sub-format, a tag and the fixed GUID tail.
QByteArray extensible(quint16 validBits, quint16 subTag)
{
    // The 22 counts what follows it: 2 bytes of valid bits, 4 of mask, 2 of tag and 14 of tail.
    return le16(22) + le16(validBits) + le32(0) + le16(subTag)
        + QByteArray::fromHex("000000001000800000aa00389b71");
}

// Keeps the low three bytes, which for a negative value are its 24-bit two's complement: -0x123456
// is 0xFFEDCBAA, stored as AA CB ED.
QByteArray le24(qint32 v) { return le32(quint32(v)).left(3); }
QByteArray f32(float v)
{
    // qToLittleEndian writes four raw bytes here, so the array must already have that size.
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray f64(double v)
{
    QByteArray b(8, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray s16(std::initializer_list<qint16> values)
{
    QByteArray b;
    for (qint16 v : values)
        b += le16(quint16(v));
    return b;
}
}

class TestWaveImage : public QObject
{
    Q_OBJECT

private slots:
    void rebuilds_data();
    void rebuilds();
    void headerIsPlainPcm();
    void refuses_data();
    void refuses();
};

// The last four columns describe the result, not the input: a 24-bit row expects 16 bits, a
// four-channel row one channel.
void TestWaveImage::rebuilds_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("bits");
    QTest::addColumn<QByteArray>("samples");

    QTest::newRow("8-bit mono, kept") << mono8(ramp(300, 7), 11025) << 1 << 11025 << 8 << ramp(300, 7);
    QTest::newRow("16-bit stereo, kept")
        << riff(fmt(2, 44100, 4) + chunk("data", s16({1, -2, 300, -400}))) << 2 << 44100 << 16 << s16({1, -2, 300, -400});
    // The low byte is dropped, not rounded: 0xEDCBAA becomes 0xEDCB, which is -4661, though
    // -0x123456 / 256 is about -4660.3.
    QTest::newRow("24-bit: the high two bytes")
        << riff(formatChunk(1, 1, 48000, 3, 24) + chunk("data", le24(0x123456) + le24(-0x123456)))
        << 1 << 48000 << 16 << s16({0x1234, qint16(0xEDCB)});
    QTest::newRow("32-bit: the high two bytes")
        << riff(formatChunk(1, 1, 8000, 4, 32) + chunk("data", le32(0x12345678) + le32(0x80000000)))
        << 1 << 8000 << 16 << s16({0x1234, -32768});
    // Full scale is symmetric: -1.0 gives -32767, not -32768. 0.5 * 32767 is 16383.5 and is
    // expected as 16384.
    QTest::newRow("float: scaled, clamped, NaN silent")
        << riff(formatChunk(3, 1, 16000, 4, 32)
                + chunk("data", f32(0.5f) + f32(-1.0f) + f32(2.5f) + f32(std::numeric_limits<float>::quiet_NaN())))
        << 1 << 16000 << 16 << s16({16384, -32767, 32767, 0});
    QTest::newRow("double") << riff(formatChunk(3, 1, 22050, 8, 64) + chunk("data", f64(-0.25) + f64(1.0)))
                            << 1 << 22050 << 16 << s16({-8192, 32767});
    QTest::newRow("extensible, 24-bit PCM")
        << riff(formatChunk(0xFFFE, 1, 44100, 3, 24, extensible(24, 1)) + chunk("data", le24(0x7FFFFF)))
        << 1 << 44100 << 16 << s16({32767});
    QTest::newRow("extensible, float")
        << riff(formatChunk(0xFFFE, 2, 44100, 8, 32, extensible(32, 3)) + chunk("data", f32(0.0f) + f32(-0.5f)))
        << 2 << 44100 << 16 << s16({0, -16384});
    // The mean drops its fraction towards zero: 1000 / 4 is 250, and -11 / 4 is -2, where an
    // arithmetic shift would give -3.
    QTest::newRow("four channels mixed to one")
        << riff(formatChunk(1, 4, 8000, 8, 16) + chunk("data", s16({100, 200, 300, 400, -1, -2, -3, -5})))
        << 1 << 8000 << 16 << s16({250, -2});
    // Averaged as unsigned bytes: 0 + 255 + 16 + 32 is 303, and 303 / 4 is 75, or 0x4b. Centring
    // on 128 first and truncating would give 76.
    QTest::newRow("four 8-bit channels mixed to one")
        << riff(formatChunk(1, 4, 8000, 4, 8) + chunk("data", QByteArray::fromHex("00ff1020"))) << 1 << 8000 << 8
        << QByteArray::fromHex("4b");
    // A streamed file's length, or a lie: as far as the bytes go, whole frames only.
    QTest::newRow("data length past the end")
        << riff(fmt(1, 22050, 2) + "data" + le32(0xFFFFFFFF) + s16({5, 6}) + "x") << 1 << 22050 << 16 << s16({5, 6});
    // The first LIST body has three bytes, so a reader that does not step over the pad byte misses
    // the start of fmt.
    QTest::newRow("chunks around, odd length padded")
        << riff(chunk("LIST", "abc") + QByteArray(1, '\0') + fmt(1, 8000, 1) + chunk("fact", le32(3))
                + chunk("data", "\x01\x02\x03") + chunk("LIST", "tail"))
        << 1 << 8000 << 8 << QByteArray("\x01\x02\x03");
    // The samples cannot be interpreted when they are met; the format has to be found before they
    // are converted.
    QTest::newRow("data before fmt") << riff(chunk("data", "\x10\x20") + fmt(1, 8000, 1)) << 1 << 8000 << 8
                                     << QByteArray("\x10\x20");
    // An empty data chunk is accepted as a sound of no length, unlike an absent one, which is
    // refused with NoData.
    QTest::newRow("no samples") << mono8({}, 8000) << 1 << 8000 << 8 << QByteArray();
}

void TestWaveImage::rebuilds()
{
    QFETCH(QByteArray, image);
    QFETCH(int, channels);
    QFETCH(int, rate);
    QFETCH(int, bits);
    QFETCH(QByteArray, samples);

    const WaveCheck check = makePlayable(image);
    // A failed QVERIFY returns from the function, so the dereferences below are reached only with
    // a wave present.
    QVERIFY(check.wave);
    QCOMPARE(check.wave->channels, channels);
    QCOMPARE(check.wave->sampleRate, rate);
    QCOMPARE(check.wave->bitsPerSample, bits);
    QCOMPARE(check.wave->samples(), samples);
    // The header says exactly that, an odd chunk gets RIFF's pad byte, and it reads back as itself.
    const QByteArray plain = riff(fmt(quint16(channels), quint32(rate), quint16(channels * bits / 8), quint16(bits))
                                  + chunk("data", samples) + QByteArray(samples.size() % 2, '\0'));
    // Comparing whole images also shows that extra chunks such as LIST and fact were left out.
    QCOMPARE(check.wave->image, plain);
    QCOMPARE(makePlayable(check.wave->image).wave->image, plain);
}

void TestWaveImage::headerIsPlainPcm()
{
    const WaveCheck check = makePlayable(riff(formatChunk(3, 1, 8000, 4, 32) + chunk("data", f32(0.0f))));
    QVERIFY(check.wave);
    // One float sample becomes two bytes of 16-bit PCM under tag 1. The RIFF size 0x26 is 38: 4
    // for WAVE, 24 for the fmt chunk, 10 for the data chunk. The byte rate 0x3e80 is 8000 * 2.
    QCOMPARE(check.wave->image.toHex(),
             QByteArray("52494646" "26000000" "57415645" "666d7420" "10000000" "0100" "0100" "401f0000"
                        "803e0000" "0200" "1000" "64617461" "02000000" "0000"));
}

void TestWaveImage::refuses_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<std::optional<WaveFault>>("fault");

    // A well-formed data chunk, so that in the rows using it the fault comes from the format.
    const QByteArray data = chunk("data", ramp(8));
    QTest::newRow("empty") << QByteArray() << std::optional(WaveFault::NotWave);
    QTest::newRow("text") << QByteArray("not a sound at all") << std::optional(WaveFault::NotWave);
    QTest::newRow("RIFF, not WAVE") << QByteArray("RIFF\x04\0\0\0AVI ", 12) << std::optional(WaveFault::NotWave);
    // With both chunks absent, the lack of a format is what gets reported.
    QTest::newRow("header alone") << riff({}) << std::optional(WaveFault::NoFormat);
    QTest::newRow("no fmt") << riff(data) << std::optional(WaveFault::NoFormat);
    QTest::newRow("no data") << riff(fmt(1, 8000, 1)) << std::optional(WaveFault::NoData);
    QTest::newRow("unknown tag") << riff(formatChunk(0x1234, 1, 22050, 1, 8) + data) << std::optional(WaveFault::NotPcm);
    QTest::newRow("mu-law") << riff(formatChunk(7, 1, 8000, 1, 8) + data) << std::optional(WaveFault::NotPcm);
    // A 256-byte frame does not fit one 4-bit channel either, yet NotPcm is expected: the tag
    // counts before the frame size.
    QTest::newRow("ADPCM") << riff(formatChunk(2, 1, 8000, 256, 4, le16(0)) + data) << std::optional(WaveFault::NotPcm);
    QTest::newRow("extensible, other sub-format")
        << riff(formatChunk(0xFFFE, 1, 8000, 2, 16, extensible(16, 2)) + data) << std::optional(WaveFault::NotPcm);
    // The body ends after its size field, so there is no sub-format to read, and that counts as an
    // unknown coding, not a bad format.
    QTest::newRow("extensible, cut short")
        << riff(formatChunk(0xFFFE, 1, 8000, 2, 16, le16(22)) + data) << std::optional(WaveFault::NotPcm);
    QTest::newRow("fmt too short") << riff(chunk("fmt ", le16(1) + le16(1) + le32(8000)) + data)
                                   << std::optional(WaveFault::BadFormat);
    // The explicit length is needed because the literal holds zero bytes. It keeps 22 of them: 20
    // up to the end of the fmt chunk's length, then 2 of the 16 that length promises.
    QTest::newRow("fmt cut by the end") << QByteArray("RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0", 22)
                                        << std::optional(WaveFault::BadFormat);
    QTest::newRow("no channels") << riff(formatChunk(1, 0, 8000, 1, 8) + data) << std::optional(WaveFault::BadFormat);
    // One 16-bit channel needs 2 bytes a frame, not 3.
    QTest::newRow("frame size not the samples'") << riff(formatChunk(1, 1, 8000, 3, 16) + data)
                                                  << std::optional(WaveFault::BadFormat);
    // The 5-byte frame agrees with 40 bits, so the width alone is the reason for refusal.
    QTest::newRow("40-bit integers") << riff(formatChunk(1, 1, 8000, 5, 40) + data) << std::optional(WaveFault::BadFormat);
    QTest::newRow("16-bit float") << riff(formatChunk(3, 1, 8000, 2, 16) + data) << std::optional(WaveFault::BadFormat);
    QTest::newRow("rate 0") << riff(formatChunk(1, 1, 0, 1, 8) + data) << std::optional(WaveFault::BadFormat);
    QTest::newRow("rate no output takes") << riff(formatChunk(1, 1, 384001, 1, 8) + data)
                                          << std::optional(WaveFault::BadFormat);
}

void TestWaveImage::refuses()
{
    QFETCH(QByteArray, image);
    QFETCH(std::optional<WaveFault>, fault);

    const WaveCheck check = makePlayable(image);
    QVERIFY(!check.wave);
    // The fault is wrapped because QCOMPARE wants both sides of one type.
    QCOMPARE(std::optional(check.fault), fault);
}

// No application object is created: the checks work on bytes in memory and need no event loop.
QTEST_APPLESS_MAIN(TestWaveImage)
#include "tst_waveimage.moc"
