#include "link/PortResolver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <linux/serial.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

// What Linux's sysfs tells about a node: its UART and its driver.

namespace {
QString deviceNumber(const QString &path)
{
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return QStringLiteral("%1:%2").arg(major(st.st_rdev)).arg(minor(st.st_rdev));
}
}

QString PortResolver::driverName(const QString &devicePath) const
{
    const QDir entry(QDir(m_root).filePath(QStringLiteral("sys/class/tty/") + QFileInfo(devicePath).fileName()));
    // The entry is the kernel's ttyUSB0, which need not be the node at /dev/ttyUSB0.
    QFile dev(entry.filePath(QStringLiteral("dev")));
    if (!dev.open(QIODevice::ReadOnly) || QString::fromLatin1(dev.readAll().trimmed()) != deviceNumber(devicePath))
        return {};
    // The module's name is the one people know ("ch341", where the driver calls itself "ch341-uart").
    for (const char *link : {"device/driver/module", "device/driver"}) {
        const QString target = QFileInfo(entry.filePath(QLatin1String(link))).canonicalFilePath();
        if (!target.isEmpty())
            return QFileInfo(target).fileName();
    }
    return {};
}

PortResolver::Uart PortResolver::probeUart(const QString &devicePath, const QString &root)
{
    // By device number, not by name: a node bound over /dev/ttyS0 must not borrow ttyS0's entry.
    const QString number = deviceNumber(devicePath);
    if (number.isEmpty())
        return Uart::Unknown;
    QFile type(QDir(root).filePath(QStringLiteral("sys/dev/char/%1/type").arg(number)));
    if (!type.open(QIODevice::ReadOnly))
        return Uart::Unknown;
    bool ok = false;
    const int value = type.readAll().trimmed().toInt(&ok);
    if (!ok)
        return Uart::Unknown;
    return value == PORT_UNKNOWN ? Uart::Absent : Uart::Present;
}
