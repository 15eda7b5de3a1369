#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The platform's serial port under SerialLink: opens a device for write-only use at 150 baud 8N1
// without flow control, DTR and RTS raised; writes at once; reports a lost device through failed
// (from inside a write or from the event loop, at most once per failure streak: SerialLink ignores
// repeats). SerialLink claims the device for this program (PortClaim) before it opens it.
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
    // The output speed the open port reports, in baud (-1 for a rate of the driver's own);
    // nothing where it cannot be read.
    virtual std::optional<qint32> outputSpeed() const = 0;
    // The device went away while the port stood open and idle (a hang-up, an adapter pulled
    // out), where the system lets that be seen without writing; false where it cannot tell.
    virtual bool lineLost() const = 0;

    std::function<void()> failed;
};

std::unique_ptr<SerialPortBackend> makeSerialPortBackend();
