#include "link/PacedSender.h"
#include "link/SerialLink.h"
#include "session/DeviceSession.h"
#include "shell/MediaPlayer.h"
#include "shell/Unit1.h"
#include "tests/support/Modals.h"
#include "tests/support/Pace.h"
#include "tests/support/PauseAfterWrite.h"
#include "tests/support/TestFiles.h"
#include "tests/support/Wait.h"
#include "tests/support/WaveImages.h"
#include "tests/support/WindowRig.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <memory>
#include <optional>

namespace {
const QString Send = QStringLiteral("&Envoyer");
const QString Stop = QStringLiteral("&Stopper");
const QString SoundDone = QStringLiteral("Son wave transféré !");
const QString SoundGoAhead = QStringLiteral("Allumez le montage en mode prog (duree 20mins)");
const QString PositionsGoAhead = QStringLiteral("Allumez le montage en mode prog et attendez");
const QStringList SendControls{"Button2", "Button3", "RadioButton1", "RadioButton2", "envcmd", "sdposcmd"};

// What an upload sends after a load the test only pretends: the sound's tag set over an empty
// buffer, or PositionsCount over one never written.
QByteArray stream(const QString &which, int count)
{
    if (which == QLatin1String("envcmd"))
        return wave::onTheWire();
    return QByteArray(count + 1, '\0');
}
}

// The send/stop protocol through the real window, on a pty, with a short tick. The loaders are
// not needed: what they leave behind lives in the send buttons' tags, so the tests put it there.
class TestProtocol : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void completedUploads();
    void stopAndStartAgain_data();
    void stopAndStartAgain();
    void stopDuringTheWaveWrite();
    void controlsLockedDuringTransfer_data();
    void controlsLockedDuringTransfer();
    void portRefusedBeforeTheGoAhead_data();
    void portRefusedBeforeTheGoAhead();
    void portSwitchesAndStartUpAreSilent();
    void vanishedDeviceStopsTheTransfer();
    void radioToolTipsNameTheirDevice();
    void endingTheProgram_data();
    void endingTheProgram();
    void closedWindowStartsNothing_data();
    void closedWindowStartsNothing();
    void aideAndBackChangeNothing();

private:
    QStringList disabledControls() const;

    std::unique_ptr<WindowRig> rig;
};

void TestProtocol::init()
{
    rig = std::make_unique<WindowRig>();
    QVERIFY(rig->isValid());
}

void TestProtocol::cleanup()
{
    rig.reset();
}

QStringList TestProtocol::disabledControls() const
{
    QStringList names;
    for (const QString &name : SendControls) {
        if (!rig->find<QWidget>(name.toLatin1())->isEnabled())
            names << name;
    }
    return names;
}

void TestProtocol::completedUploads()
{
    QVERIFY(rig->showActive());
    QVERIFY(rig->session().isOpen());
    rig->setTick(0);
    rig->fakeSoundLoaded();
    rig->fakePositionsLoaded(40);
    auto *memo = rig->find<QPlainTextEdit>("Memo1");
    auto *gauge = rig->find<QProgressBar>("progbar");
    memo->appendPlainText(QStringLiteral("une note"));

    BoxRecorder boxes;
    for (int round = 0; round < 2; ++round) {
        rig->button("envcmd")->click();
        QCOMPARE(rig->button("envcmd")->text(), Send);
        QVERIFY(gauge->isHidden());
    }
    // Lines pile up; nothing clears the memo.
    QCOMPARE(memo->toPlainText(), QStringLiteral("une note\n") + SoundDone + QLatin1Char('\n') + SoundDone);

    // The gauge and its time left while a positions upload runs, seen in the pause after the
    // fifth byte (index 4: 10 %, 36 bytes of 70 ms left).
    rig->setTick(10);
    struct Seen
    {
        bool visible = false;
        int maximum = 0, value = 0;
        QString text, toolTip;
    };
    std::optional<Seen> seen;
    inPauseAfterWrite(&rig->pacer(), 5, [&] {
        seen = Seen{gauge->isVisible(), gauge->maximum(), gauge->value(), gauge->text(), {}};
        // The time left is worked out when the tooltip is about to show.
        QHelpEvent help(QEvent::ToolTip, gauge->rect().center(), gauge->mapToGlobal(gauge->rect().center()));
        QApplication::sendEvent(gauge, &help);
        QToolTip::hideText();
        seen->toolTip = gauge->toolTip();
    });
    rig->button("sdposcmd")->click();
    QVERIFY(seen);
    QVERIFY(seen->visible);
    QCOMPARE(seen->maximum, 40);
    QCOMPARE(seen->value, 4);
    QCOMPARE(seen->text, QStringLiteral("10%"));
    QCOMPARE(seen->toolTip, QStringLiteral("Temps restant : 0 min 03 s"));
    QCOMPARE(rig->button("sdposcmd")->text(), Send);
    QVERIFY(gauge->isHidden());
    QCOMPARE(boxes.texts(), (QStringList{SoundGoAhead, SoundGoAhead, PositionsGoAhead}));
    const QByteArray sound = stream("envcmd", 0);
    QVERIFY(rig->com1.waitFor(2 * sound.size() + 41, 5000));
    QTest::qWait(20);
    QCOMPARE(rig->com1.received(), sound + sound + stream("sdposcmd", 40));
    QVERIFY(rig->session().isOpen());
}

void TestProtocol::stopAndStartAgain_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<bool>("restartAtOnce");

    QTest::newRow("sound") << "envcmd" << false;
    QTest::newRow("positions") << "sdposcmd" << false;
    // The click on "&Envoyer" comes while the stopped loop is still in its last pause.
    QTest::newRow("sound, started again at once") << "envcmd" << true;
    QTest::newRow("positions, started again at once") << "sdposcmd" << true;
}

void TestProtocol::stopAndStartAgain()
{
    QFETCH(QString, which);
    QFETCH(bool, restartAtOnce);

    QVERIFY(rig->showActive());
    rig->fakeSoundLoaded();
    rig->fakePositionsLoaded(300);
    QPushButton *toggle = rig->button(which.toLatin1());
    auto *gauge = rig->find<QProgressBar>("progbar");
    rig->setTick(5);
    BoxRecorder boxes;

    // The stop comes in the pause after the 12th write, once its bytes are through the tty (a
    // stop drops what the tty still holds).
    const QByteArray full = stream(which, 300);
    const int onLine = which == QLatin1String("envcmd") ? 4 + 11 : 12;
    WriteLog writes;
    QStringList captions; // before and after the stop
    bool gaugeHidden = false, portOpen = true;
    int writesAtStop = -1;
    inPauseAfterWrite(
        &rig->pacer(), 12,
        [&] {
            holdUntil("the bytes written before the stop at the far end", [&] { return rig->com1.count() >= onLine; });
            captions << toggle->text();
            toggle->click();
            writesAtStop = int(writes.size());
            captions << toggle->text();
            gaugeHidden = gauge->isHidden();
            portOpen = rig->session().isOpen();
            if (restartAtOnce) {
                rig->setTick(0);
                toggle->click();
            }
        },
        recordWrites(writes));
    toggle->click();
    QCOMPARE(writesAtStop, 12);
    QCOMPARE(captions, (QStringList{Stop, Send}));
    QVERIFY(gaugeHidden);
    QVERIFY(!portOpen);
    if (!restartAtOnce) {
        // Not one write after the stop.
        QCOMPARE(int(writes.size()), 12);
        QTest::qWait(50);
        QCOMPARE(rig->com1.received(), full.left(onLine));
        QVERIFY(!rig->session().isOpen());
        QVERIFY(!rig->find<QPlainTextEdit>("Memo1")->toPlainText().contains(SoundDone));
        rig->setTick(0);
        toggle->click();
    }
    // The second transfer is whole, from its first byte, and nothing else follows it.
    QVERIFY(rig->com1.waitFor(onLine + full.size(), 5000));
    QTest::qWait(50);
    QCOMPARE(rig->com1.received(), full.left(onLine) + full);
    QCOMPARE(toggle->text(), Send);
    QVERIFY(gauge->isHidden());
    QCOMPARE(disabledControls(), QStringList());
}

void TestProtocol::stopDuringTheWaveWrite()
{
    QVERIFY(rig->showActive());
    rig->fakeSoundLoaded();
    rig->setTick(50);
    BoxRecorder boxes;
    // The stop comes in the pause after "WAVE", once it is through the tty.
    inPauseAfterWrite(&rig->pacer(), 1, [this] {
        holdUntil("\"WAVE\" at the far end", [this] { return rig->com1.count() >= 4; });
        rig->button("envcmd")->click();
    });
    rig->button("envcmd")->click();
    QTest::qWait(150);
    QCOMPARE(rig->com1.received(), QByteArray("WAVE"));
    QCOMPARE(rig->button("envcmd")->text(), Send);
    QVERIFY(!rig->session().isOpen());
}

void TestProtocol::controlsLockedDuringTransfer_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<bool>("otherLoaded");

    QTest::newRow("sound, positions loaded") << "envcmd" << true;
    QTest::newRow("sound, no positions") << "envcmd" << false;
    QTest::newRow("positions, sound loaded") << "sdposcmd" << true;
    QTest::newRow("positions, no sound") << "sdposcmd" << false;
}

void TestProtocol::controlsLockedDuringTransfer()
{
    QFETCH(QString, which);
    QFETCH(bool, otherLoaded);

    QVERIFY(rig->showActive());
    const bool sound = which == QLatin1String("envcmd");
    if (sound || otherLoaded)
        rig->fakeSoundLoaded();
    if (!sound || otherLoaded)
        rig->fakePositionsLoaded(200);
    const QStringList before = disabledControls();

    BoxRecorder boxes;
    QStringList during;
    inPauseAfterWrite(&rig->pacer(), 6, [&] {
        during = disabledControls();
        rig->button(which.toLatin1())->click();
    });
    rig->button(which.toLatin1())->click();
    // All but the "&Stopper" button itself.
    QStringList expected = SendControls;
    expected.removeOne(which);
    QCOMPARE(during, expected);
    QCOMPARE(disabledControls(), before);
}

void TestProtocol::portRefusedBeforeTheGoAhead_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("line"); // "missing", "none", or a driver that keeps "9600"
    QTest::addColumn<QString>("box");

    const QString noOpen = QStringLiteral("Impossible d'ouvrir le port %1 !");
    const QString noSpeed = QStringLiteral("Le port %1 ne sait pas régler 150 bauds : utilisez un adaptateur à "
                                           "puce PL2303 ou CH340.");
    QTest::newRow("sound, COM1 missing") << "envcmd" << "COM1" << "missing" << noOpen.arg("COM1");
    QTest::newRow("positions, COM2 missing") << "sdposcmd" << "COM2" << "missing" << noOpen.arg("COM2");
    QTest::newRow("positions, no port at all") << "sdposcmd" << "COM1" << "none" << noOpen.arg("COM1");
    QTest::newRow("sound, COM1 stays at 9600") << "envcmd" << "COM1" << "9600" << noSpeed.arg("COM1");
    QTest::newRow("positions, COM2 stays at 9600") << "sdposcmd" << "COM2" << "9600" << noSpeed.arg("COM2");
}

void TestProtocol::portRefusedBeforeTheGoAhead()
{
    QFETCH(QString, which);
    QFETCH(QString, port);
    QFETCH(QString, line);
    QFETCH(QString, box);

    // An FTDI adapter asked for 150 baud stays at 9600 and says nothing.
    std::optional<qint32> speed;
    if (line == QLatin1String("9600")) {
        speed = 9600;
        rig->link().setSpeedReader([&] { return speed; });
    } else {
        rig->com1Path = rig->com2Path = line == QLatin1String("none") ? QString() : QStringLiteral("/nonexistent/ttyTRAVOMEL");
    }
    BoxRecorder boxes;
    QVERIFY(rig->showActive());
    if (port == QLatin1String("COM2"))
        QTest::mouseClick(rig->find<QRadioButton>("RadioButton2"), Qt::LeftButton);
    rig->fakeSoundLoaded();
    rig->fakePositionsLoaded(20);
    // Start-up and the switch said nothing.
    QCOMPARE(boxes.texts(), QStringList());

    rig->button(which.toLatin1())->click();
    // The refusal alone: the user is not asked to switch the device on for a port that cannot take it.
    QCOMPARE(boxes.texts(), QStringList{box});
    const Box &shown = boxes.boxes().first();
    QCOMPARE(shown.title, QStringLiteral("TRAVOMEL"));
    QCOMPARE(shown.icon, QMessageBox::NoIcon);
    QCOMPARE(shown.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(rig->button(which.toLatin1())->text(), Send);
    QVERIFY(rig->find<QProgressBar>("progbar")->isHidden());
    QVERIFY(!rig->session().isOpen());
    QVERIFY(!rig->find<QPlainTextEdit>("Memo1")->toPlainText().contains(SoundDone));
    QCOMPARE(disabledControls(), QStringList());
    QTest::qWait(50);
    QCOMPARE(rig->com1.received(), QByteArray());
    QCOMPARE(rig->com2.received(), QByteArray());

    if (line != QLatin1String("9600"))
        return;
    // Another adapter on the same name: the next upload reads the speed afresh and sends.
    speed = 150;
    rig->setTick(0);
    rig->button(which.toLatin1())->click();
    PtyDevice &device = port == QLatin1String("COM2") ? rig->com2 : rig->com1;
    const QByteArray expected = stream(which, 20);
    QVERIFY(device.waitFor(expected.size(), 5000));
    QTest::qWait(20);
    QCOMPARE(device.received(), expected);
    QCOMPARE(boxes.texts(), (QStringList{box, which == QLatin1String("envcmd") ? SoundGoAhead : PositionsGoAhead}));
}

void TestProtocol::portSwitchesAndStartUpAreSilent()
{
    BoxRecorder boxes;
    QVERIFY(rig->showActive());
    SerialLink &link = rig->link();
    QVERIFY(link.isActive());
    QTest::mouseClick(rig->find<QRadioButton>("RadioButton2"), Qt::LeftButton);
    QCOMPARE(link.commPort(), QStringLiteral("COM2"));
    link.send("2");
    QVERIFY(rig->com2.waitFor(1, 1000));
    QTest::mouseClick(rig->find<QRadioButton>("RadioButton1"), Qt::LeftButton);
    QCOMPARE(link.commPort(), QStringLiteral("COM1"));
    link.send("1");
    QVERIFY(rig->com1.waitFor(1, 1000));

    // With no port at all, start-up and the radio buttons still say nothing.
    rig->com1Path = rig->com2Path = QStringLiteral("/nonexistent/ttyTRAVOMEL");
    rig->rebuild();
    QVERIFY(rig->showActive());
    QTest::mouseClick(rig->find<QRadioButton>("RadioButton2"), Qt::LeftButton);
    QTest::mouseClick(rig->find<QRadioButton>("RadioButton1"), Qt::LeftButton);
    QTest::qWait(100);
    QVERIFY(!rig->session().isOpen());
    QCOMPARE(boxes.texts(), QStringList());
}

void TestProtocol::vanishedDeviceStopsTheTransfer()
{
    QVERIFY(rig->showActive());
    rig->fakeSoundLoaded();
    const QStringList before = disabledControls();
    BoxRecorder boxes;
    WriteLog writes;
    inPauseAfterWrite(&rig->pacer(), 10, [&] { rig->com1.hangUp(); }, recordWrites(writes));
    rig->button("envcmd")->click();
    // The loop ended at the first write that failed, not after the whole sound.
    QVERIFY2(writes.size() == 10 || writes.size() == 11, qPrintable(QString::number(writes.size())));
    QCOMPARE(boxes.texts(), (QStringList{SoundGoAhead, "Transfert interrompu : erreur sur le port COM1 !"}));
    QCOMPARE(boxes.boxes().last().icon, QMessageBox::NoIcon);
    QCOMPARE(rig->button("envcmd")->text(), Send);
    QVERIFY(rig->find<QProgressBar>("progbar")->isHidden());
    QVERIFY(!rig->session().isOpen());
    QVERIFY(!rig->find<QPlainTextEdit>("Memo1")->toPlainText().contains(SoundDone));
    QCOMPARE(disabledControls(), before);
    // Told once, however often the dead port would have failed.
    QTest::qWait(200);
    QCOMPARE(boxes.boxes().size(), 2);
}

void TestProtocol::radioToolTipsNameTheirDevice()
{
    QVERIFY(rig->showActive());
    auto toolTipOf = [&](const char *name) {
        auto *radio = rig->find<QRadioButton>(name);
        const QPoint at = radio->rect().center();
        QHelpEvent event(QEvent::ToolTip, at, radio->mapToGlobal(at));
        QApplication::sendEvent(radio, &event);
        const QString text = QToolTip::text();
        QToolTip::hideText();
        return text;
    };
    rig->com2Path.clear();
    QCOMPARE(toolTipOf("RadioButton1"), QStringLiteral("COM1 : ") + rig->com1.path());
    QCOMPARE(toolTipOf("RadioButton2"), QStringLiteral("COM2 : aucun port série"));
    // Found when asked for, not at start-up: an adapter plugged in since then is named.
    rig->com2Path = rig->com2.path();
    QCOMPARE(toolTipOf("RadioButton2"), QStringLiteral("COM2 : ") + rig->com2.path());
}

void TestProtocol::endingTheProgram_data()
{
    QTest::addColumn<bool>("quitterPage"); // else the window's close box
    QTest::addColumn<bool>("duringTransfer");

    QTest::newRow("close box, idle") << false << false;
    QTest::newRow("Quitter, idle") << true << false;
    QTest::newRow("close box, transfer") << false << true;
    QTest::newRow("Quitter, transfer") << true << true;
}

void TestProtocol::endingTheProgram()
{
    QFETCH(bool, quitterPage);
    QFETCH(bool, duringTransfer);

    QVERIFY(rig->showActive());
    QVERIFY(rig->session().isOpen());
    rig->fakePositionsLoaded(2000);
    rig->setTick(10);
    BoxRecorder boxes;
    WriteLog writes;
    auto end = [&] {
        if (quitterPage) {
            QTabBar *tabs = rig->find<QTabWidget>("PageControl1")->tabBar();
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
        } else {
            rig->form().close();
        }
    };
    if (duringTransfer) {
        // In the pause after the fifth byte, once it is through the tty.
        inPauseAfterWrite(&rig->pacer(), 5, [&] {
            holdUntil("the fifth byte at the far end", [&] { return rig->com1.count() >= 5; });
            end();
        }, recordWrites(writes));
        QTimer::singleShot(0, rig->button("sdposcmd"), &QPushButton::click);
    } else {
        QTimer::singleShot(20, end);
    }
    // The program's own event loop must end by itself; the guard is well short of the 2000 bytes'
    // 40 s, so a program that waited for the transfer to finish is caught too.
    QVERIFY2(runsToItsEnd(20000), "the program did not end by itself");
    QVERIFY(!rig->form().isVisible());
    QVERIFY(!rig->session().isOpen());
    QVERIFY(!rig->find<MediaPlayer>("MPlay1")->isOpen());
    QTest::qWait(100);
    QCOMPARE(int(writes.size()), duringTransfer ? 5 : 0);
    QCOMPARE(int(rig->com1.received().size()), duringTransfer ? 5 : 0);
}

void TestProtocol::closedWindowStartsNothing_data()
{
    QTest::addColumn<QString>("what");

    QTest::newRow("a sound named on the command line") << "alerte.wav";
    QTest::newRow("a positions file named on the command line") << "POSITIONS.TXT";
    QTest::newRow("a click on the sound's Envoyer") << "envcmd";
    QTest::newRow("a click on the positions' Envoyer") << "sdposcmd";
}

// What was on its way when the window closed (the file named at start-up, a click behind the
// close in the queue) loads nothing, opens no box and leaves the port closed.
void TestProtocol::closedWindowStartsNothing()
{
    QFETCH(QString, what);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(rig->showActive());
    BoxRecorder boxes;
    if (what.contains(QLatin1Char('.'))) {
        const QByteArray bytes = what.endsWith(QLatin1String(".wav"))
            ? wave::mono8(wave::ramp(300))
            : QByteArray("Informations GPS\r\n'Radar A7'\t43.3333\t5.1234\r\n");
        rig->form().openFileOnceShown(writeFile(dir.path(), what, bytes));
        rig->form().close();
    } else {
        rig->fakeSoundLoaded();
        rig->fakePositionsLoaded(40);
        rig->form().close();
        rig->button(what.toLatin1())->click();
    }
    QTest::qWait(100);
    QCOMPARE(boxes.texts(), QStringList());
    QCOMPARE(rig->find<QPlainTextEdit>("Memo1")->toPlainText(), QString());
    QCOMPARE(rig->find<QPlainTextEdit>("Memo2")->toPlainText(), QString());
    QVERIFY(!rig->session().isOpen());
    QCOMPARE(rig->com1.received(), QByteArray());
}

void TestProtocol::aideAndBackChangeNothing()
{
    QVERIFY(rig->showActive());
    auto *pages = rig->find<QTabWidget>("PageControl1");
    QTabBar *tabs = pages->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    QCOMPARE(pages->currentIndex(), 1);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    QCOMPARE(pages->currentIndex(), 0);
    QTest::qWait(50);
    QVERIFY(rig->form().isVisible());
    QVERIFY(rig->session().isOpen());
}

QTEST_MAIN(TestProtocol)
#include "tst_protocol.moc"
