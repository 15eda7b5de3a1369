#include "PacedSender.h"
#include "PtyDevice.h"
#include "SerialLink.h"
#include "TimeLeft.h"
#include "Transfer.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <chrono>

namespace {
using Ms = std::chrono::duration<double, std::milli>;
// The far end stamps arrivals from a reader thread whose wake-up lags by up to ~3 ms on a busy
// machine (parallel tests), so a byte stamped late makes the next gap look short. The exact check
// uses the moment SendPaced is entered, which is when it hands its byte to the OS (that the byte
// is out when send() returns is checked in tst_seriallink); the far end gets a coarse check.
constexpr double StampJitterMs = 5.0;

struct Line
{
    PtyDevice pty;
    SerialLink link;
    PacedSender sender{&link};
    Transfer transfer{&link, &sender};

    explicit Line(int tickMs)
    {
        link.setPathResolver([this](const QString &) { return pty.path(); });
        sender.timer()->setInterval(tickMs);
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
    void timerIsOneShotPrecise35ms();
    void pauseIsTwoTicksAfterTheByteLeft_data();
    void pauseIsTwoTicksAfterTheByteLeft();
    void eventsAreHandledDuringTheWait();
    void transferSendsEveryByteInOrder();
    void stopEndsTheLoop_data();
    void stopEndsTheLoop();
    void lostPortEndsTheLoop();
    void timeLeft_data();
    void timeLeft();
};

void TestPacedSender::timerIsOneShotPrecise35ms()
{
    SerialLink link;
    PacedSender sender(&link);
    QTimer *timer = sender.timer();
    QCOMPARE(timer->objectName(), QStringLiteral("Timer50"));
    QCOMPARE(timer->interval(), 35);
    QVERIFY(timer->isSingleShot());
    QVERIFY(!timer->isActive());
    QCOMPARE(timer->timerType(), Qt::PreciseTimer);
    QCOMPARE(sender.TimerFired(), 0);
    sender.WaitTwoTicks();
    QVERIFY(!timer->isActive());
    QCOMPARE(sender.TimerFired(), 1);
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
    std::vector<PtyDevice::Clock::time_point> handedOver{PtyDevice::Clock::now()};
    line.sender.SendPaced("WAVE");
    for (int k = 0; k < bytes; ++k) {
        handedOver.push_back(PtyDevice::Clock::now());
        line.sender.SendPaced(QByteArray(1, char(k)));
    }
    QVERIFY(line.pty.waitFor(4 + bytes, 1000));
    QVERIFY(wall.elapsed() >= (bytes + 1) * 2 * tickMs);

    const auto arrivals = line.pty.arrivals();
    QCOMPARE(int(arrivals.size()), 4 + bytes);
    const QList<double> gaps = gapsBetweenWrites(arrivals);
    QCOMPARE(gaps.size(), bytes);
    for (int i = 0; i < bytes; ++i) {
        const double own = Ms(handedOver[i + 1] - handedOver[i]).count();
        if (own < 2 * tickMs)
            QFAIL(qPrintable(QStringLiteral("write %1 came %2 ms after the one before, under two ticks of %3 ms")
                                 .arg(i + 1).arg(own, 0, 'f', 3).arg(tickMs)));
        if (gaps[i] < 2 * tickMs - StampJitterMs)
            QFAIL(qPrintable(QStringLiteral("gap %1 before write %2 is %3 ms, under two ticks of %4 ms")
                                 .arg(i).arg(i + 1).arg(gaps[i], 0, 'f', 3).arg(tickMs)));
    }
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
    QVERIFY2(handled >= 5, qPrintable(QString::number(handled)));
}

void TestPacedSender::transferSendsEveryByteInOrder()
{
    Line line(1);
    QVERIFY(line.link.activate());
    QByteArray bytes;
    for (int i = 0; i < 300; ++i)
        bytes.append(char(i * 7));
    QList<int> progress;
    const auto outcome = line.transfer.run("WAVE", bytes, [&](int k) { progress << k; });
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
    QTest::addColumn<int>("stopAfter"); // bytes seen on the line when the stop comes

    QTest::newRow("during the header's pause") << 4;
    QTest::newRow("mid-transfer") << 4 + 10;
}

void TestPacedSender::stopEndsTheLoop()
{
    QFETCH(int, stopAfter);

    Line line(20);
    QVERIFY(line.link.activate());
    const QByteArray bytes(100, 'b');
    int stoppedAt = -1;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (stoppedAt < 0 && line.pty.received().size() >= stopAfter) {
            stoppedAt = int(line.pty.received().size());
            line.transfer.requestStop();
            line.link.clearTransmitQueue();
            line.link.deactivate();
        }
    });
    poll.start();
    const auto outcome = line.transfer.run("WAVE", bytes, {});
    QCOMPARE(outcome, Transfer::Outcome::Stopped);
    QTest::qWait(100);
    QCOMPARE(stoppedAt, stopAfter);
    QCOMPARE(int(line.pty.received().size()), stopAfter);

    // The next run starts from the first byte again.
    line.sender.timer()->setInterval(1);
    QVERIFY(line.link.activate());
    poll.stop();
    QCOMPARE(line.transfer.run({}, "0123", {}), Transfer::Outcome::Completed);
    QVERIFY(line.pty.waitFor(stopAfter + 4, 1000));
    QCOMPARE(line.pty.received().mid(stopAfter), QByteArray("0123"));
}

void TestPacedSender::lostPortEndsTheLoop()
{
    Line line(2);
    QVERIFY(line.link.activate());
    bool hungUp = false;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!hungUp && line.pty.received().size() >= 10) {
            hungUp = true;
            line.pty.hangUp();
        }
    });
    poll.start();
    QElapsedTimer wall;
    wall.start();
    const auto outcome = line.transfer.run({}, QByteArray(1000, 'x'), {});
    QCOMPARE(outcome, Transfer::Outcome::PortLost);
    QVERIFY(hungUp);
    // It ended right after the failure, not after the thousand bytes' worth of pauses.
    QVERIFY(wall.elapsed() < 500);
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
