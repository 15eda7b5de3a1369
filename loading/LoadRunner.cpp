#include "loading/LoadRunner.h"

#include "loading/ByteFile.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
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
    std::string failure;          // likewise: what the load threw, if not the stop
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
    m_failure.clear();
    auto job = std::make_shared<Job>();
    job->runner = this;
    m_current = job;
    const FileAccess access{m_opener, &job->stop};
    auto body = [job, access, work = std::move(work)] {
        std::function<void()> result;
        std::string failure;
        try {
            result = work(access);
        } catch (const ByteFile::Stopped &) {
        } catch (const std::exception &e) {
            failure = e.what();
        } catch (...) {
            failure = "unknown exception";
        }
        const std::lock_guard lock(job->mutex);
        job->result = std::move(result);
        job->failure = std::move(failure);
        job->done = true;
        job->ended.notify_all();
        // Posted under the lock: the runner cannot be destroyed in between.
        if (LoadRunner *runner = job->runner)
            QMetaObject::invokeMethod(runner, [runner, job] { runner->jobEnded(job); }, Qt::QueuedConnection);
    };
    try {
        if (m_startThread)
            m_startThread(std::move(body));
        else
            std::thread(std::move(body)).detach();
    } catch (const std::exception &e) {
        // No thread (too many threads, no memory): the load never ran.
        m_current.reset();
        m_failure = QString::fromLocal8Bit(e.what());
        emit finished();
    }
}

void LoadRunner::jobEnded(const std::shared_ptr<Job> &job)
{
    if (job != m_current)
        return;
    m_current.reset();
    if (job->result)
        job->result();
    else
        m_failure = QString::fromLocal8Bit(job->failure.c_str());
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
