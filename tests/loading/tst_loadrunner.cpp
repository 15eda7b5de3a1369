#include "loading/ByteFile.h"
#include "loading/LoadRunner.h"
#include "tests/support/Wait.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>

namespace {
// A read that does not return until the test says so: a dropped network share, a dying disk.
struct Stuck
{
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;

    void release()
    {
        const std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    bool waitEntered()
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [this] { return entered; });
    }
};

class StuckSource : public ByteSource
{
public:
    explicit StuckSource(std::shared_ptr<Stuck> stuck)
        : m_stuck(std::move(stuck))
    {
    }
    qint64 read(char *data, qint64, int &) override
    {
        std::unique_lock lock(m_stuck->mutex);
        m_stuck->entered = true;
        m_stuck->changed.notify_all();
        m_stuck->changed.wait(lock, [this] { return m_stuck->released; });
        data[0] = 'x';
        return 1;
    }
    bool rewind(int &) override { return true; }
    qint64 size() const override { return 1 << 20; }

private:
    std::shared_ptr<Stuck> m_stuck;
};

// Reads until the end or a stop.
int countBytes(const FileAccess &access)
{
    ByteFile file(access);
    file.open(QStringLiteral("anything"));
    int n = 0;
    while (!file.eof()) {
        file.read();
        ++n;
    }
    return n;
}
}

class TestLoadRunner : public QObject
{
    Q_OBJECT

private slots:
    void deliversThroughTheEventLoop();
    void failureIsReported();
    void stopLetsAStuckLoadGo();
    void destroyedWithAStuckLoad();
};

void TestLoadRunner::deliversThroughTheEventLoop()
{
    LoadRunner runner;
    QSignalSpy finished(&runner, &LoadRunner::finished);
    QThread *loadThread = nullptr;
    auto slot = runner.start<int>([&loadThread](const FileAccess &) {
        loadThread = QThread::currentThread();
        return 42;
    });
    QVERIFY(runner.isRunning());
    QVERIFY(!slot->has_value());
    QTRY_VERIFY(!runner.isRunning());
    QCOMPARE(slot->value_or(0), 42);
    QCOMPARE(finished.count(), 1);
    QVERIFY(loadThread && loadThread != QThread::currentThread());
}

void TestLoadRunner::failureIsReported()
{
    LoadRunner runner;
    QSignalSpy finished(&runner, &LoadRunner::finished);
    // What the runner says of one load: its result, or why there is none.
    const auto outcome = [&](std::function<int()> load) {
        auto slot = runner.start<int>([load](const FileAccess &) { return load(); });
        waitUntil("the load to end", [&] { return !runner.isRunning(); });
        return slot->has_value() ? QStringLiteral("result %1").arg(**slot) : runner.failure();
    };

    QCOMPARE(outcome([]() -> int { throw std::bad_alloc(); }), QStringLiteral("std::bad_alloc"));
    QCOMPARE(outcome([]() -> int { throw std::system_error(EMFILE, std::generic_category()); }),
             QStringLiteral("Too many open files"));
    // The next load that gives its result clears it.
    QCOMPARE(outcome([] { return 7; }), QStringLiteral("result 7"));
    QCOMPARE(runner.failure(), QString());
    // A thread that cannot be started: the load never runs.
    runner.setThreadStarter([](std::function<void()>) { throw std::system_error(EAGAIN, std::generic_category()); });
    QCOMPARE(outcome([] { return 1; }), QStringLiteral("Resource temporarily unavailable"));
    QVERIFY(!runner.isRunning());
    QCOMPARE(finished.count(), 4);
}

void TestLoadRunner::stopLetsAStuckLoadGo()
{
    auto stuck = std::make_shared<Stuck>();
    LoadRunner runner;
    runner.setOpener([stuck](const QString &) { return std::make_unique<StuckSource>(stuck); });
    QSignalSpy finished(&runner, &LoadRunner::finished);
    auto slot = runner.start<int>(countBytes);
    QVERIFY(stuck->waitEntered());

    runner.stop(); // must not wait for the read
    QVERIFY(!runner.isRunning());
    QCOMPARE(finished.count(), 1);
    QCOMPARE(runner.failure(), QString()); // stopped is not failed

    // The read comes back at last: the load sees its stop at the next fill and gives nothing.
    stuck->release();
    QTest::qWait(100);
    QVERIFY(!slot->has_value());
    QCOMPARE(finished.count(), 1);

    // The runner takes the next load as usual.
    auto next = runner.start<int>([](const FileAccess &) { return 7; });
    QTRY_COMPARE(next->value_or(0), 7);
}

void TestLoadRunner::destroyedWithAStuckLoad()
{
    auto stuck = std::make_shared<Stuck>();
    std::shared_ptr<std::optional<int>> slot;
    {
        LoadRunner runner;
        runner.setOpener([stuck](const QString &) { return std::make_unique<StuckSource>(stuck); });
        slot = runner.start<int>(countBytes);
        QVERIFY(stuck->waitEntered());
    } // gives the load a moment, then lets it go
    stuck->release();
    QTest::qWait(100); // the load ends on its own, touching nothing that is gone
    QVERIFY(!slot->has_value());
}

QTEST_GUILESS_MAIN(TestLoadRunner)
#include "tst_loadrunner.moc"
