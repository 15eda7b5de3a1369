#include "link/PacedSender.h"
#include "link/SerialLink.h"
#include "session/DeviceSession.h"
#include "tests/support/Pace.h"
#include "tests/support/PauseAfterWrite.h"
#include "tests/support/PtyDevice.h"
#include "tests/support/TestFiles.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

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

private:
    QList<Call> calls() const;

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

    if (m_fake.state() != QProcess::NotRunning) {
        m_fake.kill();
        m_fake.waitForFinished();
    }
    if (service != QLatin1String("none")) {
        m_fake.start(m_python, {QStringLiteral(FAKE_PORTAL), service});
        QVERIFY(m_fake.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(m_fake.peek(64).startsWith("ready"), 10000);
    }

    PtyDevice pty;
    QVERIFY(pty.isValid());
    DeviceSession session(QStringLiteral("Transfert en cours"));
    session.link()->setPathResolver([&](const QString &) { return pty.path(); });
    session.pacer()->timer()->setInterval(2);
    QCOMPARE(session.prepare(), DeviceSession::Readiness::Ready);

    // The end comes in the pause after the fifth write.
    WriteLog writes;
    inPauseAfterWrite(
        session.pacer(), 5,
        [&] {
            if (end == QLatin1String("stopped"))
                session.stop();
            else if (end == QLatin1String("lost"))
                pty.hangUp();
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

QTEST_GUILESS_MAIN(TestSuspend)
#include "tst_suspend.moc"
