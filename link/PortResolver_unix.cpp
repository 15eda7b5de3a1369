/*
 * Maps a COM number to a device node by counting the serial nodes in dev/ under the root, and puts
 * into words what a given node is. Both paths sort names through the same table of kinds, whose
 * order is also the counting order. Listing goes by name, but what sysfs says about a node is
 * looked up or checked by its device number, so a node is not credited with another device's UART
 * or driver.
 */
#include "link/PortResolver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

namespace {
struct Kind
{
    const char *prefix;
    const char *description;
    // Nodes of such a kind are put to the probe before they count; the other kinds count as soon
    // as the node exists.
    bool needsUart;
};

// In the order the COM numbers count them.
const Kind Kinds[] = {
    {"ttyS", "port série intégré", true},
    {"ttyUSB", "adaptateur USB", false},
    {"ttyACM", "adaptateur USB (ACM)", false},
};

// The result points into Kinds, so callers may compare it by address. number is written only on a
// match: "ttyUSB10" gives 10, while a bare "ttyS" fails toInt() and matches nothing.
const Kind *kindOf(const QString &name, int *number = nullptr)
{
    for (const Kind &kind : Kinds) {
        const QString prefix = QLatin1String(kind.prefix);
        if (!name.startsWith(prefix))
            continue;
        const QString digits = name.mid(prefix.size());
        bool ok = false;
        const int value = digits.toInt(&ok);
        // "ttyS01" or "ttySAC0" is some other device.
        if (!ok || value < 0 || digits != QString::number(value))
            continue;
        if (number)
            *number = value;
        return &kind;
    }
    return nullptr;
}

#ifdef Q_OS_LINUX
// "major:minor" in decimal, the form sysfs uses: "4:64" for the usual ttyS0. Empty when the node
// cannot be read by stat().
QString deviceNumber(const QString &path)
{
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return QStringLiteral("%1:%2").arg(major(st.st_rdev)).arg(minor(st.st_rdev));
}
#endif

QString driverName(const QString &root, const QString &devicePath, const QString &name)
{
#ifdef Q_OS_LINUX
    const QDir entry(QDir(root).filePath(QStringLiteral("sys/class/tty/") + name));
    // The entry is the kernel's ttyUSB0, which need not be the node at /dev/ttyUSB0.
    QFile dev(entry.filePath(QStringLiteral("dev")));
    if (!dev.open(QIODevice::ReadOnly) || QString::fromLatin1(dev.readAll().trimmed()) != deviceNumber(devicePath))
        return {};
    // The module's name is the one people know ("ch341", where the driver calls itself "ch341-uart").
    for (const char *link : {"device/driver/module", "device/driver"}) {
        // canonicalFilePath() is empty when the link leads nowhere, which passes the search on to
        // the next candidate.
        const QString target = QFileInfo(entry.filePath(QLatin1String(link))).canonicalFilePath();
        if (!target.isEmpty())
            return QFileInfo(target).fileName();
    }
#else
    Q_UNUSED(root);
    Q_UNUSED(devicePath);
    Q_UNUSED(name);
#endif
    return {};
}
}

QString PortResolver::devicePath(const QString &commPort) const
{
    if (!commPort.startsWith(QLatin1String("COM")))
        return commPort;
    bool ok = false;
    const int wanted = commPort.mid(3).toInt(&ok);
    if (!ok || wanted < 1)
        return commPort;

    const QDir dev(QDir(m_root).filePath(QStringLiteral("dev")));
    // Nodes only: a udev link to an adapter would count it twice.
    const QStringList names =
        dev.entryList(QDir::Files | QDir::System | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Unsorted);
    // Runs on across the kinds: with ttyS0 real, ttyS1 without a UART and ttyUSB0 plugged in, COM2
    // skips ttyS1 and reaches ttyUSB0.
    int seen = 0;
    for (const Kind &kind : Kinds) {
        std::vector<std::pair<int, QString>> nodes;
        for (const QString &name : names) {
            int number = 0;
            if (kindOf(name, &number) == &kind)
                nodes.emplace_back(number, dev.filePath(name));
        }
        // Pairs compare by number first, so ttyUSB2 comes before ttyUSB10, which sorting by name
        // would reverse.
        std::sort(nodes.begin(), nodes.end());
        // Asked one by one, only as far as needed.
        for (const auto &node : nodes) {
            // Only a definite Absent drops a node; Unknown still takes a number.
            if (kind.needsUart && m_probe(node.second) == Uart::Absent)
                continue;
            if (++seen == wanted)
                return node.second;
        }
    }
    return {};
}

QString PortResolver::describe(const QString &devicePath) const
{
    const QString name = QFileInfo(devicePath).fileName();
    const Kind *kind = kindOf(name);
    if (!kind)
        return {};
    QString text = QString::fromUtf8(kind->description);
    const QString driver = driverName(m_root, devicePath, name);
    if (!driver.isEmpty())
        text += QStringLiteral(", pilote ") + driver;
    return text;
}

PortResolver::Uart PortResolver::probeUart(const QString &devicePath, const QString &root)
{
#ifdef Q_OS_LINUX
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
    // The kernel gives PORT_UNKNOWN (0) to a port where it found no UART: "0" is Absent, "4" is
    // Present.
    return value == PORT_UNKNOWN ? Uart::Absent : Uart::Present;
#else
    Q_UNUSED(devicePath);
    Q_UNUSED(root);
    return Uart::Unknown;
#endif
}
