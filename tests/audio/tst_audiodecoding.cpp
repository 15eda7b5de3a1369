/*
 * Runs scanSound and makeDeviceSound over real files on disk and compares what they report with
 * what was written. The data slots build sounds with fixture, writeSound or writeFile, or take
 * ready-made ones from Data, and put each path in a row beside the expected answer; the slot of
 * the same name then opens that path. One half of the rows must decode, down to the frame count
 * and envelope, and the other must fail with a given error and container. Later slots cover a
 * failing read, the place where sound begins and the size of the envelope for a long file.
 */
#include "audio/DeviceSound.h"
#include "audio/SoundScan.h"
#include "tests/support/Platform.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WaveImages.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cmath>
#include <limits>

// QFETCH takes a row's values out by type, so these enums must be known to Qt's metatype system
// before they can be table columns.
Q_DECLARE_METATYPE(AudioContainer)
Q_DECLARE_METATYPE(AudioEncoding)
Q_DECLARE_METATYPE(AudioError)

namespace {
// QStringLiteral needs a string literal, so the macro must expand to a quoted path.
const QString Data = QStringLiteral(TRAVOMEL_AUDIO_DATA);

// 1 kHz and 440 Hz, a little apart on the two channels.
double music(qint64 frame, int channel, int rate)
{
    // Time comes from the file's own rate, so the two tones keep their pitch at 11025 Hz as at
    // 48000. The peak stays under 0.4 + 0.2 = 0.6, which leaves lossy encoders room before
    // clipping.
    const double t = double(frame) / rate;
    return 0.4 * std::sin(2 * M_PI * 1000 * t) + 0.2 * std::sin(2 * M_PI * 440 * t + channel);
}

QString fixture(const QString &dir, const char *name, const SoundShape &shape)
{
    // The rate is captured by value because the signal callback receives a frame and a channel but
    // no rate. An empty path comes back when the file could not be written, and decodes_data tests
    // for that.
    return writeSound(dir, QString::fromLatin1(name), shape,
                      [rate = shape.rate](qint64 f, int c) { return music(f, c, rate); });
}

// Cuts a finished file by bytes, not by frames, so its header still announces the full length. A
// file that cannot be opened gives an empty array, the same as an empty file.
QByteArray head(const QString &path, double share)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    return all.left(qsizetype(all.size() * share));
}
} // namespace

// Qt Test runs the private slots in the order declared, and calls a slot ending in _data once,
// before the rows of its partner. All the files of a table therefore exist together before its
// first row runs.
class TestAudioDecoding : public QObject
{
    Q_OBJECT

private slots:
    void decodes_data();
    void decodes();
    void refuses_data();
    void refuses();
    void readErrorMidStream();
    void soundStart_data();
    void soundStart();
    void envelopeStaysBounded();

private:
    // Shared by all the slots and deleted with the object. Two fixtures of the same name in one
    // table would end up as one file, so names must differ.
    QTemporaryDir m_dir;
};

void TestAudioDecoding::decodes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<AudioContainer>("container");
    QTest::addColumn<AudioEncoding>("encoding");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<qint64>("frames");
    QTest::addColumn<qint64>("slack"); // frames the decoder may add (AAC's priming and padding)

    const QString d = m_dir.path();
    using C = AudioContainer;
    using E = AudioEncoding;
    // One line per file to write: the same numbers feed the writer and then the expected columns,
    // so the two cannot drift apart. The format is libsndfile's container and sample encoding
    // joined by a bitwise or.
    struct Made
    {
        const char *tag;
        const char *file;
        int format, rate, channels;
        qint64 frames;
        C container;
        E encoding;
    };
    // Lengths vary on purpose with the rate: 11025 frames in buckets of 11025 / 100 = 110 leave a
    // short last bucket, while 44100 frames in buckets of 441 divide evenly into 100.
    const Made made[] = {
        {"WAV 8-bit", "u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 11025, 1, 11025, C::Wav, E::Pcm8},
        {"WAV 16-bit stereo", "s16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 44100, C::Wav, E::Pcm16},
        {"WAV 24-bit", "s24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 2, 24000, C::Wav, E::Pcm24},
        {"WAV 32-bit", "s32.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 22050, 1, 22050, C::Wav, E::Pcm32},
        {"WAV float", "f32.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, 30000, C::Wav, E::Float32},
        {"WAV EXTENSIBLE 6 channels", "ext.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 48000, 6, 9600, C::Wav, E::Pcm16},
        {"AIFF", "a.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 2, 20000, C::Aiff, E::Pcm16},
        {"FLAC", "f.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 44100, C::Flac, E::Pcm16},
        {"Ogg Vorbis", "v.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, 44100, C::OggVorbis, E::Compressed},
        {"Ogg Opus", "o.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 2, 48000, C::OggOpus, E::Compressed},
        {"MP3", "m.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2, 44100, C::Mp3, E::Compressed},
    };
    for (const Made &m : made) {
        const QString path = fixture(d, m.file, {m.format, m.rate, m.channels, m.frames});
        // qFatal aborts the whole program: without the encoder there is no file, and a row holding
        // an empty path would look like a decoding failure.
        if (path.isEmpty())
            qFatal("this libsndfile cannot write %s", m.tag);
        // No slack even for the lossy formats. MP3, for one, stores blocks of 1152 frames and
        // 44100 is no multiple of that, so an exact count means the encoder's padding has been
        // trimmed.
        QTest::newRow(m.tag) << path << m.container << m.encoding << m.rate << m.channels << m.frames << qint64(0);
    }
    // Made by other encoders: lame with an ID3v2 tag and its gapless header, 1.2 s.
    QTest::newRow("MP3 from lame, ID3v2") << Data + QStringLiteral("/bip-lame.mp3") << C::Mp3 << E::Compressed << 44100
                                          << 2 << qint64(52920) << qint64(0);
    // GStreamer's AAC encoder in an MP4, 1.2 s at 44.1 kHz, decoded at 48 kHz stereo; the Windows
    // build has no AAC decoder (see refuses).
    if (!onWindows())
        QTest::newRow("M4A (AAC)") << Data + QStringLiteral("/bip-aac.m4a") << C::Aac << E::Compressed << 48000 << 2
                                   << qint64(57600) << qint64(2048);
}

void TestAudioDecoding::decodes()
{
    QFETCH(QString, path);
    QFETCH(AudioContainer, container);
    QFETCH(AudioEncoding, encoding);
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(qint64, frames);
    QFETCH(qint64, slack);

    // Starts at a value that neither expected outcome uses, so a scan that never reports progress
    // fails the comparison below.
    std::atomic<int> progress{-2};
    const ScanResult result = scanSound(FileName(path), {}, &progress);
    // A result holds either a scan or a failure; on failure the error number goes into the
    // message, as the row name alone would not tell why.
    QVERIFY2(result.scan, qPrintable(QStringLiteral("error %1").arg(int(result.failure.error))));
    const SourceInfo &source = result.scan->source;
    // To the end of what the header announced; AAC announces nothing.
    QCOMPARE(progress.load(), container == AudioContainer::Aac ? -1 : 999);
    QCOMPARE(source.container, container);
    QCOMPARE(source.encoding, encoding);
    QCOMPARE(source.rate, rate);
    QCOMPARE(source.channels, channels);
    QVERIFY2(std::abs(source.frames - frames) <= slack, qPrintable(QString::number(source.frames)));
    // The envelope covers it all, in 10 ms buckets, within the mix's range.
    const Envelope &e = result.scan->envelope;
    QCOMPARE(e.framesPerBucket, qint64(rate / 100));
    // Rounded up, so a partial last bucket counts: 11025 frames at 110 per bucket make 101
    // buckets, the last holding 25 frames.
    QCOMPARE(qint64(e.low.size()), (source.frames + e.framesPerBucket - 1) / e.framesPerBucket);
    // The size check above has already returned if the envelope is empty, so dereferencing the
    // maximum is valid here. The upper bound also catches channels added instead of averaged: the
    // stereo fixtures would then peak near 1.15.
    const float top = *std::max_element(e.high.begin(), e.high.end());
    QVERIFY2(top > 0.3f && top < 0.7f, qPrintable(QString::number(top)));

    // And the whole way: as much sound as fits at 8 kHz.
    const SoundResult sound = makeDeviceSound(FileName(path), 8000, {0, DeviceSamplesMax}, true);
    QVERIFY(sound.sound);
    // The length is frames * 8000 / rate rounded to nearest, in integers: doubling both sides lets
    // the added rate stand for one half. 44100 frames at 44100 Hz give 8000 samples, below the
    // device's limit.
    QCOMPARE(qint64(sound.sound->samples.size()), std::min<qint64>(DeviceSamplesMax, (source.frames * 16000 + rate) / (2 * rate)));
}

void TestAudioDecoding::refuses_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<AudioError>("error");
    QTest::addColumn<AudioContainer>("container");

    const QString d = m_dir.path();
    using C = AudioContainer;
    using E = AudioError;
    // Two seconds of stereo, whatever the rate, so that 60 % of the file still holds plenty of
    // sound before the cut.
    const auto made = [&](const char *name, int format, int rate) {
        return fixture(d, name, {format, rate, 2, 2 * qint64(rate)});
    };
    // The whole file is written first, as the argument of this call, and the shortened copy gets
    // its own name.
    const auto cut = [&](const char *name, const QString &whole) {
        return writeFile(d, QString::fromLatin1(name), head(whole, 0.6));
    };
    QTest::newRow("a rate no recorder makes") << made("slow.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 500) << E::NotAudio
                                              << C::Wav;
    // The names of the next rows promise WAV or MP3, yet the container must come out as Other: the
    // content decides, not the extension.
    QTest::newRow("text") << writeFile(d, QStringLiteral("notes.wav"), "Des notes, pas un son.\r\n") << E::NotAudio
                          << C::Other;
    QTest::newRow("empty") << writeFile(d, QStringLiteral("empty.mp3"), {}) << E::NotAudio << C::Other;
    // A fixed formula instead of random bytes, so that a failure can be repeated. The first byte
    // is 13 >> 3 = 1, which begins none of the containers tested here.
    QByteArray junk(5000, '\0');
    for (int i = 0; i < junk.size(); ++i)
        junk[i] = char((i * 7919 + 13) >> 3);
    QTest::newRow("binary junk") << writeFile(d, QStringLiteral("junk.wav"), junk) << E::NotAudio << C::Other;
    QTest::newRow("WAV cut short") << cut("cut.wav", made("whole.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100))
                                   << E::Truncated << C::Wav;
    QTest::newRow("AIFF cut short") << cut("cut.aiff", made("whole.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 44100))
                                    << E::Truncated << C::Aiff;
    QTest::newRow("FLAC cut short") << cut("cut.flac", made("whole.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100))
                                    << E::Truncated << C::Flac;
    QTest::newRow("Ogg cut short") << cut("cut.ogg", made("whole.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100))
                                   << E::Truncated << C::OggVorbis;
    QTest::newRow("MP3 cut short") << cut("cut.mp3", Data + QStringLiteral("/bip-lame.mp3")) << E::Truncated << C::Mp3;
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // The bad value sits in one channel, at frame 30000 of 40000: checking the first block or the
    // left channel would miss it. Integer PCM cannot hold a NaN, hence the float format.
    QTest::newRow("NaN") << writeSound(d, QStringLiteral("nan.wav"), {SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, 40000},
                                       [=](qint64 f, int c) { return f == 30000 && c == 1 ? nan : 0.1; })
                         << E::BadSamples << C::Wav;
    // Frame 99 is the last of 100, so the check has to reach the very end of the data.
    QTest::newRow("infinity") << writeSound(d, QStringLiteral("inf.wav"), {SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 8000, 1, 100},
                                            [=](qint64 f, int) { return f == 99 ? -inf : 0.1; })
                              << E::BadSamples << C::Wav;
    // A file cut before its index: no decoder makes anything of it, and the format is named.
    QTest::newRow("M4A cut short") << cut("cut.m4a", Data + QStringLiteral("/bip-aac.m4a")) << E::Unsupported << C::Aac;
    if (onWindows())
        QTest::newRow("M4A on Windows") << Data + QStringLiteral("/bip-aac.m4a") << E::Unsupported << C::Aac;
    QTest::newRow("a folder") << d << E::CannotOpen << C::Other;
    QTest::newRow("missing") << d + QStringLiteral("/missing.wav") << E::CannotOpen << C::Other;
    // Opening a FIFO for reading normally blocks until something writes to it, so this row would
    // hang if the file were opened like any other. An empty path means that none could be made,
    // and the row is left out.
    const QString fifo = hostile::fifo(d, QStringLiteral("fifo.wav"));
    if (!fifo.isEmpty())
        QTest::newRow("FIFO") << fifo << E::CannotOpen << C::Other;
}

void TestAudioDecoding::refuses()
{
    QFETCH(QString, path);
    QFETCH(AudioError, error);
    QFETCH(AudioContainer, container);

    const ScanResult scan = scanSound(FileName(path));
    // The container is compared too, since a failure carries it: a truncated FLAC must still be
    // named as FLAC, and a folder as Other.
    QVERIFY(!scan.scan);
    QCOMPARE(scan.failure.error, error);
    QCOMPARE(scan.failure.container, container);
}

void TestAudioDecoding::readErrorMidStream()
{
    const QString whole = fixture(m_dir.path(), "read-error.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 44100});
    QFile f(whole);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    FileAccess access;
    // Each call makes a new source over the same bytes, so the scan and the conversion below both
    // start afresh. The file has 44 + 44100 * 4 = 176444 bytes, which places 100000 well inside
    // the samples.
    access.open = [&](const QString &) { return std::make_unique<ScriptedSource>(bytes, 100000, EIO); };

    const ScanResult scan = scanSound(FileName(whole), access);
    QVERIFY(!scan.scan);
    QCOMPARE(scan.failure.error, AudioError::ReadError);
    // The system's own error number has to come through unchanged beside the general ReadError,
    // which sets this case apart from a file that simply ends too soon.
    QCOMPARE(scan.failure.systemError, EIO);
    const SoundResult sound = makeDeviceSound(FileName(whole), 8000, {20000, 5000}, true, access);
    QVERIFY(!sound.sound);
    QCOMPARE(sound.failure.error, AudioError::ReadError);
}

void TestAudioDecoding::soundStart_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("start"); // source frame
    QTest::addColumn<Selection>("at8000");

    const QString d = m_dir.path();
    // Two seconds, so 16000 samples at 8 kHz: enough for a selection to be limited by the device's
    // 11776 in some rows and by the end of the source in others.
    const SoundShape shape{SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1, 88200};
    const Signal tone = sine(1000, 0.5, 44100);
    // Noise as a recorder's: -50 dBFS or so, the same on every system.
    const Signal hiss = [](qint64 f, int) { return 0.003 * double(((f * 1103515245 + 12345) >> 8) % 2001 - 1000) / 1000; };
    // 0.5 s = bucket 50: 22050 - 220 (5 ms).
    QTest::newRow("silence, then a tone at 0.5 s")
        << writeSound(d, QStringLiteral("late.wav"), shape, [&](qint64 f, int c) { return f < 22050 ? 0.0 : tone(f, c); })
        << qint64(21830) << Selection{3960, 11776};
    // Hiss must not count as sound. The start is 44100 - 220 = 43880, or 7960 at 8 kHz, and 16000
    // - 7960 leaves 8040, less than the device could hold.
    QTest::newRow("hiss, then a tone at 1 s")
        << writeSound(d, QStringLiteral("hiss.wav"), shape,
                      [&](qint64 f, int c) { return hiss(f, c) + (f < 44100 ? 0.0 : tone(f, c)); })
        << qint64(43880) << Selection{7960, 8040};
    // Nothing lies before frame 0, so the 5 ms lead is dropped here instead of giving a negative
    // start.
    QTest::newRow("a tone from the first frame") << writeSound(d, QStringLiteral("tone.wav"), shape, tone) << qint64(0)
                                                 << Selection{0, 11776};
    // With no sound to find, the start falls back to the beginning and the selection is as long as
    // fits.
    QTest::newRow("silence throughout") << writeSound(d, QStringLiteral("silence.wav"), shape, [](qint64, int) { return 0.0; })
                                        << qint64(0) << Selection{0, 11776};
    // lame's own: 0.2 s of silence, then the tone rising over 10 ms.
    QTest::newRow("MP3 from lame") << Data + QStringLiteral("/bip-lame.mp3") << qint64(8600) << Selection{1560, 8040};
    // A file without frames is still a valid scan; the refusal comes later, when a sound is asked
    // for.
    QTest::newRow("no frame at all") << writeSound(d, QStringLiteral("nothing.wav"), {shape.format, 44100, 2, 0}, tone)
                                     << qint64(0) << Selection{0, 0};
}

void TestAudioDecoding::soundStart()
{
    QFETCH(QString, path);
    QFETCH(qint64, start);
    QFETCH(Selection, at8000);

    const ScanResult scan = scanSound(FileName(path));
    QVERIFY(scan.scan);
    QCOMPARE(scan.scan->soundStart, start);
    // Turns source frames into samples at the device rate: 21830 * 8000 / 44100 = 3960.09, so
    // 3960.
    const Selection selection = defaultSelection(*scan.scan, 8000);
    QCOMPARE(selection.start, at8000.start);
    QCOMPARE(selection.length, at8000.length);
    // An empty selection is no error by itself, but converting it must give NothingKept instead of
    // a sound without samples.
    if (at8000.length == 0) {
        const SoundResult sound = makeDeviceSound(FileName(path), 8000, selection, true);
        QVERIFY(!sound.sound);
        QCOMPARE(sound.failure.error, AudioError::NothingKept);
    }
}

void TestAudioDecoding::envelopeStaysBounded()
{
    // 6,000,000 frames of 8-bit zeros (-1 full scale), holes on the disk: past 65536 buckets of
    // 80 frames they merge into 160-frame ones, 37500 in all.
    const QByteArray header = wave::riff(wave::fmt(1, 8000, 1)).left(36) + "data" + wave::le32(6000000);
    QByteArray fixed = header;
    // The RIFF size counts what follows its own field, so 8 bytes less than the file: 44 + 6000000
    // - 8. The four bytes are replaced in place to keep the header at 44.
    fixed.replace(4, 4, wave::le32(36 + 6000000));
    const QString path = hostile::sparse(m_dir.path(), QStringLiteral("long.wav"), fixed, 44 + 6000000);
    QVERIFY(!path.isEmpty());

    const ScanResult scan = scanSound(FileName(path));
    QVERIFY(scan.scan);
    QCOMPARE(scan.scan->source.frames, qint64(6000000));
    QCOMPARE(scan.scan->envelope.framesPerBucket, qint64(160));
    // 6000000 / 80 would be 75000 buckets; joining them in pairs halves that, and no frame is left
    // over.
    QCOMPARE(scan.scan->envelope.low.size(), size_t(37500));
    QCOMPARE(scan.scan->envelope.low.back(), -1.0f);
    QCOMPARE(scan.scan->envelope.high.front(), -1.0f);
}

// No window is needed, so the tests run without a display. The moc file is included because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestAudioDecoding)
#include "tst_audiodecoding.moc"
