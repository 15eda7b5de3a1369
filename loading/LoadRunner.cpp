#include "LoadRunner.h"

#include "ByteFile.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {
// Enough for a load between two buffer fills to see its stop flag; not enough to feel.
constexpr std::chrono::milliseconds GraceAtExit{200};
}

struct LoadRunner::Job
{
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;            // the load's thread has finished
    std::function<void()> result; // set by the load's thread before done
    LoadRunner *runner = nullptr; // cleared, under mutex, when the runner lets the job go
};

LoadRunner::LoadRunner(QObject *parent)
    : QObject(parent)
{
}

LoadRunner::~LoadRunner()
{
    if (!m_current)
        return;
    const std::shared_ptr<Job> job = std::move(m_current);
    job->stop = true;
    std::unique_lock lock(job->mutex);
    job->runner = nullptr;
    job->ended.wait_for(lock, GraceAtExit, [&] { return job->done; });
}

void LoadRunner::startJob(Work work)
{
    stop();
    auto job = std::make_shared<Job>();
    job->runner = this;
    m_current = job;
    const FileAccess access{m_opener, &job->stop};
    std::thread([job, access, work = std::move(work)] {
        std::function<void()> result;
        try {
            result = work(access);
        } catch (const ByteFile::Stopped &) {
        } catch (...) {
            // Nothing to show for it; the caller sees a load that gave no result.
        }
        const std::lock_guard lock(job->mutex);
        job->result = std::move(result);
        job->done = true;
        job->ended.notify_all();
        // Posted under the lock: the runner cannot be destroyed in between.
        if (LoadRunner *runner = job->runner)
            QMetaObject::invokeMethod(runner, [runner, job] { runner->jobEnded(job); }, Qt::QueuedConnection);
    }).detach();
}

void LoadRunner::jobEnded(const std::shared_ptr<Job> &job)
{
    if (job != m_current)
        return;
    m_current.reset();
    if (job->result)
        job->result();
    emit finished();
}

void LoadRunner::stop()
{
    if (!m_current)
        return;
    const std::shared_ptr<Job> job = std::move(m_current);
    job->stop = true;
    {
        const std::lock_guard lock(job->mutex);
        job->runner = nullptr;
    }
    emit finished();
}
