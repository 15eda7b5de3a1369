/*
 * Feeds loadWave() with files assembled byte by byte in a temporary directory and checks the
 * messages it reports, whether a sound results, and which bytes were captured. Each row of
 * load_data() pairs a file with its expected effects and samples; load() writes the file, puts the
 * real path into the expectations and compares. The second pair of tests varies just the sample
 * count, to pin the rounding of the percentage line. Expected samples begin after the first two
 * data bytes, which the loader skips.
 */
#include "tests/support/Effects.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WaveImages.h"
#include "sound/WaveLoader.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace wave;

// Lets Effects travel through QVariant, which a Qt Test column type needs. It has to stand outside
// the unnamed namespace.
Q_DECLARE_METATYPE(Effects)

namespace {
// The rows are built before the file has a path, so this marker holds its place until load()
// replaces it.
const QString PathLine = QStringLiteral("<path>");
const QString ReadPastEnd = QStringLiteral("Read beyond end of file.");
const QString NotMono = QStringLiteral("Le fichier doit être en mono !");
const QString HighRate = QStringLiteral("La sampling rate ne devrait pas dépasser 22500hz!");

QString mode8(quint32 rate) { return QStringLiteral("Mode mono 8 bits - %1hz").arg(rate); }
QString mode16(quint32 rate) { return QStringLiteral("Mode mono 16 bits - %1hz").arg(rate); }
QString percent(int p) { return QStringLiteral("Son wave = %1% memoire.").arg(p); }
// Takes the place of the percentage line when the sound has more than 11776 samples.
const QString Truncated = QStringLiteral("Son wave tronqué à 11ko !");

// Every other byte from start: what a two-byte-per-sample capture keeps.
QByteArray everyOther(const QByteArray &bytes, int start)
{
    QByteArray out;
    // With start 3 and 12 bytes it keeps indices 3, 5, 7, 9 and 11: two bytes are skipped, then
    // the second byte of each pair is taken, the high one in little-endian order.
    for (int i = start; i < bytes.size(); i += 2)
        out.append(bytes[i]);
    return out;
}
}

class TestWaveLoader : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs this with load() by its _data suffix and calls load() once per row.
    void load_data();
    void load();
    void roundsHalvesToEven_data();
    void roundsHalvesToEven();

private:
    // Shared by the rows of both tests and removed with its files when the test object is
    // destroyed.
    QTemporaryDir m_dir;
};

void TestWaveLoader::load_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Effects>("effects"); // PathLine stands for the file's path
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QByteArray>("captured"); // SoundBuffer from index 1; its size is SoundCount

    // The number in each name is the size of the data chunk, two more than the samples expected
    // from it: r61 yields 59.
    const QByteArray r61 = ramp(61), r179 = ramp(179), r11778 = ramp(11778), r11779 = ramp(11779), r20000 = ramp(20000);
    // The two lines reported once the header is accepted; most expectations below begin with them.
    const Effects head8 = {memoLine(PathLine), memoLine(mode8(22050))};
    const Effects head16 = {memoLine(PathLine), memoLine(mode16(22050))};
    // Takes the list by value, so extending it leaves head8 and head16 unchanged for the next row.
    auto with = [](Effects e, std::initializer_list<Effect> more) {
        e.insert(e.end(), more);
        return e;
    };

    // Counts and the percentage line.
    QTest::newRow("8-bit, 59 samples") << true << mono8(r61) << with(head8, {memoLine(percent(0))}) << true << r61.mid(2);
    // 177 / 118 = 1.5, which goes to the even 2.
    QTest::newRow("8-bit, 177 samples") << true << mono8(r179) << with(head8, {memoLine(percent(2))}) << true << r179.mid(2);
    // The largest sound that still gets a percentage: 11776 / 118 is about 99.8, shown as 100.
    QTest::newRow("8-bit, 11776 samples") << true << mono8(r11778) << with(head8, {memoLine(percent(100))}) << true
                                          << r11778.mid(2);
    // One sample more changes the message, yet that sample is still captured.
    QTest::newRow("8-bit, 11777 samples") << true << mono8(r11779) << with(head8, {memoLine(Truncated)}) << true
                                          << r11779.mid(2);
    // The capture stops at 11777 samples, whatever follows.
    QTest::newRow("8-bit, 19998 samples") << true << mono8(r20000) << with(head8, {memoLine(Truncated)}) << true
                                          << r20000.mid(2, 11777);
    // Both bytes are skipped and no sample remains. That still counts as a loaded sound, with a
    // count of 0.
    QTest::newRow("nothing after the skipped bytes") << true << mono8(ramp(2)) << with(head8, {memoLine(percent(0))})
                                                     << true << QByteArray();
    // The two skipped bytes are exactly the first 16-bit sample, so 2000 remain and the expected
    // ramp starts at 1. 2000 / 118 is about 16.9, hence 17.
    QTest::newRow("16-bit, 2001 samples") << true << riff(fmt(1, 22050, 2) + chunk("data", samples16(2001)))
                                          << with(head16, {memoLine(percent(17))}) << true << ramp(2000, 1);

    // Channels: the whole 16-bit count must be 1.
    QTest::newRow("stereo") << true << riff(fmt(2, 22050, 2) + chunk("data", r61)) << Effects{infoBox(NotMono)} << false
                            << QByteArray();
    // 256 is stored as the bytes 0x00 0x01, so a test of the second byte alone would take it for
    // mono. The path line is absent because the channel check comes before it.
    QTest::newRow("channels 0x00 0x01") << true << riff(fmt(256, 22050, 1) + chunk("data", r61))
                                        << Effects{infoBox(NotMono)} << false << QByteArray();

    // Rates: the whole 32-bit field is shown and tested.
    QTest::newRow("rate 25000") << true << mono8(r61, 25000)
                                << Effects{memoLine(PathLine), memoLine(mode8(25000)), memoLine(percent(0))} << true
                                << r61.mid(2);
    // One above the highest rate accepted without a box. The box is a warning: it appears between
    // the path and mode lines, and the sound loads all the same.
    QTest::newRow("rate 25001") << true << mono8(r61, 25001)
                                << Effects{memoLine(PathLine), infoBox(HighRate), memoLine(mode8(25001)), memoLine(percent(0))}
                                << true << r61.mid(2);
    QTest::newRow("rate 88200, 16-bit")
        << true << riff(fmt(1, 88200, 2) + chunk("data", samples16(60)))
        << Effects{memoLine(PathLine), infoBox(HighRate), memoLine(mode16(88200)), memoLine(percent(0))} << true
        << ramp(59, 1);
    // 90536 = 65536 + 25000, so reading just the low 16 bits would give an acceptable rate and no
    // box.
    QTest::newRow("rate 90536, low half 25000")
        << true << mono8(r61, 90536)
        << Effects{memoLine(PathLine), infoBox(HighRate), memoLine(mode8(90536)), memoLine(percent(0))} << true << r61.mid(2);

    // Only the data chunk is sound, when its length can be believed.
    const QByteArray list = chunk("LIST", "INFOISFT" + le32(6) + "Lavf\0\0");
    // The data length is honoured here, so the bytes of the LIST chunk do not become samples.
    QTest::newRow("chunk after the data") << true << riff(fmt(1, 22050, 1) + chunk("data", r61) + list)
                                          << with(head8, {memoLine(percent(0))}) << true << r61.mid(2);
    // Put together without chunk(), because the length field must disagree with the real size.
    const QByteArray streamed = "data" + le32(0xFFFFFFFF) + r61;
    // With no usable length the LIST chunk is captured as sound as well, which lifts the count
    // past 59 and the percentage from 0 to 1.
    QTest::newRow("length 0xFFFFFFFF reads to the end") << true << riff(fmt(1, 22050, 1) + streamed + list)
                                                        << with(head8, {memoLine(percent(1))}) << true
                                                        << r61.mid(2) + list;
    QTest::newRow("length past the end reads to the end")
        << true << riff(fmt(1, 22050, 1) + "data" + le32(1000) + r61) << with(head8, {memoLine(percent(0))}) << true
        << r61.mid(2);
    // A length of 1 cannot even cover the two skipped bytes, so it is disregarded.
    QTest::newRow("length 1 reads to the end") << true << riff(fmt(1, 22050, 1) + "data" + le32(1) + r61)
                                               << with(head8, {memoLine(percent(0))}) << true << r61.mid(2);
    const QByteArray odd16 = samples16(10) + "Z";
    // The length bounds the capture: after the skip, nine whole pairs remain and the single last
    // byte is dropped.
    QTest::newRow("16-bit, odd byte closing the chunk")
        << true << riff(fmt(1, 22050, 2) + chunk("data", odd16) + list) << with(head16, {memoLine(percent(0))}) << true
        << ramp(9, 1);
    // The same bytes without a usable length: the last byte starts a pair whose second half is
    // missing, so the read fails and the samples already taken are not delivered.
    QTest::newRow("16-bit, odd byte at the end of a streamed file")
        << true << riff(fmt(1, 22050, 2) + "data" + le32(0xFFFFFFFF) + odd16)
        << with(head16, {errorBox(ReadPastEnd)}) << false << QByteArray();

    // Tags are found whole, wherever a stray first letter sits.
    QTest::newRow("RIFF size holding 'f'") << true << "RIFF" + le32(0x66) + "WAVE" + fmt(1, 22050, 1) + chunk("data", r61)
                                           << with(head8, {memoLine(percent(0))}) << true << r61.mid(2);
    // The letters d in the comment text start matches that fail; the search must go on to the real
    // tag.
    QTest::newRow("'d' in a text chunk before the data")
        << true << riff(fmt(1, 22050, 1) + chunk("LIST", "INFOICMT" + le32(6) + "dodo!\0") + chunk("data", r61))
        << with(head8, {memoLine(percent(0))}) << true << r61.mid(2);
    QTest::newRow("'f' right before \"fmt \"") << true << riff(chunk("JUNK", "f") + fmt(1, 22050, 1) + chunk("data", r61))
                                               << with(head8, {memoLine(percent(0))}) << true << r61.mid(2);
    // The bytes run "datdata". The second d ends the failed match but also begins the right one,
    // so a search that discarded it would miss the tag.
    QTest::newRow("\"dat\" right before \"data\"")
        << true << riff(fmt(1, 22050, 1) + chunk("LIST", "xdat") + chunk("data", r61))
        << with(head8, {memoLine(percent(0))}) << true << r61.mid(2);
    // Block align 'd', then 'a', "ta" as bits per sample: the data search starts on the block-align byte.
    const QByteArray r12 = ramp(12);
    // Block align and bits per sample together spell "data", and the following 12 is then read as
    // the chunk length. The block-align byte is 'd', not 1, so samples are taken as 16-bit: bytes
    // 3, 5, 7, 9 and 11 of r12.
    QTest::newRow("block align byte begins \"data\"")
        << true << riff("fmt " + le32(16) + le16(1) + le16(1) + le32(22050) + le32(0) + "data" + le32(12) + r12)
        << with(head16, {memoLine(percent(0))}) << true << everyOther(r12, 3);

    // The block-align byte decides the sample size.
    const QByteArray r102 = ramp(102);
    // Any value above 1 seen here means pairs: of the 100 bytes after the skip, 50 are kept.
    QTest::newRow("block align 3") << true << riff(fmt(1, 22050, 3) + chunk("data", r102))
                                   << with(head16, {memoLine(percent(0))}) << true << everyOther(r102, 3);
    // Zero gets the 16-bit mode line although each single byte is kept, so the message and the
    // capture width do not follow the same condition.
    QTest::newRow("block align 0") << true << riff(fmt(1, 22050, 0, 8) + chunk("data", r12))
                                   << with(head16, {memoLine(percent(0))}) << true << r12.mid(2);

    // Not a sound: quiet stops.
    QTest::newRow("empty file") << true << QByteArray() << Effects{} << false << QByteArray();
    QTest::newRow("text, no tag") << true << QByteArray("hello world\r\n") << Effects{} << false << QByteArray();
    // The explicit size is needed because the string holds zero bytes, at which the constructor
    // would otherwise stop: 4 + 4 + 4 + 1 = 13.
    QTest::newRow("ends on 'f'") << true << QByteArray("RIFF\0\0\0\0WAVEf", 13) << Effects{} << false << QByteArray();
    QTest::newRow("ends on \"fmt \"") << true << QByteArray("RIFF\0\0\0\0WAVEfmt ", 16) << Effects{} << false
                                      << QByteArray();
    // The header was already reported when the search for data runs out, so its two lines stay
    // without any sound.
    QTest::newRow("no data chunk") << true << riff(fmt(1, 22050, 1)) << head8 << false << QByteArray();
    // A file ending right after the complete tag stops quietly, whereas one ending inside the
    // length field below gives an error box.
    QTest::newRow("ends on \"data\"") << true << riff(fmt(1, 22050, 1) + "data") << head8 << false << QByteArray();
    QTest::newRow("ends on \"dat\"") << true << riff(fmt(1, 22050, 1) + "dat") << head8 << false << QByteArray();

    // Reads past the end and a missing file.
    QTest::newRow("ends in the format chunk") << true << riff("fmt " + le32(16) + le16(1)) << Effects{errorBox(ReadPastEnd)}
                                              << false << QByteArray();
    // Two of the four rate bytes are present. The channel count was already accepted, so the path
    // line comes before the error.
    QTest::newRow("ends in the rate") << true << riff("fmt " + le32(16) + le16(1) + le16(1) + le16(22050))
                                      << Effects{memoLine(PathLine), errorBox(ReadPastEnd)} << false << QByteArray();
    QTest::newRow("ends in the data length") << true << riff(fmt(1, 22050, 1) + "data\x10") << with(head8, {errorBox(ReadPastEnd)})
                                             << false << QByteArray();
    // A length of 0 is not believed, so the loader reads on, and the second of the two skipped
    // bytes is missing.
    QTest::newRow("ends in the skipped bytes") << true << riff(fmt(1, 22050, 1) + "data" + le32(0) + "\x01")
                                               << with(head8, {errorBox(ReadPastEnd)}) << false << QByteArray();
    QTest::newRow("missing file") << false << QByteArray() << Effects{errorBox(QStringLiteral("I/O error 103."))} << false
                                  << QByteArray();
}

void TestWaveLoader::load()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, file);
    QFETCH(Effects, effects);
    QFETCH(bool, loaded);
    QFETCH(QByteArray, captured);

    QVERIFY(m_dir.isValid());
    const QString name = fileNameOfTag(QTest::currentDataTag(), ".wav");
    // For the missing file the path is composed but nothing is written.
    const QString path = exists ? writeFile(m_dir.path(), name, file) : m_dir.filePath(name);
    // Works on the fetched copy. Native separators are expected because that is how the loader
    // shows the path.
    for (Effect &e : effects)
        if (e.kind == Effect::Kind::MemoLine && e.text == PathLine)
            e.text = QDir::toNativeSeparators(path);

    const WaveLoad load = loadWave(path);
    // Compared ahead of the early return, so refused files have their messages checked too.
    QCOMPARE(describe(load.effects), describe(effects));
    QCOMPARE(load.sound.has_value(), loaded);
    // Without a sound the optional is empty and must not be dereferenced below.
    if (!loaded)
        return;

    const CapturedSound &sound = *load.sound;
    QCOMPARE(sound.count, int(captured.size()));
    // Samples start at index 1; index 0 stays zero and is not included in count.
    QCOMPARE(sound.buffer[0], std::uint8_t(0));
    const QByteArray stored(reinterpret_cast<const char *>(sound.buffer.data()) + 1, sound.count);
    QCOMPARE(stored, captured);
    // The rest of the buffer must be zero, so no stray bytes lie behind the last sample.
    for (std::size_t i = std::size_t(sound.count) + 1; i < sound.buffer.size(); ++i)
        QCOMPARE(sound.buffer[i], std::uint8_t(0));

    // The image is the leading zero, at most SoundImageSize - 1 samples, then zeros up to its
    // fixed size. Cutting with left() keeps the padding length below from going negative on the
    // longest captures.
    QByteArray expectedImage = QByteArray(1, '\0') + captured.left(SoundImageSize - 1);
    expectedImage.append(QByteArray(SoundImageSize - expectedImage.size(), '\0'));
    QCOMPARE(soundImage(sound.buffer, sound.count), expectedImage);
}

// The percentage around each half, and at the top of the range.
void TestWaveLoader::roundsHalvesToEven_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("percent");
    // The expected values agree with count / 118: 59 gives 0.5, 177 gives 1.5, 295 gives 2.5 and
    // 413 gives 3.5, which go to the even neighbours 0, 2, 2 and 4. The rows for 58 and 60 stand
    // on either side of the first half.
    QTest::newRow("58") << 58 << 0;
    QTest::newRow("59") << 59 << 0;
    QTest::newRow("60") << 60 << 1;
    QTest::newRow("177") << 177 << 2;
    QTest::newRow("295") << 295 << 2;
    QTest::newRow("413") << 413 << 4;
    QTest::newRow("11741") << 11741 << 100; // 99.5
    QTest::newRow("11776") << 11776 << 100;
}

void TestWaveLoader::roundsHalvesToEven()
{
    QFETCH(int, count);
    QFETCH(int, percent);
    // Two bytes are added because the loader skips that many before it counts.
    const QString path = writeFile(m_dir.path(), QStringLiteral("round.wav"), mono8(ramp(count + 2)));
    const WaveLoad load = loadWave(path);
    QVERIFY(load.sound);
    QCOMPARE(load.sound->count, count);
    // The percentage line is the last effect of a successful load. The :: is needed because the
    // local integer hides the helper function of the same name.
    QCOMPARE(load.effects.back().text, ::percent(percent));
}

// Runs with a QCoreApplication, so no display is needed; the boxes are compared as data and never
// opened.
QTEST_GUILESS_MAIN(TestWaveLoader)
#include "tst_waveloader.moc"
