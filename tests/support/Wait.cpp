/*
 * Waits on conditions with a time limit. whenTrue() returns at once and leaves a 1 ms timer behind
 * that runs the action later from the event loop; waitUntil() and holdUntil() block in one shared
 * polling loop and differ only in whether it turns events. A timeout goes through giveUp(), which
 * marks the running test as failed but does not leave the test function, so callers of the
 * blocking waits still have to look at the answer.
 */
#include "tests/support/Wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace {
// The test function and data row running now: a wait left over from an earlier one must not fail this one.
QByteArray currentTest()
{
    const char *function = QTest::currentTestFunction();
    const char *tag = QTest::currentDataTag();
    return QByteArray(function ? function : "") + '/' + (tag ? tag : "");
}

void giveUp(const char *what, int timeoutMs)
{
    QTest::qFail(qPrintable(QStringLiteral("gave up after %1 ms waiting for %2").arg(timeoutMs).arg(QString::fromUtf8(what))),
                 __FILE__, __LINE__);
}

bool pollUntil(const char *what, const std::function<bool()> &condition, int timeoutMs, bool turnLoop)
{
    QElapsedTimer elapsed;
    elapsed.start();
    // Checked before the clock, so a condition that already holds passes even with a timeout of 0.
    while (!condition()) {
        if (elapsed.elapsed() >= timeoutMs) {
            giveUp(what, timeoutMs);
            return false;
        }
        if (turnLoop)
            QTest::qWait(1);
        else
            QThread::msleep(1);
    }
    return true;
}
}

void whenTrue(const char *what, std::function<bool()> condition, std::function<void()> action, int timeoutMs)
{
    auto *timer = new QTimer(qApp);
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    const QByteArray test = currentTest();
    // A copy, because the caller's text may be gone when the timer fires.
    const QByteArray waitedFor(what);
    timer->setInterval(1);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        if (currentTest() != test) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        const bool ready = condition();
        if (!ready && elapsed->elapsed() < timeoutMs)
            return;
        // Stopped before action runs: an event loop inside action would otherwise fire this timer
        // again and run action twice.
        timer->stop();
        timer->deleteLater();
        if (ready) {
            action();
            return;
        }
        giveUp(waitedFor.constData(), timeoutMs);
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    timer->start();
}

bool waitUntil(const char *what, const std::function<bool()> &condition, int timeoutMs)
{
    return pollUntil(what, condition, timeoutMs, true);
}

bool holdUntil(const char *what, const std::function<bool()> &condition, int timeoutMs)
{
    return pollUntil(what, condition, timeoutMs, false);
}

bool runsToItsEnd(int guardMs)
{
    bool guarded = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, qApp, [&guarded] {
        guarded = true;
        QCoreApplication::quit();
    });
    // If the loop ends first, guard is destroyed on return, so its reference to guarded cannot
    // dangle.
    guard.start(guardMs);
    QApplication::exec();
    return !guarded;
}
