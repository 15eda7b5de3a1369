#include "loading/LoadRunner.h"
#include "session/DeviceSession.h"
#include "shell/SignalCloser.h"
#include "shell/Startup.h"
#include "shell/Unit1.h"
#include "tests/support/Modals.h"
#include "tests/support/Pace.h"
#include "tests/support/PauseAfterWrite.h"
#include "tests/support/TestFiles.h"
#include "tests/support/Wait.h"
#include "tests/support/WaveImages.h"
#include "tests/support/WindowRig.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QMessageBox>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <cerrno>
#include <csignal>

namespace {
int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// A window that records how it was closed.
class Window : public QWidget
{
public:
    int closes = 0;
    bool boxUpAtClose = false;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++closes;
        boxUpAtClose = QApplication::activeModalWidget() != nullptr;
        QWidget::closeEvent(event);
    }
};
}

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void frenchStandardButtons();
    void signalsCloseTheWindow_data();
    void signalsCloseTheWindow();
    void signalWithABoxUp_data();
    void signalWithABoxUp();
    void signalCancelsAnOpenBox();
    void oneSignalCloserAtATime();
};

void TestStartup::frenchStandardButtons()
{
    installFrenchTranslation(*qApp);
    // Finding the translator this way relies on its being a child of the application object. The
    // pointer is needed to remove it at the end, so that later tests run without it.
    const QList<QTranslator *> installed = qApp->findChildren<QTranslator *>();
    QCOMPARE(installed.size(), 1);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), QStringLiteral("?"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(box.button(QMessageBox::Ok)->text(), QStringLiteral("OK"));
    QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Annuler"));
    QApplication::removeTranslator(installed.first());
    delete installed.first();
}

void TestStartup::signalsCloseTheWindow_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("duringTransfer");

    QTest::newRow("SIGTERM") << SIGTERM << false;
    QTest::newRow("SIGINT") << SIGINT << false;
    QTest::newRow("SIGHUP") << SIGHUP << false;
    QTest::newRow("SIGTERM during a transfer") << SIGTERM << true;
}

void TestStartup::signalsCloseTheWindow()
{
    QFETCH(int, signal);
    QFETCH(bool, duringTransfer);

    WindowRig rig(5);
    QVERIFY(rig.isValid());
    struct sigaction previous = {};
    sigaction(signal, nullptr, &previous);
    WriteLog writes;
    {
        SignalCloser closer(&rig.form());
        QVERIFY(closer.isListening());
        QVERIFY(rig.showActive());
        QVERIFY(rig.session().isOpen());
        BoxRecorder boxes;
        if (duringTransfer) {
            rig.fakePositionsLoaded(1000);
            // The signal comes in the pause after the fifth byte, once it is through the tty.
            inPauseAfterWrite(&rig.pacer(), 5, [&] {
                holdUntil("the fifth byte at the far end", [&] { return rig.com1.count() >= 5; });
                ::raise(signal);
            }, recordWrites(writes));
            QTimer::singleShot(0, rig.button("sdposcmd"), &QPushButton::click);
        } else {
            QTimer::singleShot(10, [signal] { ::raise(signal); });
        }
        // The window closes the normal way, and with it the program's event loop ends.
        QVERIFY2(runsToItsEnd(5000), "the signal did not end the program");
    }
    QVERIFY(!rig.form().isVisible());
    QVERIFY(!rig.session().isOpen());
    QTest::qWait(50);
    QCOMPARE(int(writes.size()), duringTransfer ? 5 : 0);
    QCOMPARE(int(rig.com1.received().size()), duringTransfer ? 5 : 0);
    // The closer put the default action back.
    struct sigaction now = {};
    sigaction(signal, nullptr, &now);
    QVERIFY(now.sa_handler == SIG_DFL);
    sigaction(signal, &previous, nullptr);
}

void TestStartup::signalWithABoxUp_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("box");

    QTest::newRow("the sound's go-ahead (OK, Annuler)")
        << "envcmd" << QStringLiteral("Allumez le montage en mode prog (duree 20mins)");
    // OK is its only button: the box closed by the closer must not count as a go-ahead.
    QTest::newRow("the positions' go-ahead (OK)") << "sdposcmd" << QStringLiteral("Allumez le montage en mode prog et attendez");
    // A 44100 Hz sound whose read fails in its data: the rate's box, and an error box behind it.
    QTest::newRow("the first of a load's two boxes")
        << "load" << QStringLiteral("La sampling rate ne devrait pas dépasser 22500hz!");
}

void TestStartup::signalWithABoxUp()
{
    QFETCH(QString, road);
    QFETCH(QString, box);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    WindowRig rig;
    QVERIFY(rig.isValid());
    struct sigaction previous = {};
    sigaction(SIGTERM, nullptr, &previous);
    QString boxUp;
    {
        SignalCloser closer(&rig.form());
        QVERIFY(rig.showActive());
        if (road == QLatin1String("load")) {
            const QByteArray fast = wave::mono8(wave::ramp(300), 44100);
            const QString path = writeFile(dir.path(), QStringLiteral("rapide.wav"), fast);
            rig.find<LoadRunner>("LoadRunner")->setOpener([fast](const QString &) {
                return std::make_unique<ScriptedSource>(fast, 100, EIO);
            });
            QTimer::singleShot(0, &rig.form(), [&rig, path] { rig.form().openFile(path); });
        } else {
            rig.fakeSoundLoaded();
            rig.fakePositionsLoaded(40);
            QTimer::singleShot(0, rig.button(road.toLatin1()), &QPushButton::click);
        }
        whenTrue("a box", [] { return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); }, [&] {
            boxUp = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())->text();
            ::raise(SIGTERM);
        });
        // The closer answers the box as a cancel and closes the window; nothing comes up after it.
        QVERIFY2(runsToItsEnd(5000), "the program did not end: the box stayed up, or another came after it");
    }
    sigaction(SIGTERM, &previous, nullptr);
    QCOMPARE(boxUp, box);
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(!rig.form().isVisible());
    QVERIFY(!rig.session().isOpen());
    // No transfer began: the gauge never showed, and both buttons still offer to send.
    QVERIFY(rig.find<QProgressBar>("progbar")->isHidden());
    QCOMPARE(rig.button("envcmd")->text(), QStringLiteral("&Envoyer"));
    QCOMPARE(rig.button("sdposcmd")->text(), QStringLiteral("&Envoyer"));
    QTest::qWait(50);
    QCOMPARE(rig.com1.received(), QByteArray());
}

void TestStartup::signalCancelsAnOpenBox()
{
    Window window;
    struct sigaction previous = {};
    sigaction(SIGTERM, nullptr, &previous);
    int answer = -1;
    {
        SignalCloser closer(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTimer::singleShot(0, &window, [&] {
            answer = QMessageBox::warning(&window, QStringLiteral("Warning"), QStringLiteral("?"),
                                          QMessageBox::Ok | QMessageBox::Cancel);
        });
        whenTrue("the box", [] { return QApplication::activeModalWidget() != nullptr; }, [] { ::raise(SIGTERM); });
        QVERIFY2(runsToItsEnd(5000), "the signal did not end the program");
    }
    sigaction(SIGTERM, &previous, nullptr);
    // The box is answered first, as its close box answers it; then the window closes, once. (Closed
    // under the box, the window would only have the application's quit unwind the box's handler.)
    QCOMPARE(answer, int(QMessageBox::Cancel));
    QVERIFY(!window.boxUpAtClose);
    QCOMPARE(window.closes, 1);
    QVERIFY(!window.isVisible());
}

void TestStartup::oneSignalCloserAtATime()
{
    QWidget first, second;
    first.show();
    second.show();
    struct sigaction previous = {};
    sigaction(SIGTERM, nullptr, &previous);
    // Counted after both windows are shown, so that what they open is not mistaken for a leak of
    // the closers.
    const int descriptors = openDescriptors();
    {
        SignalCloser listening(&first);
        QTest::ignoreMessage(QtWarningMsg, "SignalCloser: another one already listens; this one stays deaf");
        auto *deaf = new SignalCloser(&second);
        QVERIFY(listening.isListening());
        QVERIFY(!deaf->isListening());
        // The deaf one going takes nothing of the listening one's with it.
        delete deaf;
        ::raise(SIGTERM);
        // The window closes from the event loop, not inside the raise, so this check polls. Had
        // deleting the deaf closer restored the default action, the raise would have ended the
        // process here.
        QTRY_VERIFY(!first.isVisible());
        QVERIFY(second.isVisible());
    }
    // It closed what it opened.
    QCOMPARE(openDescriptors(), descriptors);
    // Once it is gone, another may listen.
    SignalCloser next(&second);
    QVERIFY(next.isListening());
    sigaction(SIGTERM, &previous, nullptr);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
