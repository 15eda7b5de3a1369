/*
 * Turns a COM number into a device node by counting the nodes in the dev folder under the root,
 * and words a description for a given node. Both paths sort a node's name into a row of one table
 * through kindOf. Nothing is cached: the folder is listed again on each lookup, so a number can
 * reach another node once adapters come or go.
 */
#include "link/PortResolver.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace {
struct Kind
{
    const char *prefix;
    const char *description;
    bool needsUart;
};

// In the order the COM numbers count them.
const Kind Kinds[] = {
    {"ttyS", "port série intégré", true},
    {"ttyUSB", "adaptateur USB", false},
    {"ttyACM", "adaptateur USB (ACM)", false},
};

// The result points into Kinds, so callers may compare rows by address; number is written only on
// a match.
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
}

QString PortResolver::devicePath(const QString &commPort) const
{
    const int wanted = comNumber(commPort);
    if (wanted == 0)
        return commPort;

    const QDir dev(QDir(m_root).filePath(QStringLiteral("dev")));
    // Nodes only: a udev link to an adapter would count it twice.
    const QStringList names =
        dev.entryList(QDir::Files | QDir::System | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Unsorted);
    int seen = 0;
    for (const Kind &kind : Kinds) {
        std::vector<std::pair<int, QString>> nodes;
        for (const QString &name : names) {
            int number = 0;
            if (kindOf(name, &number) == &kind)
                nodes.emplace_back(number, dev.filePath(name));
        }
        // Pairs compare by number first, so ttyUSB2 comes before ttyUSB10, which an order by name
        // would reverse.
        std::sort(nodes.begin(), nodes.end());
        // Asked one by one, only as far as needed.
        for (const auto &node : nodes) {
            if (kind.needsUart && m_probe(node.second) == Uart::Absent)
                continue;
            // The count runs on across kinds: with UARTs at ttyS0 and ttyS1 only, COM3 is the
            // first ttyUSB node.
            if (++seen == wanted)
                return node.second;
        }
    }
    return {};
}

QString PortResolver::describe(const QString &devicePath) const
{
    const Kind *kind = kindOf(QFileInfo(devicePath).fileName());
    if (!kind)
        return {};
    QString text = QString::fromUtf8(kind->description);
    // An empty driver name leaves the kind's description to stand alone.
    const QString driver = driverName(devicePath);
    if (!driver.isEmpty())
        text += QStringLiteral(", pilote ") + driver;
    return text;
}
