#include "link/PortResolver.h"

#include <algorithm>
#include <vector>

namespace {
struct ListedKind
{
    const char *prefix; // of the device's name after "\Device\", any case
    const char *description;
};

// The drivers' own device names, as the system lists them.
const ListedKind ListedKinds[] = {
    {"Serial", "port série intégré"},
    {"VCP", "adaptateur USB, pilote FTDI"},
    {"ProlificSerial", "adaptateur USB, pilote Prolific"},
    {"Silabser", "adaptateur USB, pilote Silicon Labs"},
    {"wchusbser", "adaptateur USB, pilote CH340"},
    {"CH341SER", "adaptateur USB, pilote CH340"},
    {"USBSER", "adaptateur USB (ACM), pilote usbser"},
};

QString deviceName(const QString &device)
{
    return device.mid(device.lastIndexOf(QLatin1Char('\\')) + 1);
}

// A Bluetooth link is no serial line to the device (Linux does not count rfcomm either), and
// laptops list two of them.
bool isBluetooth(const QString &device)
{
    return deviceName(device).startsWith(QLatin1String("BthModem"), Qt::CaseInsensitive);
}
}

PortResolver::PortResolver(QString root, UartProbe probe)
    : m_root(std::move(root))
    , m_probe(std::move(probe))
{
    if (!m_probe)
        m_probe = [root = m_root](const QString &devicePath) { return probeUart(devicePath, root); };
}

int PortResolver::comNumber(const QString &name)
{
    if (!name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return 0;
    const QString digits = name.mid(3);
    bool ok = false;
    const int value = digits.toInt(&ok);
    // "COM01", "COM+1", "COM 1": not a name the system gives a port.
    if (!ok || value < 1 || digits != QString::number(value))
        return 0;
    return value;
}

QString PortResolver::choosePort(const QList<ListedPort> &listed, const QString &commPort)
{
    const int wanted = comNumber(commPort);
    if (wanted == 0)
        return commPort;
    std::vector<int> present;
    for (const ListedPort &entry : listed) {
        const int number = comNumber(entry.port.trimmed());
        if (number > 0 && !isBluetooth(entry.device))
            present.push_back(number);
    }
    std::sort(present.begin(), present.end());
    present.erase(std::unique(present.begin(), present.end()), present.end());
    if (size_t(wanted) > present.size())
        return {};
    return QStringLiteral("COM%1").arg(present[size_t(wanted) - 1]);
}

QString PortResolver::describeListed(const QString &device)
{
    const QString name = deviceName(device);
    for (const ListedKind &kind : ListedKinds) {
        const QString prefix = QLatin1String(kind.prefix);
        if (!name.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        // "Serial0", never "SerialXYZ" from some other driver.
        bool ok = false;
        name.mid(prefix.size()).toInt(&ok);
        if (ok)
            return QString::fromUtf8(kind.description);
    }
    return {};
}
