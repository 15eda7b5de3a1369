#include "tests/support/BoxRecorder.h"
#include "shell/MediaPlayer.h"
#include "link/PacedSender.h"
#include "tests/support/PauseAfterWrite.h"
#include "tests/support/PtyDevice.h"
#include "link/SerialLink.h"
#include "sound/SoundImage.h"
#include "shell/GaugeToolTip.h"
#include "shell/Unit1.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <ctime>
#include <memory>
#include <optional>

namespace {
const QString Send = QStringLiteral("&Envoyer");
const QString Stop = QStringLiteral("&Stopper");
const QString SoundDone = QStringLiteral("Son wave transféré !");

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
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
    void portThatDoesNotOpen_data();
    void portThatDoesNotOpen();
    void portSwitchesAndStartUpAreSilent();
    void vanishedDeviceStopsTheTransfer();
    void lineThatKeepsAnotherSpeed_data();
    void lineThatKeepsAnotherSpeed();
    void radioToolTipsNameTheirDevice();
    void endingTheProgram_data();
    void endingTheProgram();
    void aideAndBackChangeNothing();

private:
    template<typename T> T *find(const char *name) { return form->findChild<T *>(QString::fromLatin1(name)); }
    QPushButton *button(const char *name) { return find<QPushButton>(name); }
    void fakeSoundLoaded();
    void fakePositionsLoaded(int count);
    // Bytes an upload sends: the sound image after "WAVE", or PositionsCount + 1 bytes.
    QByteArray stream(const QString &which, int count) const;
    bool showAndActivate();

    std::unique_ptr<PtyDevice> com1, com2;
    std::unique_ptr<TForm1> form;
    QString com1Path, com2Path;
};

void TestProtocol::init()
{
    com1 = std::make_unique<PtyDevice>();
    com2 = std::make_unique<PtyDevice>();
    QVERIFY(com1->isValid() && com2->isValid());
    com1Path = com1->path();
    com2Path = com2->path();
    form = std::make_unique<TForm1>();
    form->SerialPortNG1()->setPathResolver([this](const QString &name) {
        return name == QLatin1String("COM2") ? com2Path : com1Path;
    });
    form->pacer()->timer()->setInterval(2);
}

void TestProtocol::cleanup()
{
    form.reset();
    com1.reset();
    com2.reset();
}

bool TestProtocol::showAndActivate()
{
    form->show();
    return QTest::qWaitForWindowActive(form.get());
}

void TestProtocol::fakeSoundLoaded()
{
    button("envcmd")->setProperty("Tag", 1);
    button("envcmd")->setEnabled(true);
}

void TestProtocol::fakePositionsLoaded(int count)
{
    button("sdposcmd")->setProperty("Tag", count);
    button("sdposcmd")->setEnabled(true);
}

QByteArray TestProtocol::stream(const QString &which, int count) const
{
    if (which == QLatin1String("envcmd"))
        return SoundHeader + soundImage(form->SoundBuffer(), form->SoundCount());
    return QByteArray(reinterpret_cast<const char *>(form->PositionsBuffer().data()), count + 1);
}

void TestProtocol::completedUploads()
{
    QVERIFY(showAndActivate());
    QVERIFY(form->SerialPortNG1()->isActive());
    form->pacer()->timer()->setInterval(0);
    fakeSoundLoaded();
    fakePositionsLoaded(40);
    auto *memo = find<QPlainTextEdit>("Memo1");
    auto *gauge = find<QProgressBar>("progbar");
    memo->appendPlainText(QStringLiteral("une note"));

    BoxRecorder boxes;
    int soundBytes = 0;
    for (int round = 0; round < 2; ++round) {
        button("envcmd")->click();
        soundBytes += 4 + SoundImageSize;
        QCOMPARE(button("envcmd")->text(), Send);
        QVERIFY(gauge->isHidden());
    }
    // Lines pile up; nothing clears the memo.
    QCOMPARE(memo->toPlainText(), QStringLiteral("une note\n") + SoundDone + QLatin1Char('\n') + SoundDone);

    // The gauge and its time left while a positions upload runs.
    form->pacer()->timer()->setInterval(10);
    // Seen in the pause after the fifth byte.
    struct Seen
    {
        bool visible = false;
        int maximum = 0, value = 0;
        QString text, toolTip;
    };
    std::optional<Seen> seen;
    inPauseAfterWrite(form->pacer(), 5, [&] {
        seen = Seen{gauge->isVisible(), gauge->maximum(), gauge->value(), gauge->text(), {}};
        // The time left is worked out when the tooltip is about to show.
        QHelpEvent help(QEvent::ToolTip, gauge->rect().center(), gauge->mapToGlobal(gauge->rect().center()));
        QApplication::sendEvent(gauge, &help);
        QToolTip::hideText();
        seen->toolTip = gauge->toolTip();
    });
    button("sdposcmd")->click();
    QVERIFY(seen);
    QVERIFY(seen->visible);
    QCOMPARE(seen->maximum, 40);
    QVERIFY(seen->value >= 3);
    QCOMPARE(seen->text, QStringLiteral("%1%").arg(seen->value * 100 / 40));
    QCOMPARE(seen->toolTip, timeLeftText(40 - seen->value));
    QCOMPARE(button("sdposcmd")->text(), Send);
    QVERIFY(gauge->isHidden());
    QCOMPARE(boxes.texts(), (QStringList{"Allumez le montage en mode prog (duree 20mins)",
                                         "Allumez le montage en mode prog (duree 20mins)",
                                         "Allumez le montage en mode prog et attendez"}));
    QVERIFY(com1->waitFor(soundBytes + 41, 1000));
    QTest::qWait(20);
    const QByteArray sound = stream("envcmd", 0);
    QCOMPARE(com1->received(), sound + sound + stream("sdposcmd", 40));
    QVERIFY(form->SerialPortNG1()->isActive());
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

    QVERIFY(showAndActivate());
    fakeSoundLoaded();
    fakePositionsLoaded(300);
    QPushButton *toggle = button(which.toLatin1());
    auto *gauge = find<QProgressBar>("progbar");
    form->pacer()->timer()->setInterval(5);
    BoxRecorder boxes;

    int atStop = -1;
    QStringList captions; // before and after the stop
    bool gaugeHidden = false, portOpen = true;
    whenTrue([&] { return com1->received().size() >= 12; }, [&] {
        captions << toggle->text();
        toggle->click();
        atStop = int(com1->received().size());
        captions << toggle->text();
        gaugeHidden = gauge->isHidden();
        portOpen = form->SerialPortNG1()->isActive();
        if (restartAtOnce) {
            form->pacer()->timer()->setInterval(0);
            toggle->click();
        }
    });
    toggle->click();
    QVERIFY(atStop >= 12);
    QCOMPARE(captions, (QStringList{Stop, Send}));
    QVERIFY(gaugeHidden);
    QVERIFY(!portOpen);
    QTest::qWait(100);
    if (!restartAtOnce) {
        QCOMPARE(int(com1->received().size()), atStop);
        QVERIFY(!form->SerialPortNG1()->isActive());
        QVERIFY(!find<QPlainTextEdit>("Memo1")->toPlainText().contains(SoundDone));
        form->pacer()->timer()->setInterval(0);
        toggle->click();
    }
    // The second transfer is whole, from its first byte, and nothing else follows it.
    const QByteArray full = stream(which, 300);
    QVERIFY(com1->waitFor(atStop + full.size(), 5000));
    QTest::qWait(100);
    QCOMPARE(com1->received().mid(atStop), full);
    QCOMPARE(toggle->text(), Send);
    QVERIFY(gauge->isHidden());
    for (const char *name : {"Button2", "Button3", "RadioButton1", "RadioButton2", "envcmd", "sdposcmd"})
        QVERIFY2(find<QWidget>(name)->isEnabled(), name);
}

void TestProtocol::stopDuringTheWaveWrite()
{
    QVERIFY(showAndActivate());
    fakeSoundLoaded();
    form->pacer()->timer()->setInterval(50);
    BoxRecorder boxes;
    // The stop comes in the pause after "WAVE", once it is through the tty (a stop drops what the
    // tty still holds).
    inPauseAfterWrite(form->pacer(), 1, [this] {
        com1->waitFor(4, 5000);
        button("envcmd")->click();
    });
    button("envcmd")->click();
    QTest::qWait(150);
    QCOMPARE(com1->received(), QByteArray("WAVE"));
    QCOMPARE(button("envcmd")->text(), Send);
    QVERIFY(!form->SerialPortNG1()->isActive());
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

    QVERIFY(showAndActivate());
    const bool sound = which == QLatin1String("envcmd");
    if (sound || otherLoaded)
        fakeSoundLoaded();
    if (!sound || otherLoaded)
        fakePositionsLoaded(200);
    const QStringList names{"envcmd", "sdposcmd", "Button2", "Button3", "RadioButton1", "RadioButton2"};
    auto states = [&] {
        QList<bool> enabled;
        for (const QString &name : names)
            enabled << form->findChild<QWidget *>(name)->isEnabled();
        return enabled;
    };
    const QList<bool> before = states();

    BoxRecorder boxes;
    QList<bool> during;
    whenTrue([&] { return com1->received().size() >= 6; }, [&] {
        during = states();
        button(which.toLatin1())->click();
    });
    button(which.toLatin1())->click();
    QList<bool> expected(names.size(), false);
    expected[names.indexOf(which)] = true; // the "&Stopper" button itself
    QCOMPARE(during, expected);
    QCOMPARE(states(), before);
}

void TestProtocol::portThatDoesNotOpen_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("port");

    QTest::newRow("sound, COM1") << "envcmd" << "COM1";
    QTest::newRow("positions, COM2") << "sdposcmd" << "COM2";
}

void TestProtocol::portThatDoesNotOpen()
{
    QFETCH(QString, which);
    QFETCH(QString, port);

    com1Path = com2Path = QStringLiteral("/nonexistent/ttyTRAVOMEL");
    QVERIFY(showAndActivate());
    if (port == QLatin1String("COM2"))
        find<QRadioButton>("RadioButton2")->click();
    fakeSoundLoaded();
    fakePositionsLoaded(20);
    BoxRecorder boxes;
    button(which.toLatin1())->click();
    QCOMPARE(boxes.boxes().size(), 2); // the go-ahead, then the refusal
    const BoxRecorder::Box &box = boxes.boxes().last();
    QCOMPARE(box.text, QStringLiteral("Impossible d'ouvrir le port %1 !").arg(port));
    QCOMPARE(box.title, QStringLiteral("TRAVOMEL"));
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(button(which.toLatin1())->text(), Send);
    QVERIFY(find<QProgressBar>("progbar")->isHidden());
    QVERIFY(!find<QPlainTextEdit>("Memo1")->toPlainText().contains(SoundDone));
    QVERIFY(find<QWidget>("Button2")->isEnabled());
}

void TestProtocol::portSwitchesAndStartUpAreSilent()
{
    BoxRecorder boxes;
    QVERIFY(showAndActivate());
    SerialLink *link = form->SerialPortNG1();
    QVERIFY(link->isActive());
    QTest::mouseClick(find<QRadioButton>("RadioButton2"), Qt::LeftButton);
    QCOMPARE(link->commPort(), QStringLiteral("COM2"));
    link->send("2");
    QVERIFY(com2->waitFor(1, 1000));
    QTest::mouseClick(find<QRadioButton>("RadioButton1"), Qt::LeftButton);
    QCOMPARE(link->commPort(), QStringLiteral("COM1"));
    link->send("1");
    QVERIFY(com1->waitFor(1, 1000));

    // With no port at all, start-up and the radio buttons still say nothing.
    form.reset();
    com1Path = com2Path = QStringLiteral("/nonexistent/ttyTRAVOMEL");
    form = std::make_unique<TForm1>();
    form->SerialPortNG1()->setPathResolver([this](const QString &) { return com1Path; });
    QVERIFY(showAndActivate());
    QTest::mouseClick(find<QRadioButton>("RadioButton2"), Qt::LeftButton);
    QTest::mouseClick(find<QRadioButton>("RadioButton1"), Qt::LeftButton);
    QTest::qWait(100);
    QVERIFY(!form->SerialPortNG1()->isActive());
    QCOMPARE(boxes.texts(), QStringList());
}

void TestProtocol::vanishedDeviceStopsTheTransfer()
{
    QVERIFY(showAndActivate());
    fakeSoundLoaded();
    BoxRecorder boxes;
    int writes = 0;
    inPauseAfterWrite(
        form->pacer(), 10, [&] { com1->hangUp(); }, [&](auto, auto) { ++writes; });
    button("envcmd")->click();
    // The loop ended at the first write that failed, not after the whole sound.
    QVERIFY2(writes == 10 || writes == 11, qPrintable(QString::number(writes)));
    QCOMPARE(boxes.texts(), (QStringList{"Allumez le montage en mode prog (duree 20mins)",
                                         "Transfert interrompu : erreur sur le port COM1 !"}));
    QCOMPARE(boxes.boxes().last().icon, QMessageBox::NoIcon);
    QCOMPARE(button("envcmd")->text(), Send);
    QVERIFY(find<QProgressBar>("progbar")->isHidden());
    QVERIFY(!form->SerialPortNG1()->isActive());
    QVERIFY(!find<QPlainTextEdit>("Memo1")->toPlainText().contains(SoundDone));
    QVERIFY(find<QWidget>("Button2")->isEnabled());

    // Nothing keeps turning over once the port is gone.
    const double cpuBefore = processCpuSeconds();
    QTest::qWait(500);
    const double cpu = processCpuSeconds() - cpuBefore;
    QVERIFY2(cpu < 0.1, qPrintable(QStringLiteral("%1 s of CPU in 0.5 s idle").arg(cpu)));
    QCOMPARE(boxes.boxes().size(), 2);
}

void TestProtocol::lineThatKeepsAnotherSpeed_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("port");

    QTest::newRow("sound, COM1") << "envcmd" << "COM1";
    QTest::newRow("positions, COM2") << "sdposcmd" << "COM2";
}

void TestProtocol::lineThatKeepsAnotherSpeed()
{
    QFETCH(QString, which);
    QFETCH(QString, port);

    // An FTDI adapter asked for 150 baud stays at 9600 and says nothing.
    qintptr readFrom = -1;
    std::optional<qint32> speed = 9600;
    form->SerialPortNG1()->setSpeedReader([&](qintptr handle) {
        readFrom = handle;
        return speed;
    });
    BoxRecorder boxes;
    QVERIFY(showAndActivate());
    if (port == QLatin1String("COM2"))
        QTest::mouseClick(find<QRadioButton>("RadioButton2"), Qt::LeftButton);
    // Start-up and the switch opened the port and said nothing.
    QVERIFY(form->SerialPortNG1()->isActive());
    QCOMPARE(boxes.texts(), QStringList());
    fakeSoundLoaded();
    fakePositionsLoaded(20);

    button(which.toLatin1())->click();
    QCOMPARE(boxes.boxes().size(), 2); // the go-ahead, then the refusal
    const BoxRecorder::Box &box = boxes.boxes().last();
    QCOMPARE(box.text, QStringLiteral("Le port %1 ne sait pas régler 150 bauds : utilisez un adaptateur à puce "
                                      "PL2303 ou CH340.").arg(port));
    QCOMPARE(box.title, QStringLiteral("TRAVOMEL"));
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(readFrom >= 0);
    QCOMPARE(button(which.toLatin1())->text(), Send);
    QVERIFY(find<QProgressBar>("progbar")->isHidden());
    QVERIFY(!form->SerialPortNG1()->isActive());
    QVERIFY(!find<QPlainTextEdit>("Memo1")->toPlainText().contains(SoundDone));
    for (const char *name : {"Button2", "Button3", "RadioButton1", "RadioButton2", "envcmd", "sdposcmd"})
        QVERIFY2(find<QWidget>(name)->isEnabled(), name);
    QTest::qWait(50);
    QCOMPARE(com1->received(), QByteArray());
    QCOMPARE(com2->received(), QByteArray());

    // Another adapter on the same name: the next upload reads the speed afresh and sends.
    speed = 150;
    form->pacer()->timer()->setInterval(0);
    button(which.toLatin1())->click();
    PtyDevice &line = port == QLatin1String("COM2") ? *com2 : *com1;
    const QByteArray expected = stream(which, 20);
    QVERIFY(line.waitFor(expected.size(), 5000));
    QTest::qWait(20);
    QCOMPARE(line.received(), expected);
    QCOMPARE(boxes.boxes().size(), 3);
}

void TestProtocol::radioToolTipsNameTheirDevice()
{
    QVERIFY(showAndActivate());
    auto toolTipOf = [&](const char *name) {
        auto *radio = find<QRadioButton>(name);
        const QPoint at = radio->rect().center();
        QHelpEvent event(QEvent::ToolTip, at, radio->mapToGlobal(at));
        QApplication::sendEvent(radio, &event);
        const QString text = QToolTip::text();
        QToolTip::hideText();
        return text;
    };
    com2Path.clear();
    QCOMPARE(toolTipOf("RadioButton1"), QStringLiteral("COM1 : ") + com1Path);
    QCOMPARE(toolTipOf("RadioButton2"), QStringLiteral("COM2 : aucun port série"));
    // Found when asked for, not at start-up: an adapter plugged in since then is named.
    com2Path = com2->path();
    QCOMPARE(toolTipOf("RadioButton2"), QStringLiteral("COM2 : ") + com2Path);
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

    QVERIFY(showAndActivate());
    QVERIFY(form->SerialPortNG1()->isActive());
    fakePositionsLoaded(2000);
    form->pacer()->timer()->setInterval(10);
    BoxRecorder boxes;
    int bytesAtEnd = -1;
    auto end = [&] {
        bytesAtEnd = int(com1->received().size());
        if (quitterPage) {
            QTabBar *tabs = find<QTabWidget>("PageControl1")->tabBar();
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
        } else {
            form->close();
        }
    };
    if (duringTransfer) {
        QTimer::singleShot(0, button("sdposcmd"), &QPushButton::click);
        whenTrue([&] { return com1->received().size() >= 5; }, end);
    } else {
        QTimer::singleShot(20, end);
    }
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, qApp, &QCoreApplication::quit);
    // Only a guard against a hang: well short of the 2000 bytes' 40 s, so a program that waited
    // for the transfer to finish is caught too.
    watchdog.start(20000);
    // The program's own event loop: it must end by itself.
    QApplication::exec();
    QVERIFY(watchdog.isActive());
    watchdog.stop();
    QVERIFY(bytesAtEnd >= 0);
    QVERIFY(!form->isVisible());
    QVERIFY(!form->SerialPortNG1()->isActive());
    QVERIFY(!find<MediaPlayer>("MPlay1")->isOpen());
    QTest::qWait(100);
    QCOMPARE(int(com1->received().size()), bytesAtEnd);
}

void TestProtocol::aideAndBackChangeNothing()
{
    QVERIFY(showAndActivate());
    auto *pages = find<QTabWidget>("PageControl1");
    QTabBar *tabs = pages->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    QCOMPARE(pages->currentIndex(), 1);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    QCOMPARE(pages->currentIndex(), 0);
    QTest::qWait(50);
    QVERIFY(form->isVisible());
    QVERIFY(form->SerialPortNG1()->isActive());
}

QTEST_MAIN(TestProtocol)
#include "tst_protocol.moc"
