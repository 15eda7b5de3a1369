#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <mutex>
#include <termios.h>
#include <thread>
#include <vector>

// A pseudo-terminal pair standing in for the device: the program opens path(), and a reader
// thread records every byte that arrives on the other end with its arrival time.
class PtyDevice
{
public:
    using Clock = std::chrono::steady_clock;
    struct Arrival
    {
        char byte;
        Clock::time_point at;
    };

    PtyDevice();
    ~PtyDevice();
    PtyDevice(const PtyDevice &) = delete;
    PtyDevice &operator=(const PtyDevice &) = delete;

    bool isValid() const { return m_master >= 0; }
    QString path() const { return m_path; }

    QByteArray received() const;
    int count() const;
    std::vector<Arrival> arrivals() const;
    // Waits up to timeoutMs for at least count bytes.
    bool waitFor(int count, int timeoutMs) const;
    // Line settings as the far end sees them.
    termios lineSettings() const;
    // Another hand changes the line, through the slave end kept open: the program's port is opened
    // for exclusive use, which only root could get past with a second open.
    bool setLineSettings(const termios &tio);
    // The device is unplugged: the master end goes away.
    void hangUp();

private:
    void readLoop();
    void stopReader();

    int m_master = -1;
    int m_slave = -1;
    int m_wake = -1;
    QString m_path;
    std::atomic<bool> m_stop{false};
    std::thread m_reader;
    mutable std::mutex m_mutex;
    std::vector<Arrival> m_arrivals;
};
