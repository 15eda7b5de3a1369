/*
 * Drives the sound controls through simulated clicks: a wave file is written to a temporary
 * directory, chosen in the file dialog, and the result is read back from the memo, the buttons,
 * the message boxes and the bytes that reach the far end of the line. init() builds a fresh window
 * for each test or data row and cleanup() destroys it, so no loaded sound or open port carries
 * over. Dialogs and boxes run their own event loop inside the click that opens them, so whatever
 * answers them is set up before that click.
 */
#include "preview/PlayerProgram_unix.h"
#include "session/DeviceSession.h"
#include "shell/MediaPlayer.h"
#include "shell/Unit1.h"
#include "tests/support/Modals.h"
#include "tests/support/PauseAfterWrite.h"
#include "tests/support/Pace.h"
#include "tests/support/SoundServer.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WaveImages.h"
#include "tests/support/WindowRig.h"

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace wave;

namespace {
const QString SoundDone = QStringLiteral("Son wave transféré !");
const QString CannotPlay = QStringLiteral("Impossible de lire ce fichier son.");
const QString NoOutput = QStringLiteral("Impossible de lire ce fichier son : aucune sortie son n'est disponible.");
const QString Prepare = QStringLiteral("Préparez ce son avec l'Atelier Travomel GPS (page Son).");

}

class TestSoundRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadsThenSendsTheImageTwice();
    void cancelSendsNothing_data();
    void cancelSendsNothing();
    void stopEndsTheTransfer();
    void cancelledDialogChangesNothing();
    void missingFileShowsIoError();
    void failedLoadKeepsThePreviousSound();
    void playFollowsTheOpenFile();
    void playWithoutOutputGivesOneBoxAFile();
    void refusedFileGivesOneBox();
    void workshopLineOnlyWhereTheDeviceCannotTakeIt_data();
    void workshopLineOnlyWhereTheDeviceCannotTakeIt();

private:
    QString write(const QString &name, const QByteArray &bytes) { return writeFile(m_dir.path(), name, bytes); }
    void load(const QString &path);
    // Empty lines are dropped, so the text's trailing or blank lines do not count in the
    // comparisons, and an empty memo gives an empty list.
    QStringList memoLines() const { return m_memo->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

    QTemporaryDir m_dir;
    std::unique_ptr<WindowRig> m_rig;
    // These point into the window m_rig holds. init() looks them up again for each test, and they
    // must not be used once cleanup() has reset the rig.
    QPushButton *m_envcmd = nullptr;
    QPlainTextEdit *m_memo = nullptr;
    QProgressBar *m_progbar = nullptr;
    MediaPlayer *m_player = nullptr;
    QToolButton *m_play = nullptr;
};

void TestSoundRoad::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Set once, before init() builds the first window, and kept for the whole run.
    setPlayerProgram(QStringLiteral(TRAVOMEL_PLAYER));
}

void TestSoundRoad::init()
{
    // The schedule of writes is what a pty shows; the pause itself is the link's business.
    m_rig = std::make_unique<WindowRig>(0);
    QVERIFY(m_rig->isValid());
    QVERIFY(m_rig->showActive());
    m_envcmd = m_rig->button("envcmd");
    m_memo = m_rig->find<QPlainTextEdit>("Memo1");
    m_progbar = m_rig->find<QProgressBar>("progbar");
    m_player = m_rig->find<MediaPlayer>("MPlay1");
    QVERIFY(m_envcmd && m_memo && m_progbar && m_player);
    // The Play button is a child of the player control and not looked up through the rig, so the
    // player has to be found first.
    m_play = m_player->findChild<QToolButton *>(QStringLiteral("PlayButton"));
    QVERIFY(m_play);
}

void TestSoundRoad::cleanup()
{
    // The window goes first, while the environment is still the one its player ran with. Removing
    // the variable then keeps one test's sound server, real or absent, from reaching the next
    // test.
    m_rig.reset();
    qunsetenv("PULSE_SERVER");
}

void TestSoundRoad::load(const QString &path)
{
    // The dialog's answer is queued before the click, because mouseClick() returns only after the
    // dialog has closed and the load has run. The checks can therefore follow load() directly.
    chooseInNextFileDialog(path);
    QTest::mouseClick(m_rig->button("Button2"), Qt::LeftButton);
}

void TestSoundRoad::loadsThenSendsTheImageTwice()
{
    QVERIFY(!m_envcmd->isEnabled());
    QVERIFY(!m_play->isEnabled());
    const QByteArray data = ramp(102, 7);
    // A chunk after the sound data, which must reach neither the size shown nor the bytes sent.
    const QByteArray list = chunk("LIST", "INFOISFT" + le32(4) + "x\0\0\0");
    const QString path = write(QStringLiteral("beep.wav"), riff(fmt(1, 11025, 1) + chunk("data", data) + list));
    load(path);

    // The share is rounded to the nearest percent of 11776 bytes: 102 bytes less the 2 skipped are
    // 100, and 100 / 11776 is 0.85%, shown as 1%.
    QCOMPARE(memoLines(), (QStringList{path, QStringLiteral("Mode mono 8 bits - 11025hz"), QStringLiteral("Son wave = 1% memoire.")}));
    QCOMPARE(m_rig->form().SoundLoaded(), 1);
    QVERIFY(m_envcmd->isEnabled());
    QCOMPARE(m_player->fileName(), path);
    QVERIFY(m_player->isOpen());

    // The first two bytes are skipped; the 100 samples after them are the sound.
    const QByteArray wire = onTheWire(data.mid(2));
    int highest = -1;
    // The bar is hidden again by the time the click returns, so its highest value is caught from
    // the signal while the transfer runs.
    connect(m_progbar, &QProgressBar::valueChanged, this, [&highest](int v) { highest = std::max(highest, v); });
    for (int round = 1; round <= 2; ++round) {
        auto seen = std::make_shared<Box>();
        QString captionDuringBox;
        answerNextBox(QMessageBox::Ok, seen, [&] { captionDuringBox = m_envcmd->text(); });
        // Reset in each round, so that the second transfer has to fill the bar by itself.
        highest = -1;
        QTest::mouseClick(m_envcmd, Qt::LeftButton);

        QCOMPARE(captionDuringBox, QStringLiteral("&Stopper"));
        QCOMPARE(seen->title, QStringLiteral("Warning"));
        QCOMPARE(seen->text, QStringLiteral("Allumez le montage en mode prog (duree 20mins)"));
        QCOMPARE(seen->icon, QMessageBox::Warning);
        QCOMPARE(seen->buttons, QMessageBox::Ok | QMessageBox::Cancel);

        // The far end keeps what it received in the first round, so the expected bytes grow with
        // the round. The short wait after this lets surplus bytes arrive and fail the exact
        // comparison.
        QVERIFY(m_rig->com1.waitFor(round * int(wire.size()), 5000));
        QTest::qWait(50);
        QCOMPARE(m_rig->com1.received(), wire.repeated(round));
        QCOMPARE(m_progbar->maximum(), 11776);
        // The bar runs to the full 11776 even though this sound has only 100 samples.
        QCOMPARE(highest, 11776);
        QVERIFY(m_progbar->isHidden());
        QCOMPARE(m_envcmd->text(), QStringLiteral("&Envoyer"));
        // The load left three lines and each finished transfer adds one: four after the first
        // round, five after the second.
        QCOMPARE(memoLines().size(), 3 + round);
        QCOMPARE(memoLines().last(), SoundDone);
    }
}

void TestSoundRoad::cancelSendsNothing_data()
{
    QTest::addColumn<bool>("portOpen"); // closed: after a stop

    QTest::newRow("port open") << true;
    QTest::newRow("port closed") << false;
}

void TestSoundRoad::cancelSendsNothing()
{
    QFETCH(bool, portOpen);

    load(write(QStringLiteral("cancel.wav"), mono8(ramp(300))));
    QVERIFY(m_envcmd->isEnabled());
    if (!portOpen)
        m_rig->session().close();
    // Taken after the port may have been closed, so the final comparison covers only what the
    // cancelled click does.
    const QStringList before = memoLines();

    auto seen = std::make_shared<Box>();
    answerNextBox(QMessageBox::Cancel, seen);
    QTest::mouseClick(m_envcmd, Qt::LeftButton);
    // Shows that the question really was asked; without it, a click that did nothing at all would
    // pass the checks for silence below.
    QCOMPARE(seen->title, QStringLiteral("Warning"));
    QTest::qWait(100);
    QCOMPARE(m_rig->com1.received(), QByteArray());
    QCOMPARE(m_envcmd->text(), QStringLiteral("&Envoyer"));
    // The port was checked before the question; the answer leaves it as it was.
    QCOMPARE(m_rig->session().isOpen(), portOpen);
    QVERIFY(m_progbar->isHidden());
    QCOMPARE(memoLines(), before);
}

void TestSoundRoad::stopEndsTheTransfer()
{
    load(write(QStringLiteral("stop.wav"), mono8(ramp(300))));
    answerNextBox(QMessageBox::Ok);
    // A second click on the same button while the bytes go out, "&Stopper", after the 20th write.
    WriteLog writes;
    QString caption;
    // The inner click runs in the pause after write 20, nested inside the outer click that started
    // the transfer. The outer one returns only once the transfer has ended, so the locals captured
    // by reference are still alive when the action and the recorder use them.
    inPauseAfterWrite(
        &m_rig->pacer(), 20,
        [&] {
            caption = m_envcmd->text();
            QTest::mouseClick(m_envcmd, Qt::LeftButton);
        },
        recordWrites(writes));
    QTest::mouseClick(m_envcmd, Qt::LeftButton);

    QCOMPARE(caption, QStringLiteral("&Stopper"));
    // Not one byte more once it is clicked.
    QCOMPARE(int(writes.size()), 20);
    // The stop drops what the tty had not passed on yet: at most "WAVE" and 19 bytes arrive.
    QTest::qWait(200);
    const int sent = int(m_rig->com1.received().size());
    // The first write carries the four bytes of "WAVE" and the 19 others one byte each, so 23 is
    // the upper bound. Fewer may arrive, since the stop discards what is still queued.
    QVERIFY2(sent <= 4 + 19, qPrintable(QString::number(sent)));
    QTest::qWait(200);
    // The same count after another wait shows that the line has gone quiet, not merely that it was
    // slow.
    QCOMPARE(int(m_rig->com1.received().size()), sent);
    QCOMPARE(m_envcmd->text(), QStringLiteral("&Envoyer"));
    QVERIFY(m_progbar->isHidden());
    QVERIFY(!m_rig->session().isOpen());
    QVERIFY(!memoLines().contains(SoundDone));
}

void TestSoundRoad::cancelledDialogChangesNothing()
{
    const QString path = write(QStringLiteral("first.wav"), mono8(ramp(61)));
    load(path);
    const QStringList before = memoLines();
    // The player has to be open here, or the check after the cancelled dialog would prove nothing
    // about it being left alone.
    QVERIFY(m_player->isOpen());

    load(QString()); // cancels the dialog
    QCOMPARE(memoLines(), before);
    QVERIFY(m_player->isOpen());
    QCOMPARE(m_player->fileName(), path);
    // The sound must still be sendable, not just listed: 61 bytes less the 2 skipped leave 59
    // samples to compare on the wire.
    QCOMPARE(m_rig->upload("envcmd", OnTheWireSize), onTheWire(ramp(61).mid(2)));
}

void TestSoundRoad::missingFileShowsIoError()
{
    // Created before the load, since the error box opens during the click and would otherwise wait
    // for an answer.
    BoxRecorder boxes;
    load(m_dir.filePath(QStringLiteral("absent.wav")));
    QCOMPARE(boxes.boxes().size(), 1);
    const Box &box = boxes.boxes().first();
    QCOMPARE(box.title, QStringLiteral("TRAVOMEL"));
    QCOMPARE(box.text, QStringLiteral("I/O error 103."));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(memoLines(), QStringList());
    QVERIFY(!m_envcmd->isEnabled());
    QCOMPARE(m_rig->form().SoundLoaded(), 0);
}

void TestSoundRoad::failedLoadKeepsThePreviousSound()
{
    const QByteArray first = ramp(50, 100);
    load(write(QStringLiteral("good.wav"), mono8(first)));
    // 50 bytes less 2 are 48, and 48 / 11776 is 0.41%, which rounds to 0%. A sound this small
    // still counts as loaded.
    QCOMPARE(memoLines().last(), QStringLiteral("Son wave = 0% memoire."));

    // A streamed 16-bit file cut in the middle of a sample: the capture runs, then reads past the end.
    BoxRecorder boxes;
    // The declared length of 0xFFFFFFFF gives no usable end, so the reader goes on to the real
    // one. The lone "Z" after 40 whole samples is half a sample, and reading its other half fails.
    load(write(QStringLiteral("cut.wav"), riff(fmt(1, 22050, 2) + "data" + le32(0xFFFFFFFF) + samples16(40) + "Z")));
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Read beyond end of file.")});
    QCOMPARE(boxes.boxes().first().icon, QMessageBox::Critical);
    // Still 1 from the first file: the failed load neither clears the flag nor disables sending.
    QCOMPARE(m_rig->form().SoundLoaded(), 1);
    QVERIFY(m_envcmd->isEnabled());
    QVERIFY(!m_player->isOpen()); // the player was closed before the load began
    // What goes out is still the first sound.
    QCOMPARE(m_rig->upload("envcmd", OnTheWireSize), onTheWire(first.mid(2)));
}

void TestSoundRoad::playFollowsTheOpenFile()
{
    SoundServer server;
    if (!server.isValid())
        QSKIP(qPrintable(server.whyNot()));
    // Set before the load and the Play click, so that the player's program finds this server.
    qputenv("PULSE_SERVER", server.address().toLocal8Bit());
    // Half a second of a real tone.
    QByteArray tone(5512, '\0');
    // A square wave around the 8-bit midpoint 0x80: the level flips every 10 samples, a period of
    // 20, which at 11025 Hz is about 551 Hz. The 5512 samples last half a second, so the 800 ms
    // wait below outlasts the playback.
    for (int i = 0; i < tone.size(); ++i)
        tone[i] = char((i / 10) % 2 ? 0xC0 : 0x40);
    load(write(QStringLiteral("tone.wav"), mono8(tone, 11025)));
    QVERIFY(m_player->isOpen());
    QVERIFY(m_play->isEnabled());

    BoxRecorder boxes;
    QTest::mouseClick(m_play, Qt::LeftButton);
    QTest::qWait(800);
    QCOMPARE(boxes.texts(), QStringList());
    QVERIFY(m_play->isEnabled());

    // A file that stops quietly closes the player.
    load(write(QStringLiteral("text.wav"), "not a sound"));
    QVERIFY(!m_player->isOpen());
    QVERIFY(!m_play->isEnabled());
}

void TestSoundRoad::playWithoutOutputGivesOneBoxAFile()
{
    // Points at a socket that does not exist in the temporary directory, so connecting fails
    // whether or not the machine has a sound server.
    qputenv("PULSE_SERVER", ("unix:" + m_dir.filePath(QStringLiteral("no-server"))).toLocal8Bit());
    BoxRecorder boxes;
    // The load knows nothing of the sound system: its lines, no box.
    const QString path = write(QStringLiteral("quiet.wav"), mono8(ramp(300), 8000));
    load(path);
    QCOMPARE(memoLines(), (QStringList{path, QStringLiteral("Mode mono 8 bits - 8000hz"), QStringLiteral("Son wave = 3% memoire.")}));
    QTest::qWait(200);
    QCOMPARE(boxes.texts(), QStringList());
    QVERIFY(m_play->isEnabled());

    for (int file = 1; file <= 2; ++file) {
        QTest::mouseClick(m_play, Qt::LeftButton);
        // The failure is reported some time after the click, hence the wait. The recorder keeps
        // the boxes of both rounds, so the total equals the round number.
        QTRY_VERIFY2_WITH_TIMEOUT(boxes.boxes().size() == file, "the box of a Play without output", 10000);
        const Box &box = boxes.boxes().last();
        QCOMPARE(box.text, NoOutput);
        QCOMPARE(box.title, QStringLiteral("TRAVOMEL"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // Said once: the control is closed, the sound still loaded and sendable.
        QVERIFY(!m_play->isEnabled());
        // A click on the disabled button must do nothing; the wait gives a second box time to show
        // up.
        QTest::mouseClick(m_play, Qt::LeftButton);
        QTest::qWait(300);
        QCOMPARE(boxes.boxes().size(), file);
        QVERIFY(m_envcmd->isEnabled());
        // The next file gets its own say.
        load(path);
        QVERIFY(m_play->isEnabled());
    }
}

void TestSoundRoad::refusedFileGivesOneBox()
{
    // The loader only walks the tags; the preview plays integer PCM and floats only, and says so at
    // once, whatever the system's player would have made of it.
    QByteArray bad = riff(fmt(1, 22050, 1) + chunk("data", ramp(400)));
    // Offset 20 is the first field of the format chunk: 12 bytes of RIFF header, then 8 of chunk
    // name and size. The tag is little-endian, so 0x34 comes before 0x12.
    bad[20] = char(0x34); // format tag 0x1234
    bad[21] = char(0x12);
    BoxRecorder boxes;
    load(write(QStringLiteral("refused.wav"), bad));
    QCOMPARE(memoLines().last(), QStringLiteral("Son wave = 3% memoire."));
    QVERIFY(m_envcmd->isEnabled());
    // The memo and the Send button are right as soon as the load returns, but the refusal may come
    // later, so it is waited for.
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes().size(), 1, 3000);
    QCOMPARE(boxes.boxes().first().text, CannotPlay);
    QCOMPARE(boxes.boxes().first().title, QStringLiteral("TRAVOMEL"));
    QCOMPARE(boxes.boxes().first().icon, QMessageBox::Critical);
    QVERIFY(!m_play->isEnabled());
    // Nothing more for that file, Play or not.
    QTest::mouseClick(m_play, Qt::LeftButton);
    QTest::qWait(500);
    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(m_rig->form().SoundLoaded(), 1);
}

void TestSoundRoad::workshopLineOnlyWhereTheDeviceCannotTakeIt_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("box"); // empty: none
    QTest::addColumn<QStringList>("memo"); // "PATH" for the file's path

    QTest::newRow("stereo: the box, then the line")
        << riff(fmt(2, 22050, 4) + chunk("data", samples16(200))) << QStringLiteral("Le fichier doit être en mono !")
        << QStringList{Prepare};
    // One sample beyond the 11776 that fit, after the 2 skipped bytes. With the row below it pins
    // the limit from both sides.
    QTest::newRow("cut to the device's memory: the line after the truncation")
        << mono8(ramp(2 + 11777)) << QString()
        << QStringList{"PATH", "Mode mono 8 bits - 22050hz", "Son wave tronqué à 11ko !", Prepare};
    // Every other file says what it always said.
    QTest::newRow("exactly the device's memory") << mono8(ramp(2 + 11776)) << QString()
                                                  << QStringList{"PATH", "Mode mono 8 bits - 22050hz", "Son wave = 100% memoire."};
    // The high rate brings a box but no workshop line, because the sound is still loaded: 1000 /
    // 11776 is 8.49%, shown as 8%.
    QTest::newRow("44.1 kHz, mono") << mono8(ramp(2 + 1000), 44100)
                                    << QStringLiteral("La sampling rate ne devrait pas dépasser 22500hz!")
                                    << QStringList{"PATH", "Mode mono 8 bits - 44100hz", "Son wave = 8% memoire."};
    QTest::newRow("16-bit mono, long") << riff(fmt(1, 16000, 2) + chunk("data", samples16(20000))) << QString()
                                       << QStringList{"PATH", "Mode mono 16 bits - 16000hz", "Son wave tronqué à 11ko !", Prepare};
    QTest::newRow("no data chunk") << riff(fmt(1, 8000, 1) + chunk("LIST", "info")) << QString()
                                   << QStringList{"PATH", "Mode mono 8 bits - 8000hz"};
    QTest::newRow("no format chunk") << QByteArray("ID3\x03 not a wave at all") << QString() << QStringList();
}

void TestSoundRoad::workshopLineOnlyWhereTheDeviceCannotTakeIt()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, box);
    QFETCH(QStringList, memo);
    const QString path = write(QStringLiteral("son.wav"), file);
    // The path is known only once the file is written, so the rows carry a placeholder.
    memo.replaceInStrings(QStringLiteral("PATH"), path);
    auto seen = std::make_shared<Box>();
    QStringList memoDuringBox{QStringLiteral("(no box)")};
    if (!box.isEmpty())
        answerNextBox(QMessageBox::Ok, seen, [&] { memoDuringBox = memoLines(); });
    load(path);
    // In rows without a box nothing fills seen, and its empty text matches the empty column.
    QCOMPARE(seen->text, box);
    if (!box.isEmpty()) // the line comes after the box is answered
        QVERIFY(!memoDuringBox.contains(Prepare));
    QCOMPARE(memoLines(), memo);
}

QTEST_MAIN(TestSoundRoad)
#include "tst_soundroad.moc"
