/*
 * Checks start-up services on a Unix system: the French texts of standard buttons, and the closing
 * of a window when the process receives a termination signal. The signal tests raise real signals
 * in their own process, so a SignalCloser must be listening before each raise, or the default
 * action would kill the test program. They save the signal's earlier action first and put it back
 * at the end, which keeps one case from affecting the next.
 */
#include "session/DeviceSession.h"
#include "shell/SignalCloser.h"
#include "shell/Startup.h"
#include "shell/Unit1.h"
#include "tests/support/Modals.h"
#include "tests/support/Pace.h"
#include "tests/support/PauseAfterWrite.h"
#include "tests/support/Wait.h"
#include "tests/support/WindowRig.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <csignal>

namespace {
int openDescriptors()
{
    // QDir::System adds the sockets, pipes and devices that QDir::Files leaves out. A descriptor
    // the listing itself opens is counted on every call, so two results can still be compared.
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}
}

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void frenchStandardButtons();
    void signalsCloseTheWindow_data();
    void signalsCloseTheWindow();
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
        // The inner block destroys the closer before the signal's action is read again below;
        // inside the block its handler would still be installed.
        SignalCloser closer(&rig.form());
        QVERIFY(closer.isListening());
        QVERIFY(rig.showActive());
        QVERIFY(rig.session().isOpen());
        BoxRecorder boxes;
        if (duringTransfer) {
            rig.fakePositionsLoaded(1000);
            // The signal comes in the pause after the fifth byte, once it is through the tty.
            inPauseAfterWrite(&rig.pacer(), 5, [&] {
                rig.com1.waitFor(5, 5000);
                ::raise(signal);
            }, recordWrites(writes));
            // The click runs the whole upload before it returns, so it is queued to start inside
            // the event loop that runsToItsEnd runs.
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
    // With a transfer, the five writes made before the signal are the only ones: a sixth would
    // mean the upload went on after the window closed. When idle, both counts stay at 0.
    QCOMPARE(int(writes.size()), duringTransfer ? 5 : 0);
    QCOMPARE(int(rig.com1.received().size()), duringTransfer ? 5 : 0);
    // The closer put the default action back.
    struct sigaction now = {};
    sigaction(signal, nullptr, &now);
    QVERIFY(now.sa_handler == SIG_DFL);
    sigaction(signal, &previous, nullptr);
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
