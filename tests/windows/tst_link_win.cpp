// The link on Windows, as the window uses it: a positions file loaded, then sent through a device
// session on COM1 at the real tick. Run under Wine by link_win.py, which stands a pty behind COM1,
// names the file in TRAVOMEL_LINK_POSITIONS, reads the far end (the bytes, the line settings) and,
// for lostPort, closes it after the third byte, for lostWhileIdle once the program has made the file
// TRAVOMEL_LINK_IDLE names (then it makes the one TRAVOMEL_LINK_LOST names). Here: the outcomes, and the pause judged on the program's
// own write times.
#include "link/PacedSender.h"
#include "link/SerialLink.h"
#include "positions/PositionsLoader.h"
#include "session/DeviceSession.h"
#include "tests/support/Pace.h"
#include "tests/support/PauseAfterWrite.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <optional>

Q_DECLARE_METATYPE(DeviceSession::Readiness)
Q_DECLARE_METATYPE(DeviceSession::Outcome)

class TestLinkWin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void positionsStream();
    void secondSessionRefused();
    void stop();
    void lostPort();
    void lostWhileIdle();

private:
    QByteArray m_bytes;
};

void TestLinkWin::initTestCase()
{
    const QString path = qEnvironmentVariable("TRAVOMEL_LINK_POSITIONS");
    if (path.isEmpty())
        QSKIP("run by link_win.py under Wine, with a pty behind COM1 and TRAVOMEL_LINK_POSITIONS set");
    const PositionsLoad load = loadPositions(path);
    QVERIFY2(load.accepted, qPrintable(path));
    m_bytes = load.bytes;
    QVERIFY(m_bytes.size() > 5);
}

void TestLinkWin::positionsStream()
{
    DeviceSession session(QStringLiteral("test"));
    QCOMPARE(session.commPort(), QStringLiteral("COM1"));
    QCOMPARE(session.prepare(), DeviceSession::Readiness::Ready);
    WriteLog writes;
    session.pacer()->setWriteObserver(recordWrites(writes));
    QList<int> progress;

    const DeviceSession::Outcome outcome = session.send({}, m_bytes, [&](int k) { progress << k; });

    QCOMPARE(outcome, DeviceSession::Outcome::Completed);
    QCOMPARE(int(writes.size()), int(m_bytes.size()));
    QCOMPARE(progress.size(), int(m_bytes.size()));
    QCOMPARE(progress.last(), int(m_bytes.size()) - 1);
    const QString early = earlyWrites(writes, PacedSender::TickMs);
    QVERIFY2(early.isEmpty(), qPrintable(early));
    qInfo("program side: %d writes, shortest pause %.4f ms", int(writes.size()), shortestPause(writes));
    session.close();
    QVERIFY(!session.isOpen());
}

void TestLinkWin::secondSessionRefused()
{
    // Wine opens a COM port twice: a second copy of the program asking for COM1 in the middle of a
    // transfer is refused by the program's own claim, and the first one's stream goes on alone.
    DeviceSession first(QStringLiteral("test")), second(QStringLiteral("test"));
    QCOMPARE(first.prepare(), DeviceSession::Readiness::Ready);
    std::optional<DeviceSession::Readiness> during;
    WriteLog writes;
    inPauseAfterWrite(first.pacer(), 5, [&] { during = second.prepare(); }, recordWrites(writes));

    QCOMPARE(first.send({}, m_bytes), DeviceSession::Outcome::Completed);
    QCOMPARE(during, std::optional(DeviceSession::Readiness::NoPort));
    QVERIFY(!second.isOpen());
    QCOMPARE(int(writes.size()), int(m_bytes.size()));
    // Once the first lets it go, the port is the second's.
    first.close();
    QCOMPARE(second.prepare(), DeviceSession::Readiness::Ready);
    QCOMPARE(first.prepare(), DeviceSession::Readiness::NoPort);
    second.close();
}

void TestLinkWin::stop()
{
    DeviceSession session(QStringLiteral("test"));
    QCOMPARE(session.prepare(), DeviceSession::Readiness::Ready);
    WriteLog writes;
    inPauseAfterWrite(session.pacer(), 5, [&] { session.stop(); }, recordWrites(writes));

    const DeviceSession::Outcome outcome = session.send({}, m_bytes);

    QCOMPARE(outcome, DeviceSession::Outcome::Stopped);
    QCOMPARE(int(writes.size()), 5);
    QVERIFY(!session.isOpen());
    QVERIFY(!session.isSending());
    const QString early = earlyWrites(writes, PacedSender::TickMs);
    QVERIFY2(early.isEmpty(), qPrintable(early));
}

void TestLinkWin::lostPort()
{
    DeviceSession session(QStringLiteral("test"));
    QCOMPARE(session.prepare(), DeviceSession::Readiness::Ready);
    QSignalSpy failed(session.link(), &SerialLink::failed);

    const DeviceSession::Outcome outcome = session.send({}, m_bytes);

    QCOMPARE(outcome, DeviceSession::Outcome::PortLost);
    QCOMPARE(failed.count(), 1);
    QVERIFY(!session.isOpen());
    // The adapter is gone: the next try finds no port, and says so through readiness alone.
    QCOMPARE(session.prepare(), DeviceSession::Readiness::NoPort);
    QCOMPARE(failed.count(), 1);
}

void TestLinkWin::lostWhileIdle()
{
    // The adapter pulled out while the port stood open and idle: the next check finds the line
    // gone before the user is asked to switch the device on.
    const QString idle = qEnvironmentVariable("TRAVOMEL_LINK_IDLE");
    const QString lost = qEnvironmentVariable("TRAVOMEL_LINK_LOST");
    QVERIFY(!idle.isEmpty() && !lost.isEmpty());
    DeviceSession session(QStringLiteral("test"));
    QCOMPARE(session.prepare(), DeviceSession::Readiness::Ready);
    QFile mark(idle);
    QVERIFY(mark.open(QIODevice::WriteOnly));
    mark.close();
    QVERIFY2(QTest::qWaitFor([&] { return QFileInfo::exists(lost); }, 20000),
             "the harness did not close the far end");
    QVERIFY(session.isOpen());

    QCOMPARE(session.prepare(), DeviceSession::Readiness::NoPort);
    QVERIFY(!session.isOpen());
}

QTEST_GUILESS_MAIN(TestLinkWin)
#include "tst_link_win.moc"

