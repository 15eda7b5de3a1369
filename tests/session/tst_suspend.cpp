#include "link/PacedSender.h"
#include "link/SerialLink.h"
#include "session/DeviceSession.h"
#include "tests/support/Pace.h"
#include "tests/support/PauseAfterWrite.h"
#include "tests/support/PtyDevice.h"
#include "tests/support/SessionRig.h"
#include "tests/support/TestFiles.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

// A session bus of the test's own, with nothing on it that could be started on demand.
const char *const BusConfig =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
    "<busconfig>\n"
    "  <type>session</type>\n"
    "  <listen>unix:dir=%1</listen>\n"
    "  <auth>EXTERNAL</auth>\n"
    "  <policy context=\"default\">\n"
    "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
    "    <allow eavesdrop=\"true\"/>\n"
    "    <allow own=\"*\"/>\n"
    "  </policy>\n"
    "</busconfig>\n";

struct Call
{
    QString event; // inhibit, close
    PacedSender::Clock::time_point at;
    QStringList detail;
};
}

// The machine must not suspend in the middle of a transfer: the session asks the desktop for an
// inhibition from before the first byte until the transfer has ended, however it ends.
class TestSuspend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void heldFromFirstByteToEnd_data();
    void heldFromFirstByteToEnd();
    void lateGrantGivenBack_data();
    void lateGrantGivenBack();

private:
    QList<Call> calls() const;
    bool startFake(const QString &mode);

    QString m_python;
    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_fake;
};

void TestSuspend::initTestCase()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        QSKIP("dbus-daemon is not installed");
    // The system's Python has the distribution's dbus and gi modules; one earlier in PATH may not.
    for (const QString &candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
        QProcess probe;
        probe.start(candidate, {QStringLiteral("-c"), QStringLiteral("import dbus, gi.repository.GLib")});
        if (probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0) {
            m_python = candidate;
            break;
        }
    }
    if (m_python.isEmpty())
        QSKIP("python3 with dbus and gi is not installed");

    QVERIFY(m_dir.isValid());
    const QString config =
        writeFile(m_dir.path(), QStringLiteral("bus.conf"), QString::fromLatin1(BusConfig).arg(m_dir.path()).toUtf8());
    m_bus.start(daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--print-address"),
                         QStringLiteral("--nofork")});
    QVERIFY(m_bus.waitForStarted());
    QTRY_VERIFY(m_bus.canReadLine());
    const QByteArray address = m_bus.readLine().trimmed();
    QVERIFY(!address.isEmpty());
    // Before anything has used the session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
}

void TestSuspend::cleanupTestCase()
{
    for (QProcess *process : {&m_fake, &m_bus}) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished();
        }
    }
}

// A fresh fake service of the given mode on the bus, or none; false if it did not come up.
bool TestSuspend::startFake(const QString &mode)
{
    if (m_fake.state() != QProcess::NotRunning) {
        m_fake.kill();
        m_fake.waitForFinished();
    }
    if (mode == QLatin1String("none"))
        return true;
    m_fake.start(m_python, {QStringLiteral(FAKE_PORTAL), mode});
    if (!m_fake.waitForStarted())
        return false;
    return QTest::qWaitFor([this] { return m_fake.peek(64).startsWith("ready"); }, 10000);
}

QList<Call> TestSuspend::calls() const
{
    QList<Call> calls;
    const QString out = QString::fromUtf8(const_cast<QProcess &>(m_fake).peek(1 << 20));
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QStringList fields = line.split(QLatin1Char(' '));
        if (fields.size() < 2 || fields[0] == QLatin1String("ready"))
            continue;
        // The fake service stamps with CLOCK_MONOTONIC, the clock the pacer reads too.
        const PacedSender::Clock::time_point at{std::chrono::nanoseconds(fields[1].toLongLong())};
        calls << Call{fields[0], at, fields.mid(2)};
    }
    return calls;
}

void TestSuspend::heldFromFirstByteToEnd_data()
{
    QTest::addColumn<QString>("service"); // portal, screensaver, or none on the bus
    QTest::addColumn<QString>("end");     // completed, stopped, lost

    QTest::newRow("portal, completed") << "portal" << "completed";
    QTest::newRow("portal, stopped") << "portal" << "stopped";
    QTest::newRow("portal, port lost") << "portal" << "lost";
    QTest::newRow("screen saver, completed") << "screensaver" << "completed";
    QTest::newRow("no service, completed") << "none" << "completed";
}

void TestSuspend::heldFromFirstByteToEnd()
{
    QFETCH(QString, service);
    QFETCH(QString, end);

    QVERIFY2(startFake(service), "the fake service did not start");

    SessionRig rig;
    QVERIFY(rig.pty.isValid());
    DeviceSession &session = rig.session;
    QCOMPARE(session.prepare(), DeviceSession::Readiness::Ready);

    // The end comes in the pause after the fifth write.
    WriteLog &writes = rig.writes;
    inPauseAfterWrite(
        session.pacer(), 5,
        [&] {
            if (end == QLatin1String("stopped"))
                session.stop();
            else if (end == QLatin1String("lost"))
                rig.pty.hangUp();
        },
        recordWrites(writes));
    const DeviceSession::Outcome outcome = session.send({}, QByteArray(41, 'p'));
    QCOMPARE(outcome, end == QLatin1String("completed") ? DeviceSession::Outcome::Completed
                      : end == QLatin1String("stopped") ? DeviceSession::Outcome::Stopped
                                                        : DeviceSession::Outcome::PortLost);
    QVERIFY(!writes.empty());
    if (service == QLatin1String("none"))
        return; // nothing to ask: the transfer ran as it would without a bus

    QTRY_VERIFY_WITH_TIMEOUT(calls().size() >= 2, 5000);
    QTest::qWait(50); // nothing else may follow
    const QList<Call> seen = calls();
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen[0].event, QStringLiteral("inhibit"));
    QCOMPARE(seen[1].event, QStringLiteral("close"));
    if (service == QLatin1String("portal"))
        QCOMPARE(seen[0].detail.value(0), QStringLiteral("12")); // suspend | idle
    QCOMPARE(seen[1].detail.value(0), seen[0].detail.value(1)); // the request, or the cookie, it was given
    // Judged from the program's own writes: asked before the first began, let go after the last returned.
    QVERIFY2(seen[0].at < writes.front().started, "the inhibition came after the first write");
    QVERIFY2(seen[1].at > writes.back().returned, "the inhibition ended before the last write");
}

void TestSuspend::lateGrantGivenBack_data()
{
    QTest::addColumn<bool>("duringTransfer"); // the grant comes while bytes still go, or after the last

    QTest::newRow("granted during the transfer: given back at its end") << true;
    QTest::newRow("granted after the transfer: given back at once") << false;
}

// The portal refuses and the screen saver answers after the session has stopped waiting for it:
// that inhibition must be given back too, or the machine stays awake until the program quits.
void TestSuspend::lateGrantGivenBack()
{
    QFETCH(bool, duringTransfer);
    QVERIFY2(startFake(QStringLiteral("late-screensaver")), "the fake service did not start");
    const auto seen = [this](const char *event) {
        const QList<Call> all = calls();
        return std::count_if(all.begin(), all.end(), [event](const Call &call) { return call.event == QLatin1String(event); });
    };

    SessionRig rig;
    QVERIFY(rig.pty.isValid());
    DeviceSession &session = rig.session;
    QCOMPARE(session.prepare(), DeviceSession::Readiness::Ready);

    WriteLog &writes = rig.writes;
    const auto grant = [this] {
        m_fake.write("grant\n");
        m_fake.waitForBytesWritten();
    };
    // Held in the pause after the third write until the grant has gone out; many bytes follow.
    bool grantSeen = false;
    inPauseAfterWrite(
        session.pacer(), 3,
        [&] {
            if (!duringTransfer)
                return;
            grant();
            grantSeen = QTest::qWaitFor([&] { return seen("inhibit") == 1; }, 10000);
        },
        recordWrites(writes));
    QCOMPARE(session.send({}, QByteArray(duringTransfer ? 60 : 5, 'p')), DeviceSession::Outcome::Completed);
    QVERIFY(!writes.empty());
    if (duringTransfer)
        QVERIFY2(grantSeen, "the screen saver's late grant never came");
    else
        grant();

    QTRY_VERIFY_WITH_TIMEOUT(seen("close") >= 1, 5000);
    QTest::qWait(50); // nothing else may follow
    const QList<Call> got = calls();
    QStringList events;
    for (const Call &call : got)
        events << call.event;
    QCOMPARE(events, (QStringList{"refuse", "ask", "inhibit", "close"}));
    QVERIFY2(got[1].at < writes.front().started, "the screen saver was asked after the first write");
    QCOMPARE(got[3].detail.value(0), got[2].detail.value(1)); // the cookie it was granted
    if (duringTransfer) {
        QVERIFY2(got[2].at > writes.front().started && got[2].at < writes.back().started,
                 "the grant did not come in the middle of the transfer");
        QVERIFY2(got[3].at > writes.back().returned, "the late inhibition ended before the last write");
    } else {
        QVERIFY(got[2].at > writes.back().returned);
    }
}

QTEST_GUILESS_MAIN(TestSuspend)
#include "tst_suspend.moc"
