#include "link/PacedSender.h"
#include "link/PortClaim_unix.h"
#include "link/SerialLink.h"
#include "session/DeviceSession.h"
#include "tests/support/Accounts.h"
#include "tests/support/LockFiles.h"
#include "tests/support/Pace.h"
#include "tests/support/PauseAfterWrite.h"
#include "tests/support/PtyDevice.h"
#include "tests/support/SessionRig.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(DeviceSession::Readiness)
Q_DECLARE_METATYPE(DeviceSession::Outcome)
Q_DECLARE_METATYPE(std::optional<qint32>)

namespace {
// Another program on the device, as flock(1) takes it: exclusively, without waiting, with no lock
// file of QSerialPort's. Whether it could lock the device now.
bool anotherProgramCanLock(const QString &path)
{
    QProcess flock;
    flock.start(QStringLiteral("flock"), {QStringLiteral("--exclusive"), QStringLiteral("--nonblock"), path,
                                          QStringLiteral("true")});
    return flock.waitForFinished() && flock.exitStatus() == QProcess::NormalExit && flock.exitCode() == 0;
}
}

// The device session without a window: whether a transfer may start on the port (and, for a
// refused right, what the window then says), and how a transfer ends.
class TestDeviceSession : public QObject
{
    Q_OBJECT

private slots:
    void readiness_data();
    void readiness();
    void deniedForAnOrdinaryAccount_data();
    void deniedForAnOrdinaryAccount();
    void sendEnds_data();
    void sendEnds();
    void shutdownIsFinal();
};

void TestDeviceSession::readiness_data()
{
    QTest::addColumn<QString>("port");          // what COM1 leads to: "pty", "missing", "none", "busy",
                                                // "locked" (by another program, through the device),
                                                // "lock file" (another's, it runs), "stale lock file",
                                                // "gone" (the far end closed once the port is open)
    QTest::addColumn<int>("speedSetBehind");    // the line's speed set by another hand once open; 0: left
    QTest::addColumn<std::optional<qint32>>("driverSpeed"); // a driver's own report; nothing: the tty's
    QTest::addColumn<DeviceSession::Readiness>("expected");
    QTest::addColumn<bool>("openAfter");

    using R = DeviceSession::Readiness;
    const std::optional<qint32> tty;
    QTest::newRow("a pty at 150 baud") << "pty" << 0 << tty << R::Ready << true;
    QTest::newRow("a missing path") << "missing" << 0 << tty << R::NoPort << false;
    QTest::newRow("no port on the machine") << "none" << 0 << tty << R::NoPort << false;
    // Refused, but not for lack of rights: that hint would mislead.
    QTest::newRow("in use by another program") << "busy" << 0 << tty << R::NoPort << false;
    // Root in a mount namespace of its own shares no lock folder, and a tty's exclusive mode does
    // not stop root: what the device itself holds must.
    QTest::newRow("locked by another program, no lock file") << "locked" << 0 << tty << R::NoPort << false;
    // minicom's way: a lock file and nothing on the device. Also refused, not for lack of rights.
    QTest::newRow("another program's lock file") << "lock file" << 0 << tty << R::NoPort << false;
    QTest::newRow("a lock file left by a program that ended") << "stale lock file" << 0 << tty << R::Ready << true;
    // The adapter pulled out while idle: the descriptor kept open does not make it a port.
    QTest::newRow("the line gone since the port opened") << "gone" << 0 << tty << R::NoPort << false;
    // Read back from the tty itself, afresh at each prepare(), on a port already open.
    QTest::newRow("the line set to 9600 behind its back") << "pty" << int(B9600) << tty << R::WrongSpeed << false;
    // An FTDI adapter asked for 150 baud keeps 9600 and says nothing.
    QTest::newRow("a driver that keeps 9600") << "pty" << 0 << std::optional<qint32>(9600) << R::WrongSpeed << false;
    QTest::newRow("a driver's own rate") << "pty" << 0 << std::optional<qint32>(-1) << R::WrongSpeed << false;
}

void TestDeviceSession::readiness()
{
    QFETCH(QString, port);
    QFETCH(int, speedSetBehind);
    QFETCH(std::optional<qint32>, driverSpeed);
    QFETCH(DeviceSession::Readiness, expected);
    QFETCH(bool, openAfter);

    SessionRig rig;
    QVERIFY(rig.pty.isValid());
    // Never the machine's lock folder.
    QTemporaryDir locks;
    rig.session.link()->setPortClaim(makePortClaim({locks.path()}));
    QString lockFile;
    if (port == QLatin1String("lock file"))
        lockFile = writeForeignLock(locks.path(), rig.pty.path(), uucpLock(::getpid()));
    else if (port == QLatin1String("stale lock file"))
        lockFile = writeForeignLock(locks.path(), rig.pty.path(), uucpLock(endedPid()));
    SerialLink other;
    if (port == QLatin1String("missing"))
        rig.path = QStringLiteral("/nonexistent/ttyTRAVOMEL");
    else if (port == QLatin1String("none"))
        rig.path.clear();
    else if (port == QLatin1String("busy")) {
        other.setPathResolver([&](const QString &) { return rig.pty.path(); });
        QVERIFY(other.activate());
    }
    QProcess holder;
    if (port == QLatin1String("locked")) {
        holder.start(QStringLiteral("flock"), {QStringLiteral("--exclusive"), rig.pty.path(), QStringLiteral("-c"),
                                               QStringLiteral("echo held; exec sleep 60")});
        QVERIFY2(holder.waitForReadyRead(10000), "flock(1) did not take the device");
    }
    if (driverSpeed)
        rig.session.link()->setSpeedReader([&] { return driverSpeed; });
    rig.session.open(); // at start-up, quietly
    if (port == QLatin1String("gone")) {
        QVERIFY(rig.session.isOpen());
        rig.pty.hangUp();
    }
    if (speedSetBehind) {
        QVERIFY(rig.session.isOpen());
        termios tio = rig.pty.lineSettings();
        cfsetospeed(&tio, speed_t(speedSetBehind));
        QVERIFY(rig.pty.setLineSettings(tio));
    }

    QCOMPARE(rig.session.prepare(), expected);
    QCOMPARE(rig.session.isOpen(), openAfter);
    if (openAfter) {
        const termios tio = rig.pty.lineSettings();
        QCOMPARE(cfgetospeed(&tio), speed_t(B150));
        // Held while open, and only then.
        QVERIFY(!anotherProgramCanLock(rig.pty.path()));
        rig.session.close();
        QVERIFY(anotherProgramCanLock(rig.pty.path()));
    }
    // A running program's lock stays; one whose program has gone does not.
    if (!lockFile.isEmpty())
        QCOMPARE(QFileInfo::exists(lockFile), port == QLatin1String("lock file"));
    if (port == QLatin1String("locked") || port == QLatin1String("lock file")) {
        // Refused before anything touched the line another program is using.
        const termios tio = rig.pty.lineSettings();
        QVERIFY(cfgetospeed(&tio) != speed_t(B150));
        holder.kill();
        holder.waitForFinished();
    }
    QCOMPARE(rig.pty.received(), QByteArray());
}

void TestDeviceSession::deniedForAnOrdinaryAccount_data()
{
    QTest::addColumn<QString>("probe"); // the session alone, or the window's upload over it
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("output"); // the readiness, or the boxes' texts

    QTest::newRow("session, no access") << SESSION_PROBE << false << "access denied\n";
    QTest::newRow("session, access (control)") << SESSION_PROBE << true << "ready\n";
    // Told before the go-ahead, which never comes.
    QTest::newRow("window, no access")
        << WINDOW_PROBE << false
        << "Impossible d'ouvrir le port COM1 !\nAccès refusé : ajoutez votre compte au groupe dialout.\n";
    QTest::newRow("window, access (control)") << WINDOW_PROBE << true << "Allumez le montage en mode prog et attendez\n";
}

void TestDeviceSession::deniedForAnOrdinaryAccount()
{
    QFETCH(QString, probe);
    QFETCH(bool, writable);
    QFETCH(QString, output);

    PtyDevice pty;
    QVERIFY(pty.isValid());
    QVERIFY(::chmod(pty.path().toLocal8Bit().constData(), writable ? 0666 : 0) == 0);
    const AccountRun run = runAsOrdinaryAccount({probe, pty.path()});
    if (!run.possible)
        QSKIP("running as root without setpriv: no way to try an account that lacks the right");
    QVERIFY(run.succeeded);
    QCOMPARE(run.output, output);
    // Both send 21 bytes when they may.
    if (writable)
        QVERIFY(pty.waitFor(21, 5000));
    else
        QCOMPARE(pty.received(), QByteArray());
}

void TestDeviceSession::sendEnds_data()
{
    QTest::addColumn<QString>("end"); // what happens in the pause after the fifth write: nothing, stop, unplug
    QTest::addColumn<DeviceSession::Outcome>("outcome");

    QTest::newRow("completed") << "" << DeviceSession::Outcome::Completed;
    QTest::newRow("stopped") << "stop" << DeviceSession::Outcome::Stopped;
    QTest::newRow("port lost") << "unplug" << DeviceSession::Outcome::PortLost;
}

void TestDeviceSession::sendEnds()
{
    QFETCH(QString, end);
    QFETCH(DeviceSession::Outcome, outcome);

    SessionRig rig;
    QVERIFY(rig.pty.isValid());
    QCOMPARE(rig.session.prepare(), DeviceSession::Readiness::Ready);
    QList<int> progress;
    inPauseAfterWrite(
        rig.session.pacer(), 5,
        [&] {
            if (end == QLatin1String("stop"))
                rig.session.stop();
            else if (end == QLatin1String("unplug"))
                rig.pty.hangUp();
        },
        recordWrites(rig.writes));
    const DeviceSession::Outcome got = rig.session.send("WAVE", "0123456789", [&](int k) { progress << k; });

    QCOMPARE(got, outcome);
    QVERIFY(!rig.session.isSending());
    if (end.isEmpty()) {
        QCOMPARE(int(rig.writes.size()), 11);
        QCOMPARE(progress, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
        QVERIFY(rig.pty.waitFor(14, 5000));
        QTest::qWait(20);
        QCOMPARE(rig.pty.received(), QByteArray("WAVE0123456789"));
        QVERIFY(rig.session.isOpen()); // left open for the next transfer
    } else {
        // Stopped: not one write after the fifth. Lost: at most the one write that failed, which a
        // hang-up seen during the pause spares.
        QVERIFY2(end == QLatin1String("stop") ? rig.writes.size() == 5 : rig.writes.size() <= 6,
                 qPrintable(QString::number(rig.writes.size())));
        QVERIFY(!rig.session.isOpen());
    }
}

void TestDeviceSession::shutdownIsFinal()
{
    SessionRig rig;
    QVERIFY(rig.pty.isValid());
    rig.session.open();
    QVERIFY(rig.session.isOpen());
    rig.session.shutdown();
    QVERIFY(!rig.session.isOpen());
    // Nothing opens the port again: not the start-up open, not a port choice, not a transfer.
    rig.session.open();
    rig.session.choosePort(QStringLiteral("COM2"));
    QCOMPARE(rig.session.prepare(), DeviceSession::Readiness::NoPort);
    QCOMPARE(rig.session.send({}, "x"), DeviceSession::Outcome::Stopped);
    QVERIFY(!rig.session.isOpen());
    QVERIFY(rig.writes.empty());
}

QTEST_GUILESS_MAIN(TestDeviceSession)
#include "tst_devicesession.moc"
