#pragma once

#include "loading/ByteSource.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Runs one load at a time on a thread of its own, so that a huge or slow file never holds up the
// thread that asked for it; the result comes back through that thread's event loop. A stopped load
// is let go at once: it ends at its next buffer fill, and a thread stuck in a long read is never
// waited for (the destructor gives it a moment, no more).
class LoadRunner : public QObject
{
    Q_OBJECT

public:
    explicit LoadRunner(QObject *parent = nullptr);
    ~LoadRunner() override;

    // Where loads open their files; empty means the file system. For tests.
    void setOpener(SourceOpener opener) { m_opener = std::move(opener); }
    // How a load's thread is started; empty means a detached std::thread. Tests stand in for a
    // system that cannot start one more thread.
    using ThreadStarter = std::function<void(std::function<void()> body)>;
    void setThreadStarter(ThreadStarter starter) { m_startThread = std::move(starter); }

    // Starts load(access) and returns the slot its result lands in, on this object's thread, when
    // the load ends; it stays empty if the load is stopped. Stops a load already running.
    template <typename Result, typename Load>
    std::shared_ptr<std::optional<Result>> start(Load load)
    {
        auto slot = std::make_shared<std::optional<Result>>();
        startJob([load = std::move(load), slot](const FileAccess &access) -> std::function<void()> {
            auto result = std::make_shared<Result>(load(access));
            return [result, slot] { *slot = std::move(*result); };
        });
        return slot;
    }

    bool isRunning() const { return bool(m_current); }
    void stop();
    // Why the last load ended without a result though nobody stopped it: it threw something other
    // than the stop (out of memory, a system error), or its thread could not be started. Empty
    // after a load that gave its result or was stopped.
    QString failure() const { return m_failure; }

signals:
    // The running load ended or was stopped.
    void finished();

private:
    struct Job;
    // Runs on the load's thread; what it returns runs on this object's thread.
    using Work = std::function<std::function<void()>(const FileAccess &)>;

    void startJob(Work work);
    void jobEnded(const std::shared_ptr<Job> &job);

    SourceOpener m_opener;
    ThreadStarter m_startThread;
    std::shared_ptr<Job> m_current;
    QString m_failure;
};
