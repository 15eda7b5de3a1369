#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// The platform's serial port under SerialLink: opens a device for exclusive, write-only use at
// 150 baud 8N1 without flow control, DTR and RTS raised; writes at once; reports a lost device
// through failed (from inside a write or from the event loop, at most once per failure streak:
// SerialLink ignores repeats).
class SerialPortBackend
{
public:
    enum class Open {
        Done,
        Missing, // no such device
        InUse,   // another program holds it
        Denied,  // the account may not open it
    };

    virtual ~SerialPortBackend() = default;

    virtual Open open(const QString &path) = 0;
    virtual bool isOpen() const = 0;
    // Drops unsent bytes, then closes; nothing if closed.
    virtual void close() = 0;
    // Hands the bytes to the system before returning; failures go through failed.
    virtual void write(const QByteArray &bytes) = 0;
    virtual void clearOutput() = 0;
    // What SerialLink::readOutputSpeed reads.
    virtual qintptr handle() const = 0;

    std::function<void()> failed;
};

std::unique_ptr<SerialPortBackend> makeSerialPortBackend();
