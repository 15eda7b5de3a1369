/*
 * Checks that bytes sent over a serial line are spaced by a pause of two timer ticks, and that a
 * transfer built on that pacing completes, stops or loses its port as it should. Most tests open a
 * link on a pseudo-terminal, send through the sender or the transfer, then compare the log of
 * writes with what arrived at the far end and when. The pauses run the event loop, so timers set
 * beforehand can stop, hang up or start another send in the middle of one. Timing checks are lower
 * bounds, because a loaded machine may lengthen a pause but nothing may shorten it.
 */
#include "link/PacedSender.h"
#include "link/SerialLink.h"
#include "link/Transfer.h"
#include "tests/support/Pace.h"
#include "tests/support/PauseAfterWrite.h"
#include "tests/support/PtyDevice.h"
#include "tests/support/Wait.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <vector>

#include <chrono>
#include <utility>

namespace {
using Ms = std::chrono::duration<double, std::milli>;

// A whole sending chain on a pseudo-terminal. The order of the members matters: the sender points
// to the link and the transfer to both, so they are built in that order and destroyed in reverse.
struct Line
{
    PtyDevice pty;
    SerialLink link;
    PacedSender sender{&link};
    Transfer transfer{&link, &sender};
    WriteLog writes;

    explicit Line(int tickMs)
    {
        // Whatever port name the link asks for, it gets the pseudo-terminal's path. The lambda
        // holds this, so a Line must stay where it was built.
        link.setPathResolver([this](const QString &) { return pty.path(); });
        sender.timer()->setInterval(tickMs);
        sender.setWriteObserver(recordWrites(writes));
    }
};
}

// Qt Test runs the private slots as tests; a slot ending in _data fills the rows for the test of
// the same name, which then runs once per row.
class TestPacedSender : public QObject
{
    Q_OBJECT

private slots:
    void timer50();
    void deadlineTimerNeverEarly_data();
    void deadlineTimerNeverEarly();
    void pauseIsTwoTicksAfterTheByteLeft_data();
    void pauseIsTwoTicksAfterTheByteLeft();
    void qtTimerWakerKeepsThePeriodUnderLoad();
    void nestedWaitKeepsItsOwnDeadline();
    void eventsAreHandledDuringTheWait();
    void transferSendsEveryByteInOrder();
    void stopEndsTheLoop_data();
    void stopEndsTheLoop();
    void lostPortEndsTheLoop();
};

// Pins the timer's defaults and its state around one wait: idle with a count of 0 before, idle
// again with 1 after. It needs no open port.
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
    QTest::addColumn<DeadlineTimer::Waker>("waker");

    for (const auto &[waker, name] : {std::pair{DeadlineTimer::Waker::Platform, "platform"},
                                      std::pair{DeadlineTimer::Waker::QtTimer, "Qt timer"}}) {
        // The init capture makes an ordinary variable of name, since a C++17 lambda cannot capture
        // a structured binding directly.
        const auto row = [name = name](const char *what) { return QByteArray(name) + ": " + what; };
        // A negative offset puts the deadline 2 ms before the start; the timer must still fire,
        // once.
        QTest::newRow(row("past")) << -2000 << false << waker;
        QTest::newRow(row("past, exact")) << -2000 << true << waker;
        QTest::newRow(row("now, exact")) << 0 << true << waker;
        QTest::newRow(row("inside the exact lead")) << 100 << true << waker;
        QTest::newRow(row("3 ms")) << 3000 << false << waker;
        QTest::newRow(row("3 ms, exact")) << 3000 << true << waker;
    }
}

void TestPacedSender::deadlineTimerNeverEarly()
{
    QFETCH(int, inUs);
    QFETCH(bool, exact);
    QFETCH(DeadlineTimer::Waker, waker);
    using Clock = DeadlineTimer::Clock;

    DeadlineTimer timer;
    timer.useWaker(waker);
    timer.setInterval(35);
    QList<Clock::time_point> fired;
    // The time is taken on expiry itself, not after the waiting loop below, whose polling would
    // add a delay and hide an early firing.
    connect(&timer, &DeadlineTimer::expired, [&] { fired << Clock::now(); });
    for (int round = 0; round < 20; ++round) {
        const Clock::time_point deadline = Clock::now() + std::chrono::microseconds(inUs);
        timer.startAt(deadline, exact);
        // Still armed when startAt returns, even for a deadline already past: the expiry comes
        // from the event loop, not from inside the call.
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
    // Armed for 1 ms, then at once for the later deadline, which must replace the first. Only one
    // more expiry may come after the 20 rounds, hence 21.
    timer.startAt(Clock::now() + std::chrono::milliseconds(1), exact);
    timer.startAt(later, exact);
    QTRY_COMPARE(fired.size(), 21);
    QVERIFY(fired.last() >= later);
    // Leaves time for a surplus expiry to show before the count is compared again.
    QTest::qWait(20);
    QCOMPARE(fired.size(), 21);
    // Arming by deadline must leave the interval alone, as it is the tick length the sender's
    // pauses are made of.
    QCOMPARE(timer.interval(), 35);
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
    // The four letters go in one write with one pause, so there are bytes + 1 writes for 4 + bytes
    // arrivals.
    line.sender.SendPaced("WAVE");
    for (int k = 0; k < bytes; ++k)
        line.sender.SendPaced(QByteArray(1, char(k)));
    QVERIFY(line.pty.waitFor(4 + bytes, 1000));
    // With the short tick, 61 writes of two 5 ms ticks each take at least 610 ms.
    QVERIFY(wall.elapsed() >= (bytes + 1) * 2 * tickMs);

    QCOMPARE(int(line.pty.arrivals().size()), 4 + bytes);
    QCOMPARE(int(line.writes.size()), bytes + 1);
    // The total above could hide one short pause behind a long one, so each write is also held
    // against the arrival times.
    const QString early = earlyWrites(line.writes, line.pty.arrivals(), tickMs);
    QVERIFY2(early.isEmpty(), qPrintable(early));
}

void TestPacedSender::qtTimerWakerKeepsThePeriodUnderLoad()
{
    // Where the system has no better timer, the Qt timer wakes late whenever the loop is busy; the
    // time left must not become the next period (every late wake-up would shorten the pause).
    constexpr int tickMs = 10;
    Line line(tickMs);
    // Forced, so that the fallback is tested even where the platform has a better timer.
    line.sender.timer()->useWaker(DeadlineTimer::Waker::QtTimer);
    QVERIFY(line.link.activate());
    QTimer busy;
    busy.setInterval(1);
    QObject::connect(&busy, &QTimer::timeout, [] {
        // Spins for 1.5 ms on a 1 ms timer, so the loop is busy nearly all the time and wake-ups
        // come late.
        const auto until = PacedSender::Clock::now() + std::chrono::microseconds(1500);
        while (PacedSender::Clock::now() < until) {
        }
    });
    busy.start();
    constexpr int bytes = 50;
    for (int k = 0; k < bytes; ++k)
        line.sender.SendPaced(QByteArray(1, char('a' + k % 26)));
    busy.stop();

    QCOMPARE(line.sender.timer()->interval(), tickMs);
    QVERIFY(line.pty.waitFor(bytes, 1000));
    QCOMPARE(int(line.writes.size()), bytes);
    const QString early = earlyWrites(line.writes, line.pty.arrivals(), tickMs);
    QVERIFY2(early.isEmpty(), qPrintable(early));
}

void TestPacedSender::nestedWaitKeepsItsOwnDeadline()
{
    // A start clicked inside a pause runs a whole transfer inside it, on the same timer. When that
    // one ends first, the outer pause must still last its full two ticks.
    Line line(PacedSender::TickMs);
    QVERIFY(line.link.activate());
    // Fires 5 ms into the pause after "o". With a 2 ms tick the inner pause takes about 4 ms and
    // ends well before the outer one; the interval is then put back.
    QTimer::singleShot(5, [&] {
        line.sender.timer()->setInterval(2);
        line.sender.SendPaced("n");
        line.sender.timer()->setInterval(PacedSender::TickMs);
    });
    line.sender.SendPaced("o");
    const auto outerEnd = PacedSender::Clock::now();
    QCOMPARE(int(line.writes.size()), 2);
    // Measured from the return of the outer write, the first in the log, to the return of the
    // outer SendPaced.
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
    // As 7 and 256 share no factor, the 300 bytes take every value from 0 to 255, including the
    // control characters a terminal could swallow or translate.
    for (int i = 0; i < 300; ++i)
        bytes.append(char(i * 7));
    QList<int> progress;
    bool insidePause = true;
    // When byte k is reported, the log holds the header, the k bytes before it and the byte
    // itself, so k + 2 writes: 2 for the first byte.
    const auto outcome = line.transfer.run("WAVE", bytes, [&](int k) {
        progress << k;
        // Shown while the byte's own pause runs, never after it, where it would delay the next byte.
        insidePause = insidePause && line.sender.timer()->isArmed() && int(line.writes.size()) == k + 2;
    });
    QVERIFY(insidePause);
    QCOMPARE(outcome, Transfer::Outcome::Completed);
    QVERIFY(!line.transfer.isRunning());
    // Four header bytes and 300 others; the short wait after it lets a surplus byte arrive and
    // fail the exact comparison.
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
    // The header is one write but four bytes: stopping after 11 writes leaves 4 + 10 = 14 bytes on
    // the line.
    const int onLine = 4 + stopAfter - 1;
    // The stop comes in the pause after the given write, once its bytes are through the tty (the
    // stop drops what it still holds).
    inPauseAfterWrite(
        &line.sender, stopAfter,
        [&] {
            holdUntil("the bytes written before the stop at the far end", [&] { return line.pty.count() >= onLine; });
            // This runs inside the pause, with run() still waiting further up the stack. The port
            // is closed too by the time the loop resumes, yet the outcome must be Stopped, not
            // PortLost.
            line.transfer.requestStop();
            line.link.clearTransmitQueue();
            line.link.deactivate();
        },
        recordWrites(line.writes));
    const auto outcome = line.transfer.run("WAVE", bytes, {});
    QCOMPARE(outcome, Transfer::Outcome::Stopped);
    QCOMPARE(int(line.writes.size()), stopAfter);
    // Longer than two pauses of 40 ms, so a byte sent after the stop would be seen.
    QTest::qWait(100);
    QCOMPARE(int(line.pty.received().size()), onLine);

    // The next run starts from the first byte again.
    line.sender.timer()->setInterval(1);
    QVERIFY(line.link.activate());
    // Neither the earlier stop request nor the position reached may carry over. The far end keeps
    // the first run's bytes, hence the offset onLine in the checks below.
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
        recordWrites(line.writes));
    // Without a header each write is one byte, so the hang-up follows the tenth byte.
    const auto outcome = line.transfer.run({}, QByteArray(1000, 'x'), {});
    QCOMPARE(outcome, Transfer::Outcome::PortLost);
    // Shows that the loss came from the hang-up, not from a port that failed earlier by itself.
    QVERIFY(hungUp);
    // It ended at the first write that failed, not after the thousand bytes.
    QVERIFY2(line.writes.size() <= 10 + 1, qPrintable(QString::number(line.writes.size())));
    // The link must have closed itself, since nothing here deactivates it.
    QVERIFY(!line.link.isActive());
}

// A QCoreApplication is enough: the tests need an event loop for their timers but no display.
QTEST_GUILESS_MAIN(TestPacedSender)
#include "tst_pacedsender.moc"
