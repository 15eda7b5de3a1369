#include "link/PacedSender.h"
#include "tests/support/PauseAfterWrite.h"
#include "tests/support/PtyDevice.h"
#include "link/SerialLink.h"
#include "shell/GaugeToolTip.h"
#include "link/Transfer.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <vector>

#include <chrono>

namespace {
using Ms = std::chrono::duration<double, std::milli>;
// The far end stamps arrivals from a reader thread whose wake-up lags by up to ~3 ms on a busy
// machine (parallel tests), so a byte stamped late makes the next gap look short. The exact check
// uses the sender's own write times (that the byte is out when send() returns is checked in
// tst_seriallink); the far end gets a coarse check.
constexpr double StampJitterMs = 5.0;

struct Line
{
    PtyDevice pty;
    SerialLink link;
    PacedSender sender{&link};
    Transfer transfer{&link, &sender};

    struct Write
    {
        PacedSender::Clock::time_point started, returned;
    };
    std::vector<Write> writes;

    explicit Line(int tickMs)
    {
        link.setPathResolver([this](const QString &) { return pty.path(); });
        sender.timer()->setInterval(tickMs);
        sender.setWriteObserver([this](auto started, auto returned) { writes.push_back({started, returned}); });
    }
};

// Gaps between arrivals of consecutive distinct writes (bytes that arrived together are one write).
QList<double> gapsBetweenWrites(const std::vector<PtyDevice::Arrival> &arrivals)
{
    QList<double> gaps;
    for (size_t i = 1; i < arrivals.size(); ++i) {
        if (arrivals[i].at != arrivals[i - 1].at)
            gaps << Ms(arrivals[i].at - arrivals[i - 1].at).count();
    }
    return gaps;
}
}

class TestPacedSender : public QObject
{
    Q_OBJECT

private slots:
    void timer50();
    void deadlineTimerNeverEarly_data();
    void deadlineTimerNeverEarly();
    void pauseIsTwoTicksAfterTheByteLeft_data();
    void pauseIsTwoTicksAfterTheByteLeft();
    void nestedWaitKeepsItsOwnDeadline();
    void eventsAreHandledDuringTheWait();
    void transferSendsEveryByteInOrder();
    void stopEndsTheLoop_data();
    void stopEndsTheLoop();
    void lostPortEndsTheLoop();
    void timeLeft_data();
    void timeLeft();
};

void TestPacedSender::timer50()
{
    SerialLink link;
    PacedSender sender(&link);
    DeadlineTimer *timer = sender.timer();
    QCOMPARE(timer->objectName(), QStringLiteral("Timer50"));
    QCOMPARE(timer->interval(), 35);
    QVERIFY(timer->isSingleShot());
    QCOMPARE(timer->timerType(), Qt::PreciseTimer);
    QVERIFY(!timer->isArmed());
    QCOMPARE(sender.TimerFired(), 0);
    sender.WaitTwoTicks();
    QVERIFY(!timer->isArmed());
    QCOMPARE(sender.TimerFired(), 1);
}

void TestPacedSender::deadlineTimerNeverEarly_data()
{
    QTest::addColumn<int>("inUs"); // deadline from now
    QTest::addColumn<bool>("exact");

    QTest::newRow("past") << -2000 << false;
    QTest::newRow("past, exact") << -2000 << true;
    QTest::newRow("now, exact") << 0 << true;
    QTest::newRow("inside the exact lead") << 100 << true;
    QTest::newRow("3 ms") << 3000 << false;
    QTest::newRow("3 ms, exact") << 3000 << true;
}

void TestPacedSender::deadlineTimerNeverEarly()
{
    QFETCH(int, inUs);
    QFETCH(bool, exact);
    using Clock = DeadlineTimer::Clock;

    DeadlineTimer timer;
    QList<Clock::time_point> fired;
    connect(&timer, &DeadlineTimer::expired, [&] { fired << Clock::now(); });
    for (int round = 0; round < 20; ++round) {
        const Clock::time_point deadline = Clock::now() + std::chrono::microseconds(inUs);
        timer.startAt(deadline, exact);
        QVERIFY(timer.isArmed());
        QTRY_COMPARE(fired.size(), round + 1);
        QVERIFY(!timer.isArmed());
        if (fired.last() < deadline)
            QFAIL(qPrintable(QStringLiteral("fired %1 us early").arg(Ms(deadline - fired.last()).count() * 1000)));
    }

    // Stopped, or armed again for later, it does not fire at the old time.
    timer.startAt(Clock::now() + std::chrono::milliseconds(2), exact);
    timer.disarm();
    const Clock::time_point later = Clock::now() + std::chrono::milliseconds(30);
    timer.startAt(Clock::now() + std::chrono::milliseconds(1), exact);
    timer.startAt(later, exact);
    QTRY_COMPARE(fired.size(), 21);
    QVERIFY(fired.last() >= later);
    QTest::qWait(20);
    QCOMPARE(fired.size(), 21);
}

void TestPacedSender::pauseIsTwoTicksAfterTheByteLeft_data()
{
    QTest::addColumn<int>("tickMs");
    QTest::addColumn<int>("bytes");

    QTest::newRow("real tick") << PacedSender::TickMs << 15;
    QTest::newRow("short tick") << 5 << 60;
}

void TestPacedSender::pauseIsTwoTicksAfterTheByteLeft()
{
    QFETCH(int, tickMs);
    QFETCH(int, bytes);

    Line line(tickMs);
    QVERIFY(line.link.activate());
    QElapsedTimer wall;
    wall.start();
    line.sender.SendPaced("WAVE");
    for (int k = 0; k < bytes; ++k)
        line.sender.SendPaced(QByteArray(1, char(k)));
    QVERIFY(line.pty.waitFor(4 + bytes, 1000));
    QVERIFY(wall.elapsed() >= (bytes + 1) * 2 * tickMs);

    const auto arrivals = line.pty.arrivals();
    QCOMPARE(int(arrivals.size()), 4 + bytes);
    const QList<double> gaps = gapsBetweenWrites(arrivals);
    QCOMPARE(gaps.size(), bytes);
    QCOMPARE(int(line.writes.size()), bytes + 1);
    for (int i = 0; i < bytes; ++i) {
        // From the moment a write returned to the start of the next one: never under two ticks.
        const double own = Ms(line.writes[i + 1].started - line.writes[i].returned).count();
        if (own < 2 * tickMs)
            QFAIL(qPrintable(QStringLiteral("write %1 came %2 ms after the one before, under two ticks of %3 ms")
                                 .arg(i + 1).arg(own, 0, 'f', 4).arg(tickMs)));
        if (gaps[i] < 2 * tickMs - StampJitterMs)
            QFAIL(qPrintable(QStringLiteral("gap %1 before write %2 is %3 ms, under two ticks of %4 ms")
                                 .arg(i).arg(i + 1).arg(gaps[i], 0, 'f', 3).arg(tickMs)));
    }
}

void TestPacedSender::nestedWaitKeepsItsOwnDeadline()
{
    // A start clicked inside a pause runs a whole transfer inside it, on the same timer. When that
    // one ends first, the outer pause must still last its full two ticks.
    Line line(PacedSender::TickMs);
    QVERIFY(line.link.activate());
    QTimer::singleShot(5, [&] {
        line.sender.timer()->setInterval(2);
        line.sender.SendPaced("n");
        line.sender.timer()->setInterval(PacedSender::TickMs);
    });
    line.sender.SendPaced("o");
    const auto outerEnd = PacedSender::Clock::now();
    QCOMPARE(int(line.writes.size()), 2);
    const double pause = Ms(outerEnd - line.writes[0].returned).count();
    QVERIFY2(pause >= 2 * PacedSender::TickMs, qPrintable(QString::number(pause, 'f', 3)));
    QVERIFY(line.pty.waitFor(2, 1000));
    QCOMPARE(line.pty.received(), QByteArray("on"));
}

void TestPacedSender::eventsAreHandledDuringTheWait()
{
    SerialLink link;
    PacedSender sender(&link);
    int handled = 0;
    QTimer other;
    other.setInterval(5);
    QObject::connect(&other, &QTimer::timeout, [&] { ++handled; });
    other.start();
    sender.SendPaced("x"); // closed port: no effect, the pause still runs
    // A wait that blocked the thread would let none through; how many depends on the machine's load.
    QVERIFY(handled >= 1);
}

void TestPacedSender::transferSendsEveryByteInOrder()
{
    Line line(1);
    QVERIFY(line.link.activate());
    QByteArray bytes;
    for (int i = 0; i < 300; ++i)
        bytes.append(char(i * 7));
    QList<int> progress;
    bool insidePause = true;
    const auto outcome = line.transfer.run("WAVE", bytes, [&](int k) {
        progress << k;
        // Shown while the byte's own pause runs, never after it, where it would delay the next byte.
        insidePause = insidePause && line.sender.timer()->isArmed() && int(line.writes.size()) == k + 2;
    });
    QVERIFY(insidePause);
    QCOMPARE(outcome, Transfer::Outcome::Completed);
    QVERIFY(!line.transfer.isRunning());
    QVERIFY(line.pty.waitFor(304, 1000));
    QTest::qWait(10);
    QCOMPARE(line.pty.received(), QByteArray("WAVE") + bytes);
    QCOMPARE(progress.size(), 300);
    for (int k = 0; k < 300; ++k)
        QCOMPARE(progress[k], k);
}

void TestPacedSender::stopEndsTheLoop_data()
{
    QTest::addColumn<int>("stopAfter"); // writes made when the stop comes: the header is one

    QTest::newRow("during the header's pause") << 1;
    QTest::newRow("mid-transfer") << 1 + 10;
}

void TestPacedSender::stopEndsTheLoop()
{
    QFETCH(int, stopAfter);

    Line line(20);
    QVERIFY(line.link.activate());
    const QByteArray bytes(100, 'b');
    const int onLine = 4 + stopAfter - 1;
    // The stop comes in the pause after the given write, once its bytes are through the tty (the
    // stop drops what it still holds).
    inPauseAfterWrite(
        &line.sender, stopAfter,
        [&] {
            line.pty.waitFor(onLine, 5000);
            line.transfer.requestStop();
            line.link.clearTransmitQueue();
            line.link.deactivate();
        },
        [&](auto started, auto returned) { line.writes.push_back({started, returned}); });
    const auto outcome = line.transfer.run("WAVE", bytes, {});
    QCOMPARE(outcome, Transfer::Outcome::Stopped);
    QCOMPARE(int(line.writes.size()), stopAfter);
    QTest::qWait(100);
    QCOMPARE(int(line.pty.received().size()), onLine);

    // The next run starts from the first byte again.
    line.sender.timer()->setInterval(1);
    QVERIFY(line.link.activate());
    QCOMPARE(line.transfer.run({}, "0123", {}), Transfer::Outcome::Completed);
    QVERIFY(line.pty.waitFor(onLine + 4, 1000));
    QCOMPARE(line.pty.received().mid(onLine), QByteArray("0123"));
}

void TestPacedSender::lostPortEndsTheLoop()
{
    Line line(2);
    QVERIFY(line.link.activate());
    bool hungUp = false;
    inPauseAfterWrite(
        &line.sender, 10,
        [&] {
            hungUp = true;
            line.pty.hangUp();
        },
        [&](auto started, auto returned) { line.writes.push_back({started, returned}); });
    const auto outcome = line.transfer.run({}, QByteArray(1000, 'x'), {});
    QCOMPARE(outcome, Transfer::Outcome::PortLost);
    QVERIFY(hungUp);
    // It ended at the first write that failed, not after the thousand bytes.
    QVERIFY2(line.writes.size() <= 10 + 1, qPrintable(QString::number(line.writes.size())));
    QVERIFY(!line.link.isActive());
}

void TestPacedSender::timeLeft_data()
{
    QTest::addColumn<int>("bytesLeft");
    QTest::addColumn<QString>("text");

    QTest::newRow("none") << 0 << "Temps restant : 0 min 00 s";
    QTest::newRow("negative") << -3 << "Temps restant : 0 min 00 s";
    QTest::newRow("one byte rounds up") << 1 << "Temps restant : 0 min 01 s";
    QTest::newRow("exact seconds") << 100 << "Temps restant : 0 min 07 s";
    QTest::newRow("a minute") << 858 << "Temps restant : 1 min 01 s"; // 60.06 s
    QTest::newRow("the sound") << 11778 << "Temps restant : 13 min 45 s"; // 824.46 s
    QTest::newRow("12 min 05 s") << 10357 << "Temps restant : 12 min 05 s"; // 724.99 s
}

void TestPacedSender::timeLeft()
{
    QFETCH(int, bytesLeft);
    QFETCH(QString, text);
    QCOMPARE(timeLeftText(bytesLeft), text);
}

QTEST_GUILESS_MAIN(TestPacedSender)
#include "tst_pacedsender.moc"
