#include "link/PortResolver.h"

// Unix systems without Linux's sysfs: nothing tells a node's UART or driver, so every node of a
// known kind counts as a port.

QString PortResolver::driverName(const QString &) const
{
    return {};
}

PortResolver::Uart PortResolver::probeUart(const QString &, const QString &)
{
    return Uart::Unknown;
}
