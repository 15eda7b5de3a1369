#pragma once

#include <QList>
#include <QString>

#include <functional>

// Which device a COM name reaches: "COM1" is the first serial port present, "COM2" the second.
// On Linux: built-in ports that have a UART (/dev/ttyS0, /dev/ttyS1, ...), then USB adapters
// (/dev/ttyUSB0, ...), then CDC-ACM adapters (/dev/ttyACM0, ...), each kind by number; most PCs
// declare ttyS0-ttyS3 with no UART behind them, so a node alone does not make a ttyS port.
// On Windows: the ports the system lists (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM), by COM number, so
// that a laptop's USB adapter on COM3 is reached as COM1.
class PortResolver
{
public:
    enum class Uart { Present, Absent, Unknown };
    using UartProbe = std::function<Uart(const QString &devicePath)>;

    // A value of the system's list on Windows: the driver's device ("\Device\Serial0") and the
    // port it is ("COM1").
    struct ListedPort
    {
        QString device;
        QString port;
    };

    // Linux tests give a folder holding a fake dev/ (and sys/) tree, and may give a probe of their own.
    explicit PortResolver(QString root = QStringLiteral("/"), UartProbe probe = {});

    // n for a COM name "COM<n>" (any case, n >= 1 written without a sign or leading zeros), else 0:
    // the one rule for what the window asks and for what the system lists, on both systems.
    static int comNumber(const QString &name);

    // The device commPort reaches, or an empty string when fewer ports are present. Names that are
    // not COM names (comNumber) are kept as they stand. On Windows the device is a port name ("COM3").
    QString devicePath(const QString &commPort) const;

    // What the device is, in the window's language: "adaptateur USB, pilote ch341". Empty for a
    // device of no known kind.
    QString describe(const QString &devicePath) const;

    // The UART type the kernel gives for the node's device number, read from sysfs under root
    // (sys/dev/char/MAJOR:MINOR/type). The node itself is never opened: opening a real UART pulses
    // its DTR line, where the device may hang. Unknown where there is no type, as for a
    // pseudo-terminal: such a node counts as a port. Always Unknown where there is no sysfs (other
    // Unix systems, Windows).
    static Uart probeUart(const QString &devicePath, const QString &root = QStringLiteral("/"));

    // The Windows rule on the system's list: the port commPort reaches ("COM1" -> "COM3"), empty
    // when fewer are listed; other names stand as they are.
    static QString choosePort(const QList<ListedPort> &listed, const QString &commPort);
    // What a listed driver device is ("\Device\VCP0": "adaptateur USB, pilote FTDI").
    static QString describeListed(const QString &device);

private:
    // Unix: the kernel's driver behind the node, by the name people know ("ch341"), from sysfs;
    // empty where there is none (other Unix systems).
    QString driverName(const QString &devicePath) const;

    QString m_root;
    UartProbe m_probe;
};
