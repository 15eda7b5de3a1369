#include "tests/support/PtyDevice.h"

#include <QElapsedTimer>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <pty.h>
#include <unistd.h>

PtyDevice::PtyDevice()
{
    char name[256] = {};
    if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        m_master = m_slave = -1;
        return;
    }
    // Raw, so every byte (NUL, CR, LF) arrives as it was written.
    termios tio{};
    ::tcgetattr(m_slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(m_slave, TCSANOW, &tio);
    m_path = QString::fromLocal8Bit(name);
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // m_slave stays open on our side, so the master sees no hang-up when the program closes the port.
    m_reader = std::thread([this] { readLoop(); });
    // Arrival times are only as good as the reader's wake-up: under load (a parallel build) a
    // normal thread was seen stamping bytes up to 4 ms late. A real-time reader wakes at once; it
    // only ever blocks in poll(). Where the right is missing (not root), it stays a normal thread.
    sched_param param{};
    param.sched_priority = 10;
    pthread_setschedparam(m_reader.native_handle(), SCHED_FIFO, &param);
}

void PtyDevice::stopReader()
{
    m_stop = true;
    if (m_wake >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
    }
    if (m_reader.joinable())
        m_reader.join();
}

PtyDevice::~PtyDevice()
{
    stopReader();
    if (m_wake >= 0)
        ::close(m_wake);
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
}

void PtyDevice::readLoop()
{
    while (!m_stop) {
        const int fd = m_master;
        if (fd < 0)
            return;
        // Sleeps until a byte comes or stopReader() wakes it: no idle wake-ups to cost CPU.
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_wake, POLLIN, 0}};
        const int ready = ::poll(fds, m_wake >= 0 ? 2 : 1, m_wake >= 0 ? -1 : 5);
        if (ready <= 0 || m_stop)
            continue;
        const pollfd &pfd = fds[0];
        if (!pfd.revents)
            continue;
        if (pfd.revents & POLLIN) {
            char buffer[256];
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            const auto now = Clock::now();
            if (got > 0) {
                std::lock_guard<std::mutex> lock(m_mutex);
                for (ssize_t i = 0; i < got; ++i)
                    m_arrivals.push_back({buffer[i], now});
                continue;
            }
        }
        // No writer at the moment (the program closed the port): wait for the next open.
        if (pfd.revents & (POLLHUP | POLLERR))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

QByteArray PtyDevice::received() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QByteArray bytes;
    bytes.reserve(int(m_arrivals.size()));
    for (const Arrival &a : m_arrivals)
        bytes.append(a.byte);
    return bytes;
}

int PtyDevice::count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_arrivals.size());
}

std::vector<PtyDevice::Arrival> PtyDevice::arrivals() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_arrivals;
}

bool PtyDevice::waitFor(int count, int timeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (int(m_arrivals.size()) >= count)
                return true;
        }
        QThread::msleep(2);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_arrivals.size()) >= count;
}

termios PtyDevice::lineSettings() const
{
    termios tio{};
    ::tcgetattr(m_master, &tio);
    return tio;
}

bool PtyDevice::setLineSettings(const termios &tio)
{
    return ::tcsetattr(m_slave, TCSANOW, &tio) == 0;
}

void PtyDevice::hangUp()
{
    stopReader();
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}
