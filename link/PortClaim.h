#pragma once

#include <QString>

#include <memory>

// The program's own hold on a serial device, taken before the port is opened and kept until it is
// closed, so that two programs never share a line: the system's exclusive open is not enough (a
// tty's does not stop root, Wine opens a COM port twice). On Unix the device itself is locked and
// other programs' lock files are respected; on Windows a named object stands for the port.
class PortClaim
{
public:
    virtual ~PortClaim() = default;

    // False when another program holds the device; nothing of the device has been touched then.
    // A claim that cannot be made for some other reason (a device that does not open here) is
    // left to the port's own open, which says why.
    virtual bool take(const QString &path) = 0;
    // Nothing if nothing is held.
    virtual void release() = 0;
};

std::unique_ptr<PortClaim> makePortClaim();
