#pragma once

#include <QString>

#include <functional>

// Which device a COM name reaches on Linux: "COM1" is the first serial port present, "COM2" the
// second, counting built-in ports that have a UART (/dev/ttyS0, /dev/ttyS1, ...), then USB adapters
// (/dev/ttyUSB0, ...), then CDC-ACM adapters (/dev/ttyACM0, ...), each kind by number.
// Most PCs declare ttyS0-ttyS3 with no UART behind them, so a node alone does not make a ttyS port.
class PortResolver
{
public:
    enum class Uart { Present, Absent, Unknown };
    using UartProbe = std::function<Uart(const QString &devicePath)>;

    // Tests give a folder holding a fake dev/ (and sys/) tree, and may give a probe of their own.
    explicit PortResolver(QString root = QStringLiteral("/"), UartProbe probe = {});

    // The device commPort reaches, or an empty string when fewer ports are present. Names that are
    // not "COM<n>" are kept as they stand, and so are all names on Windows.
    QString devicePath(const QString &commPort) const;

    // What the device is, in the window's language: "adaptateur USB, pilote ch341". Empty for a
    // device of no known kind.
    QString describe(const QString &devicePath) const;

    // The UART type the kernel gives for the node's device number, read from sysfs under root
    // (sys/dev/char/MAJOR:MINOR/type). The node itself is never opened: opening a real UART pulses
    // its DTR line, where the device may hang. Unknown where there is no type, as for a
    // pseudo-terminal: such a node counts as a port.
    static Uart probeUart(const QString &devicePath, const QString &root = QStringLiteral("/"));

private:
    QString driverName(const QString &devicePath, const QString &name) const;

    QString m_root;
    UartProbe m_probe;
};
