/*
 * Drives the sound page inside a real AtelierWindow: reading a sound, choosing the part to keep by
 * mouse, keys or typing, listening, saving and sending. A selection is a start and a length in
 * samples at the chosen rate, so a change of rate changes its numbers. Reading and making the
 * sound both take place away from the test's flow, so openSound() and saveAs() wait for them
 * before anything is compared. What the page saves is checked against the sound command, fixed
 * hashes and the main program's loader. Listening is checked against a private sound server where
 * one can be run.
 */
#include "atelier/AtelierWindow.h"
#include "atelier/SoundCommand.h"
#include "atelier/SoundPage.h"
#include "atelier/WaveformPicture.h"
#include "loading/LoadRunner.h"
#include "sound/WaveLoader.h"
#include "tests/support/Effects.h"
#include "tests/support/KeyboardReach.h"
#include "tests/support/Modals.h"
#include "tests/support/Platform.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WaveImages.h"
#ifndef Q_OS_WIN
#include "preview/PlayerProgram_unix.h"
#include "tests/support/SoundServer.h"
#include "tests/support/StandInMain.h"
#endif

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

namespace {
const QString Data = QStringLiteral(TRAVOMEL_AUDIO_DATA);
const QString Title = QStringLiteral("Atelier Travomel GPS");

// A quarter of a second of silence, then two seconds of a 440 Hz tone: 18000 samples at 8 kHz, the
// first sound at 0.25 s, the default part from sample 1960 (5 ms before it).
double toneAfterSilence(qint64 frame, int)
{
    // The same in both channels, and at half of full scale, so that normalising has an effect. The
    // tone starts after exactly 110 cycles of 440 Hz, hence from zero, without a click.
    return frame < 11025 ? 0.0 : 0.5 * std::sin(2 * M_PI * 440 * double(frame) / 44100);
}

// A WAVE that takes its time: 16-bit mono at 8 kHz, a read every few milliseconds, until stopped.
class SlowWave : public ByteSource
{
public:
    // The size field of a RIFF header leaves out its own first 8 bytes, hence 36 and not 44 on top
    // of the data.
    SlowWave()
        : m_head("RIFF" + wave::le32(36 + DataSize) + "WAVE" + wave::fmt(1, 8000, 2) + "data" + wave::le32(DataSize))
    {
    }
    // Makes up the file as it goes: header bytes while the position lies within the header, zeros
    // (silence) after it, so that 50 MiB need no memory. The last block is cut to what remains,
    // and at the end the count is 0. At 4096 bytes and at least 5 ms a read, the whole takes over
    // a minute.
    qint64 read(char *data, qint64 max, int &) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const qint64 count = std::min<qint64>({max, 4096, size() - m_at});
        for (qint64 i = 0; i < count; ++i)
            data[i] = m_at + i < m_head.size() ? m_head[qsizetype(m_at + i)] : '\0';
        m_at += count;
        return count;
    }
    bool rewind(int &) override
    {
        m_at = 0;
        return true;
    }
    // Moves the position alone; the next read() works out its bytes from there, so jumping back
    // into the header gives the header again.
    bool seek(qint64 pos, int &) override
    {
        m_at = pos;
        return true;
    }
    qint64 size() const override { return m_head.size() + DataSize; }

private:
    // 52428800 bytes, which at 16000 a second would be some 55 minutes of sound.
    static constexpr quint32 DataSize = 50u << 20;
    QByteArray m_head;
    qint64 m_at = 0;
};

// An unreadable file gives an empty result, which matches no hash, so the comparison fails.
QByteArray sha256Of(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex()
                                          : QByteArray();
}

// Empty for a file that cannot be opened. Two missing files would therefore compare equal, so
// callers first make sure that both were written.
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}

class TestSoundPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void readsAndSaves();
    void sameBytesOnEverySystem_data();
    void sameBytesOnEverySystem();
    void pointerAndKeyboard();
    void refused_data();
    void refused();
    void cancelledRead();
    void listensAsTheDevicePlays();
    void listenWithoutOutput();
    void sendWithMain();
    void keyboardAndNames();

private:
    // The name and the type must both match, or the result is null; the object names used here
    // have to follow those in the page.
    template <typename T>
    T *child(const char *name) const
    {
        return m_window->findChild<T *>(QLatin1String(name));
    }
    bool openSound(const QString &path);
    bool saveAs(const QString &path);
    QString statusText() const { return child<QLabel>("soundStatusLabel")->text(); }

    // Shared by the tests, so files saved by one are still there for the next. The tests write
    // under different names.
    QTemporaryDir m_dir;
    QString m_tone;
    std::unique_ptr<AtelierWindow> m_window;
    // This and the waveform belong to the window: both pointers are stale after cleanup() and are
    // found again by init().
    SoundPage *m_page = nullptr;
    WaveformPicture *m_waveform = nullptr;
};

void TestSoundPage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_tone = writeSound(m_dir.path(), QStringLiteral("sonnerie.wav"),
                        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 44100 * 9 / 4}, toneAfterSilence);
    QVERIFY(!m_tone.isEmpty());
    // Text under a sound's name: it has to reach this page and be refused there for what it
    // contains.
    writeFile(m_dir.path(), QStringLiteral("lettre.wav"), "Bonjour,\nà bientôt.\n");
    QFile whole(writeSound(m_dir.path(), QStringLiteral("entier.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 44100},
                           toneAfterSilence));
    QVERIFY(whole.open(QIODevice::ReadOnly));
    // The header survives in the first half and still announces 44100 frames, of which about half
    // are present.
    writeFile(m_dir.path(), QStringLiteral("coupe.wav"), whole.read(whole.size() / 2));
    QVERIFY(QFile::copy(Data + QStringLiteral("/bip-aac.m4a"), m_dir.filePath(QStringLiteral("bip.m4a"))));
#ifndef Q_OS_WIN
    // Set before a window exists, so that the listening tests use the player named by the build.
    setPlayerProgram(QStringLiteral(TRAVOMEL_PLAYER));
#endif
}

// Runs before each test and before each row of a data-driven one, so a row starts with no sound
// open and an empty choice.
void TestSoundPage::init()
{
    m_window = std::make_unique<AtelierWindow>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_page = m_window->findChild<SoundPage *>();
    m_waveform = child<WaveformPicture>("waveform");
    QVERIFY(m_page && m_waveform);
}

void TestSoundPage::cleanup()
{
    m_window.reset();
    // Two tests point this at servers of their own; left set, it would reach the tests that
    // follow.
    qunsetenv("PULSE_SERVER");
}

// The spy comes before the opening, and wait() sees what is emitted from then on by the event
// loop. The result says that the reading ended in time; a refused file gives true as well.
bool TestSoundPage::openSound(const QString &path)
{
    QSignalSpy ended(m_page, &SoundPage::readEnded);
    m_window->openFile(path);
    return ended.wait(20000);
}

bool TestSoundPage::saveAs(const QString &path)
{
    // The sound is made off the window's thread: the dialog comes once it is there.
    chooseInNextFileDialog(path);
    QTest::mouseClick(child<QPushButton>("soundSaveButton"), Qt::LeftButton);
    // The file alone may be there before it is complete, and the status alone does not say which
    // file, so both are awaited. A second save from the same window to an existing path could be
    // satisfied by the first one's status.
    return QTest::qWaitFor([&] { return QFile::exists(path) && statusText().startsWith(QStringLiteral("Écrit")); }, 20000);
}

void TestSoundPage::readsAndSaves()
{
    QVERIFY(openSound(m_tone));
    // A sound file dropped or named goes to this page.
    QCOMPARE(m_window->findChild<QTabWidget *>()->currentWidget(), m_page);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("sonnerie.wav — Atelier Travomel GPS"));
    QCOMPARE(child<QLabel>("soundSourceLabel")->text(), QStringLiteral("Son : sonnerie.wav — WAV 16 bits, 44100 Hz, stéréo, 2,25 s"));
    // 2.25 s at 8 kHz, the rate to be written, and not the source's 99225 frames.
    QCOMPARE(m_waveform->total(), qint64(18000));
    // The first sound is at sample 2000; 5 ms less, or 40 samples, gives 1960. From there 16040
    // samples remain, and the device keeps 11776 of them.
    QCOMPARE(m_page->selection(), (Selection{1960, 11776}));
    // 1960 / 8000 s; the length below is 11776 / 8000 s.
    QCOMPARE(child<QDoubleSpinBox>("startSpin")->value(), 0.245);
    QCOMPARE(child<QDoubleSpinBox>("lengthSpin")->value(), 1.472);
    QCOMPARE(child<QLabel>("soundSummaryLabel")->text(),
             QStringLiteral("Montage : 8000 Hz, 11 776 échantillons, 1,47 s — 100% de la mémoire du montage"));
    QVERIFY(child<QCheckBox>("normaliseCheck")->isChecked());

    const QString saved = m_dir.filePath(QStringLiteral("sonnerie-montage.wav"));
    QVERIFY(saveAs(saved));
    QCOMPARE(statusText(), QStringLiteral("Écrit : %1 (8000 Hz, 11 776 échantillons, 1,47 s)").arg(QDir::toNativeSeparators(saved)));
    // What the command writes for the same choice, byte for byte.
    const QString byCommand = m_dir.filePath(QStringLiteral("commande.wav"));
    // No options: the command's defaults must be the choice that the page makes by itself, namely
    // 8 kHz, the part from the first sound, normalised.
    QCOMPARE(runSoundCommand({QFile::encodeName(m_tone), "-o", QFile::encodeName(byCommand)}).exitCode, 0);
    QCOMPARE(contentsOf(saved), contentsOf(byCommand));
    // The main program's loader takes it whole, without a word of warning.
    const WaveLoad load = loadWave(FileName(saved));
    QCOMPARE(describe(load.effects), (QStringList{"memo: " + QDir::toNativeSeparators(saved), "memo: Mode mono 8 bits - 8000hz",
                                                  "memo: Son wave = 100% memoire."}));
    QCOMPARE(load.sound->count, 11776);
}

void TestSoundPage::sameBytesOnEverySystem_data()
{
    QTest::addColumn<QString>("path");
    // Of the file the Linux build writes: the Windows build must write the same bytes.
    QTest::addColumn<QByteArray>("sha256");
    // These cases serve the command's test too, which ties both ways of making a sound to one set
    // of hashes.
    for (const SameBytesCase &c : sameBytesCases(m_dir.path(), Data))
        QTest::newRow(c.name) << c.path << c.sha256;
}

void TestSoundPage::sameBytesOnEverySystem()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, sha256);
    QVERIFY(openSound(path));
    // Named after the source, with a suffix that keeps the source itself from being overwritten.
    const QString saved = m_dir.filePath(QFileInfo(path).completeBaseName() + QStringLiteral("-page.wav"));
    QVERIFY(saveAs(saved));
    QCOMPARE(sha256Of(saved), sha256);
}

void TestSoundPage::pointerAndKeyboard()
{
    QVERIFY(openSound(m_tone));
    auto *start = child<QDoubleSpinBox>("startSpin");
    auto *length = child<QDoubleSpinBox>("lengthSpin");
    // Samples to a pixel. The pointer cannot aim finer than this, so the checks after mouse moves
    // allow a pixel or two, while those after keys are exact.
    const double perPixel = 18000.0 / m_waveform->width(); // the whole sound is shown
    const int y = m_waveform->height() / 2;
    auto at = [&](qint64 sample) { return QPoint(int(m_waveform->xOf(sample)), y); };

    // The part dragged 100 pixels right: it keeps its length.
    Selection before = m_page->selection();
    // Pressed 3000 samples inside the part, well away from both ends, so that the whole part is
    // taken and not an edge. It can start no later than 18000 - 11776 = 6224, so the waveform must
    // be wider than some 422 pixels for 100 of them to fit.
    QTest::mousePress(m_waveform, Qt::LeftButton, {}, at(before.start + 3000));
    for (int dx = 10; dx <= 100; dx += 10)
        QTest::mouseMove(m_waveform, at(before.start + 3000) + QPoint(dx, 0));
    QTest::mouseRelease(m_waveform, Qt::LeftButton, {}, at(before.start + 3000) + QPoint(100, 0));
    Selection after = m_page->selection();
    QCOMPARE(after.length, before.length);
    QVERIFY2(std::abs(double(after.start - before.start) - 100 * perPixel) <= 2 * perPixel, qPrintable(QString::number(after.start)));
    // Eight samples make a millisecond, and the box shows whole milliseconds: sample 1960 would
    // read 0.245.
    QCOMPARE(start->value(), std::round(after.start / 8.0) / 1000);

    // Its end dragged 200 pixels left: shorter, from the same start.
    before = after;
    const QPoint end = at(before.start + before.length);
    // Pressed right on the end of the part, which takes hold of that edge and leaves the start
    // where it is.
    QTest::mousePress(m_waveform, Qt::LeftButton, {}, end);
    for (int dx = 20; dx <= 200; dx += 20)
        QTest::mouseMove(m_waveform, end - QPoint(dx, 0));
    QTest::mouseRelease(m_waveform, Qt::LeftButton, {}, end - QPoint(200, 0));
    after = m_page->selection();
    QCOMPARE(after.start, before.start);
    QVERIFY2(std::abs(double(before.length - after.length) - 200 * perPixel) <= 2 * perPixel, qPrintable(QString::number(after.length)));
    QCOMPARE(length->value(), std::round(after.length / 8.0) / 1000);

    // A click before it moves it there, as long as fits.
    QTest::mouseClick(m_waveform, Qt::LeftButton, {}, QPoint(int(m_waveform->xOf(1000)), y));
    after = m_page->selection();
    QVERIFY2(std::abs(after.start - 1000) <= perPixel, qPrintable(QString::number(after.start)));
    // The length shortened by the drag is not kept: a click gives the full 11776 again, which
    // fits, as 1000 + 11776 is below 18000.
    QCOMPARE(after.length, 11776);

    // From the keyboard: 10 ms a step (80 samples), 100 ms with Ctrl; Shift moves the end.
    m_waveform->setFocus();
    before = m_page->selection();
    QTest::keyClick(m_waveform, Qt::Key_Right);
    QCOMPARE(m_page->selection(), (Selection{before.start + 80, 11776}));
    QTest::keyClick(m_waveform, Qt::Key_Left, Qt::ControlModifier);
    // One step right and ten left: 80 - 800 = -720 from where it was. The click near sample 1000
    // left room for this before the sound's beginning.
    QCOMPARE(m_page->selection(), (Selection{before.start + 80 - 800, 11776}));
    QTest::keyClick(m_waveform, Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(m_page->selection(), (Selection{before.start - 720, 11776 - 80}));
    QTest::keyClick(m_waveform, Qt::Key_End);
    // End moves the part, keeping its length, until it touches the end of the sound: 18000 - 11696
    // = 6304.
    QCOMPARE(m_page->selection(), (Selection{18000 - 11696, 11696}));
    QTest::keyClick(m_waveform, Qt::Key_Right, Qt::ShiftModifier); // no further than the sound's end
    QCOMPARE(m_page->selection(), (Selection{18000 - 11696, 11696}));
    QTest::keyClick(m_waveform, Qt::Key_Home);
    QCOMPARE(m_page->selection(), (Selection{0, 11696}));
    // 11696 of 11776 is 99.3%, shown as 99%.
    QCOMPARE(child<QLabel>("soundSummaryLabel")->text(),
             QStringLiteral("Montage : 8000 Hz, 11 696 échantillons, 1,46 s — 99% de la mémoire du montage"));
    // The screen reader hears where it is.
    QCOMPARE(m_waveform->accessibleDescription(),
             QStringLiteral("Partie gardée : de 0,00 s à 1,46 s (1,46 s) sur 2,25 s de son ; vue de 0,00 s à 2,25 s"));
    // +, - and 0 zoom about the part and back.
    QTest::keyClick(m_waveform, Qt::Key_Plus);
    // One step halves the view, from 18000 samples to 9000; the selection is not touched by it.
    QCOMPARE(m_waveform->viewLength(), qint64(9000));
    QTest::keyClick(m_waveform, Qt::Key_0);
    QCOMPARE(m_waveform->viewLength(), qint64(18000));

    // Typed: 1,000 s from the start, whose part ends with the sound; then from 0,5 s, as long as the
    // device keeps.
    start->setFocus();
    // Selected first so that the typing replaces the old value; Enter then makes the box take the
    // new one.
    start->selectAll();
    QTest::keyClicks(start, QStringLiteral("1,000"));
    QTest::keyClick(start, Qt::Key_Enter);
    // 1 s is sample 8000, after which 10000 samples remain. The 11696 selected before no longer
    // fit, so the length gives way and the typed start is kept.
    QCOMPARE(m_page->selection(), (Selection{8000, 10000})); // to the sound's end
    start->selectAll();
    QTest::keyClicks(start, QStringLiteral("0,5"));
    QTest::keyClick(start, Qt::Key_Enter);
    length->selectAll();
    QTest::keyClicks(length, QStringLiteral("1,472"));
    QTest::keyClick(length, Qt::Key_Enter);
    // 0.5 s is sample 4000, and 1.472 s is 11776 samples, ending at 15776, inside the sound.
    QCOMPARE(m_page->selection(), (Selection{4000, 11776}));

    // Another rate: the same place; a part as long as fitted stays as long as fits.
    child<QComboBox>("rateCombo")->setCurrentIndex(2);
    QCOMPARE(m_page->rate(), 16000);
    // The start keeps its time, so its number doubles: 0.5 s is 4000 at 8 kHz and 8000 at 16 kHz.
    // The length keeps its number, because the limit is in samples, and so lasts half as long:
    // 0.74 s.
    QCOMPARE(m_page->selection(), (Selection{8000, 11776}));
    QCOMPARE(child<QLabel>("soundSummaryLabel")->text(),
             QStringLiteral("Montage : 16000 Hz, 11 776 échantillons, 0,74 s — 100% de la mémoire du montage"));
    // Made anew after the change. The wait ends with the first sound there is, so the page must
    // not go on offering the 8 kHz one meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(m_page->sound(), 20000);
    QCOMPARE(m_page->sound()->rate, 16000);
    QCOMPARE(int(m_page->sound()->samples.size()), 11776);
}

void TestSoundPage::refused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("said");
    QTest::newRow("not a sound") << "lettre.wav"
                                 << "« @/lettre.wav » n'est pas un son que l'atelier sait lire (WAV, AIFF, FLAC, Ogg "
                                    "Vorbis, Opus, MP3 ou M4A).";
    QTest::newRow("cut short") << "coupe.wav"
                               << "« @/coupe.wav » est coupé : le son s'arrête avant la fin que son en-tête annonce "
                                  "(fichier incomplet).";
    // A row for the system without an M4A decoder; elsewhere the same file can be read and would
    // not be refused.
    if (onWindows())
        QTest::newRow("M4A") << "bip.m4a"
                             << "« @/bip.m4a » est un son M4A (AAC), que l'atelier ne sait pas lire sur ce système : "
                                "convertissez-le en WAV ou en MP3, puis ouvrez le fichier converti.";
}

void TestSoundPage::refused()
{
    QFETCH(QString, name);
    QFETCH(QString, said);
    // In place before the opening, since the box may come up as soon as the reading has failed.
    BoxRecorder boxes;
    QVERIFY(openSound(m_dir.filePath(name)));
    QTRY_COMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes().first().title, Title);
    QCOMPARE(boxes.texts().first(), QString(said).replace(QStringLiteral("@/"), QDir::toNativeSeparators(m_dir.path() + QLatin1Char('/'))));
    QCOMPARE(boxes.boxes().first().icon, QMessageBox::Critical);
    // With no sound there is nothing to save, send or play, so these four must stay disabled.
    for (const char *button : {"soundSaveButton", "soundSendButton", "playMontageButton", "playOriginalButton"})
        QVERIFY2(!child<QPushButton>(button)->isEnabled(), button);
    // No file name before the title, unlike after a successful opening: a refused file does not
    // become the current one.
    QCOMPARE(m_window->windowTitle(), Title);
}

void TestSoundPage::cancelledRead()
{
    // The path is ignored and longue.wav is not created. A new window brings a new runner, so the
    // slow source does not outlast this test.
    m_page->findChild<LoadRunner *>(QStringLiteral("SoundReadRunner"))->setOpener([](const QString &) {
        return std::make_unique<SlowWave>();
    });
    QSignalSpy ended(m_page, &SoundPage::readEnded);
    const QString path = m_dir.filePath(QStringLiteral("longue.wav"));
    m_window->openFile(path);
    auto *cancel = child<QPushButton>("soundCancelButton");
    auto *gauge = child<QProgressBar>("soundReadGauge");
    QVERIFY(cancel->isVisible());
    QVERIFY(gauge->isVisible());
    // The cancel has to come once data is flowing, and not before the reading has started.
    QTRY_VERIFY(gauge->value() > 0);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QTRY_COMPARE(ended.count(), 1);
    QVERIFY(!cancel->isVisible());
    QVERIFY(!gauge->isVisible());
    QCOMPARE(statusText(), QStringLiteral("Lecture de « %1 » annulée.").arg(QDir::toNativeSeparators(path)));
    // What was read before the cancel is dropped, not kept as a shorter sound.
    QVERIFY(!m_page->scan());
}

void TestSoundPage::listensAsTheDevicePlays()
{
#ifdef Q_OS_WIN
    QSKIP("the Windows preview is tst_preview_win's, into Wine's ALSA file device");
#else
    // Where the server cannot be started the test is skipped with the reason, not failed.
    SoundServer server;
    if (!server.isValid())
        QSKIP(qPrintable(server.whyNot()));
    // Set before the button starts the player, which takes its environment from this process.
    qputenv("PULSE_SERVER", server.address().toLocal8Bit());
    QVERIFY(server.startRecording());
    QTest::qWait(300); // the monitor's recorder connected
    QVERIFY(openSound(m_tone));
    QTRY_VERIFY_WITH_TIMEOUT(m_page->sound(), 20000);
    // The sink takes 8-bit mono at 8 kHz as it comes: what it gets is what the device keeps of each
    // saved sample, its six high bits.
    const std::vector<std::uint8_t> &saved = m_page->sound()->samples;
    // Two versions of the saved sound: as the device plays it, with the two low bits cleared (0x83
    // becomes 0x80, 255 becomes 252), and as it stands in the file.
    QByteArray sixBits, eightBits;
    for (const std::uint8_t s : saved) {
        sixBits.append(char(s & 0xFC));
        eightBits.append(char(s));
    }
    // Were the two alike, finding one and missing the other below would prove nothing.
    QVERIFY(sixBits != eightBits);
    QTest::mouseClick(child<QPushButton>("playMontageButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(statusText(), QStringLiteral("Écoute : comme le montage, 8000 Hz, 6 bits."), 10000);
    // The monitor catches it a little late: from the middle on, byte for byte.
    QTRY_VERIFY2_WITH_TIMEOUT(server.recorded().contains(sixBits.mid(6000)), "the six-bit sound's second half in the sink",
                              10000);
    // A shorter stretch makes the stricter check here: if these 2000 samples are not found, no
    // longer run that holds them was played either.
    QVERIFY(!server.recorded().contains(eightBits.mid(6000, 2000)));
    QTest::mouseClick(child<QPushButton>("playOriginalButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(statusText(), QStringLiteral("Écoute : l'original."), 10000);
#endif
}

// The socket it names does not exist, so the player starts but finds nowhere to play; the failure
// has to come back as a single message box.
void TestSoundPage::listenWithoutOutput()
{
    // A server nobody runs; under Wine, no sound device at all (the harness gives it none).
    qputenv("PULSE_SERVER", QFile::encodeName(QStringLiteral("unix:") + m_dir.filePath(QStringLiteral("aucun-serveur"))));
    QVERIFY(openSound(m_tone));
    BoxRecorder boxes;
    QTest::mouseClick(child<QPushButton>("playMontageButton"), Qt::LeftButton);
    // The sound has to be made and the player has to give up before the box appears, hence the
    // long wait.
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes().size(), 1, 20000);
    QCOMPARE(boxes.texts().first(), QStringLiteral("Impossible d'écouter ce son : aucune sortie son n'est disponible."));
    QCOMPARE(boxes.boxes().first().title, Title);
    // Nothing else is lost: the sound is saved as before.
    QVERIFY(saveAs(m_dir.filePath(QStringLiteral("sans-sortie.wav"))));
}

void TestSoundPage::sendWithMain()
{
#ifdef Q_OS_WIN
    QSKIP("a stand-in program by a shell script");
#else
    // Stands in for the main program and notes the arguments it was started with.
    const StandInMain main(m_dir.path());

    QVERIFY(openSound(m_tone));
    // A name no shell may read: spaces, a command substitution.
    const QString saved = m_dir.filePath(QStringLiteral("mon son $(id).wav"));
    chooseInNextFileDialog(saved);
    QTest::mouseClick(child<QPushButton>("soundSendButton"), Qt::LeftButton);
    // One argument to a line, the path in one piece and its $(id) unexpanded, so no shell came
    // between. The wait also covers the making and saving of the sound.
    QTRY_COMPARE_WITH_TIMEOUT(main.arguments(), QStringLiteral("--\n%1\n").arg(saved), 20000);
    QCOMPARE(loadWave(FileName(saved)).sound->count, 11776);
    QCOMPARE(statusText(), QStringLiteral("Travomel GPS ouvre %1 : allumez le montage en mode prog, puis « Envoyer ».").arg(saved));
#endif
}

void TestSoundPage::keyboardAndNames()
{
    // With a sound open the save, send and play buttons are enabled; Tab would pass over them
    // otherwise.
    QVERIFY(openSound(m_tone));
    // Every control the keyboard reaches says what it is, by its own name, its text or its label;
    // Tab goes through them in the page's order.
    const KeyboardReach reach = keyboardReach(m_page, child<QWidget>("soundOpenButton"));
    QVERIFY2(reach.unnamed.isEmpty(), qPrintable(reach.unnamed.join(QStringLiteral(", "))));
    // The waveform is a picture, so this text is what a screen reader has to tell the chosen part
    // by.
    QVERIFY(!m_waveform->accessibleDescription().isEmpty());
    const QStringList expected{"soundOpenButton",   "waveform",          "startSpin",       "lengthSpin",
                               "normaliseCheck",    "rateCombo",         "playOriginalButton", "playMontageButton",
                               "soundSaveButton",   "soundSendButton"};
    // The first ten stops are compared; what follows them is left free.
    QCOMPARE(reach.tabOrder.mid(0, expected.size()), expected);
}

QTEST_MAIN(TestSoundPage)
#include "tst_soundpage.moc"
