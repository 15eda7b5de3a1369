#include "link/PortResolver.h"
#include "tests/support/PtyDevice.h"

#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/inotify.h>
#include <unistd.h>

namespace {
// Regular files stand in for device nodes; "name:uart", "name:none" or "name:?" says what the probe
// answers for it, a bare name is a node the probe must never be asked about, "name>target" a link.
bool makeTree(const QString &root, const QStringList &nodes)
{
    const QDir dev(root + QStringLiteral("/dev"));
    // Makes the dev folder itself; opening a file for writing further down would not create it.
    if (!dev.mkpath(QStringLiteral(".")))
        return false;
    for (const QString &node : nodes) {
        if (node.contains(QLatin1Char('>'))) {
            // The target is stored as written, so "ttyS1>ttyUSB0" becomes dev/ttyS1 pointing to
            // its neighbour ttyUSB0. The link may dangle for a while, which lets a row list it
            // before its target.
            if (!QFile::link(node.section(QLatin1Char('>'), 1), dev.filePath(node.section(QLatin1Char('>'), 0, 0))))
                return false;
            continue;
        }
        // "ttyS0:none" creates an empty file ttyS0; the part after the colon matters to the probe
        // alone. A name without a colon is taken whole.
        QFile file(dev.filePath(node.section(QLatin1Char(':'), 0, 0)));
        if (!file.open(QIODevice::WriteOnly))
            return false;
    }
    return true;
}

// The names of the files under dir opened since the watch began.
class OpenWatch
{
public:
    // Non-blocking, because opened() reads until the queue is empty and would otherwise wait there
    // for another event.
    explicit OpenWatch(const QString &dir)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0 && ::inotify_add_watch(m_fd, QFile::encodeName(dir).constData(), IN_OPEN) < 0) {
            ::close(m_fd);
            // With -1 here, isValid() covers both ways the setup can fail, and the destructor does
            // not close the descriptor a second time.
            m_fd = -1;
        }
    }
    ~OpenWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isValid() const { return m_fd >= 0; }
    QStringList opened() const
    {
        QStringList names;
        // Aligned because the bytes are read in place as inotify_event records.
        alignas(inotify_event) char buffer[4096];
        // One read may return several records. Reading drains the queue, so a second call reports
        // just what was opened since the first.
        for (ssize_t got; (got = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (char *p = buffer; p < buffer + got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(p);
                if (event->len > 0) // not the folder itself, which listing it opens
                    names << QString::fromLocal8Bit(event->name);
                // Records vary in length: len counts the name with its padding, so the next header
                // starts right after it.
                p += sizeof(inotify_event) + event->len;
            }
        }
        return names;
    }

private:
    // Owned by this object; -1 when there is no watch.
    int m_fd;
};
}

class TestPortResolver : public QObject
{
    Q_OBJECT

private slots:
    void comNamesFindThePortsPresent_data();
    void comNamesFindThePortsPresent();
    void oneRuleForComNames_data();
    void oneRuleForComNames();
    void otherNamesStandAsTheyAre();
    void describesTheDevice_data();
    void describesTheDevice();
    void uartTypeFromSysfs_data();
    void uartTypeFromSysfs();
    void nothingIsOpened();
    void ptyCountsAsAPort();
    void windowsListChoosesThePorts_data();
    void windowsListChoosesThePorts();
    void describesTheListedDrivers();
};

// com1 and com2 are the node names expected under dev; an empty string means that no port is left
// for that number.
void TestPortResolver::comNamesFindThePortsPresent_data()
{
    QTest::addColumn<QStringList>("nodes");
    QTest::addColumn<QString>("com1");
    QTest::addColumn<QString>("com2");

    // The four ttyS nodes drop out as Absent, ttySAC0 and tty0 are not candidates, so ttyUSB0 is
    // the first port and COM2 finds nothing.
    QTest::newRow("laptop: four ttyS with no UART, one adapter")
        << QStringList{"ttyS0:none", "ttyS1:none", "ttyS2:none", "ttyS3:none", "ttyUSB0", "ttySAC0", "tty0"}
        << "ttyUSB0" << "";
    QTest::newRow("desktop: its own port, then the adapter")
        << QStringList{"ttyS0:uart", "ttyS1:none", "ttyS2:none", "ttyS3:none", "ttyUSB0"} << "ttyS0" << "ttyUSB0";
    // The kind of port outranks both the number and the order of creation: ttyUSB1 comes before
    // ttyACM0.
    QTest::newRow("two adapters: ttyUSB before ttyACM")
        << QStringList{"ttyACM0", "ttyUSB1", "ttyS0:none"} << "ttyUSB1" << "ttyACM0";
    QTest::newRow("nothing") << QStringList{"ttyS0:none", "ttyS1:none", "tty1", "ptmx"} << "" << "";
    // An Unknown answer keeps the node; Absent is what removes it.
    QTest::newRow("a pty bound over ttyS0") << QStringList{"ttyS0:?", "ttyS1:none"} << "ttyS0" << "";
    // Compared as text, ttyS10 would sort before ttyS9. The ttyS nodes also come before both
    // adapters, which are therefore COM3 and COM4.
    QTest::newRow("by number, not by letter")
        << QStringList{"ttyUSB10", "ttyUSB2", "ttyS10:uart", "ttyS9:uart"} << "ttyS9" << "ttyS10";
    // A link made by udev (as once advised, to pass an adapter off as ttyS1) is not a second port.
    QTest::newRow("udev link") << QStringList{"ttyS0:uart", "ttyS1>ttyUSB0", "ttyUSB0", "ttyUSB5>ttyUSB0"}
                               << "ttyS0" << "ttyUSB0";
    QTest::newRow("two real ports") << QStringList{"ttyS1:uart", "ttyS0:uart", "ttyUSB0"} << "ttyS0" << "ttyS1";
}

void TestPortResolver::comNamesFindThePortsPresent()
{
    QFETCH(QStringList, nodes);
    QFETCH(QString, com1);
    QFETCH(QString, com2);

    QTemporaryDir root;
    QVERIFY(makeTree(root.path(), nodes));
    QStringList unexpected;
    PortResolver resolver(root.path(), [&](const QString &path) {
        const QString name = QFileInfo(path).fileName();
        for (const QString &node : nodes) {
            // The whole entry must match, so a question about ttyS1 is not answered by
            // "ttyS10:uart".
            if (node == name + QStringLiteral(":uart"))
                return PortResolver::Uart::Present;
            if (node == name + QStringLiteral(":none"))
                return PortResolver::Uart::Absent;
            if (node == name + QStringLiteral(":?"))
                return PortResolver::Uart::Unknown;
        }
        // Reached for bare names and for links, whose entries carry no answer. The name is
        // recorded and a value still returned, so the failure shows in the last comparison of the
        // test.
        unexpected << name;
        return PortResolver::Uart::Present;
    });
    // An empty expectation stays empty; joined to the root it would become the path of the dev
    // folder.
    const auto expected = [&](const QString &name) { return name.isEmpty() ? name : root.filePath("dev/" + name); };
    QCOMPARE(resolver.devicePath(QStringLiteral("COM1")), expected(com1));
    QCOMPARE(resolver.devicePath(QStringLiteral("COM2")), expected(com2));
    // USB adapters have no UART type to ask for, and nothing else is a port.
    QCOMPARE(unexpected, QStringList());
}

void TestPortResolver::oneRuleForComNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("number"); // 0: not a COM name, kept as it stands

    QTest::newRow("COM1") << "COM1" << 1;
    QTest::newRow("lower case") << "com2" << 2;
    QTest::newRow("mixed case") << "Com3" << 3;
    QTest::newRow("two digits") << "COM10" << 10;
    QTest::newRow("a leading zero") << "COM01" << 0;
    QTest::newRow("COM0") << "COM0" << 0;
    QTest::newRow("no number") << "COM" << 0;
    QTest::newRow("a sign") << "COM+1" << 0;
    QTest::newRow("a space inside") << "COM 1" << 0;
    QTest::newRow("a space after") << "COM1 " << 0;
    QTest::newRow("letters") << "COMx" << 0;
    QTest::newRow("another kind of port") << "LPT1" << 0;
    QTest::newRow("a device path") << "/dev/ttyS0" << 0;
    QTest::newRow("Windows' device namespace") << "\\\\.\\COM7" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TestPortResolver::oneRuleForComNames()
{
    QFETCH(QString, name);
    QFETCH(int, number);

    QCOMPARE(PortResolver::comNumber(name), number);
    // The same answer from both systems' resolvers: the n-th port present, or the name as it stands.
    QTemporaryDir root;
    const QStringList nodes{"ttyUSB0", "ttyUSB1", "ttyUSB2", "ttyUSB3", "ttyUSB4", "ttyUSB5", "ttyUSB6",
                            "ttyUSB7", "ttyUSB8", "ttyUSB9"};
    QVERIFY(makeTree(root.path(), nodes));
    const QString onUnix = PortResolver(root.path()).devicePath(name);
    QList<PortResolver::ListedPort> listed;
    for (int n = 1; n <= 10; ++n)
        listed.append({QStringLiteral("\\Device\\VCP%1").arg(n), QStringLiteral("COM%1").arg(n + 10)});
    const QString onWindows = PortResolver::choosePort(listed, name);
    if (number == 0) {
        QCOMPARE(onUnix, name);
        QCOMPARE(onWindows, name);
    } else {
        QCOMPARE(onUnix, root.filePath(QStringLiteral("dev/ttyUSB%1").arg(number - 1)));
        QCOMPARE(onWindows, QStringLiteral("COM%1").arg(number + 10));
    }
}

void TestPortResolver::otherNamesStandAsTheyAre()
{
    QTemporaryDir root;
    QVERIFY(makeTree(root.path(), {"ttyUSB0"}));
    PortResolver resolver(root.path(), [](const QString &) { return PortResolver::Uart::Present; });
    // A port does exist here, yet these names come back unchanged: COM numbers start at 1 and must
    // be digits.
    for (const QString &name : QStringList{"/dev/pts/3", "COM0", "COMx", ""})
        QCOMPARE(resolver.devicePath(name), name);
    // A well-formed COM name is never passed through: with one port present, COM3 gives an empty
    // path.
    QCOMPARE(resolver.devicePath(QStringLiteral("COM3")), QString());
}

void TestPortResolver::describesTheDevice_data()
{
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("sysfsDev"); // the kernel's number for that name; empty: no entry
    QTest::addColumn<QString>("driver");   // the driver's folder; empty: no driver link
    QTest::addColumn<bool>("module");      // the driver links to its module
    QTest::addColumn<QString>("description");

    // The fake nodes are regular files: their device number reads 0:0.
    QTest::newRow("CH340: the module's name") << "dev/ttyUSB0" << "0:0" << "bus/usb-serial/drivers/ch341-uart" << true
                                              << "adaptateur USB, pilote ch341";
    QTest::newRow("built-in driver, no module") << "dev/ttyACM0" << "0:0" << "bus/usb/drivers/cdc_acm" << false
                                                << "adaptateur USB (ACM), pilote cdc_acm";
    QTest::newRow("no sysfs entry") << "dev/ttyUSB3" << "" << "" << false << "adaptateur USB";
    // Something else stands at /dev/ttyS0 (a pty in a test namespace): the kernel's ttyS0 is not it.
    QTest::newRow("another device over the name") << "dev/ttyS0" << "4:64" << "bus/pnp/drivers/serial" << false
                                                   << "port série intégré";
    QTest::newRow("of no known kind") << "dev/pts/3" << "" << "" << false << "";
}

void TestPortResolver::describesTheDevice()
{
    QFETCH(QString, node);
    QFETCH(QString, sysfsDev);
    QFETCH(QString, driver);
    QFETCH(bool, module);
    QFETCH(QString, description);

    QTemporaryDir root;
    const QDir dir(root.path());
    const QString name = QFileInfo(node).fileName();
    writeFile(root.path(), node, {});
    if (!sysfsDev.isEmpty()) {
        // Lays out the sysfs entry the way the kernel does: a dev file with the number, and a
        // device link leading to the driver.
        const QString entry = dir.filePath("sys/class/tty/" + name);
        writeFile(entry, QStringLiteral("dev"), sysfsDev.toLatin1() + '\n');
        QVERIFY(dir.mkpath("sys/devices/port/" + name));
        QVERIFY(QFile::link(dir.filePath("sys/devices/port/" + name), entry + "/device"));
        QVERIFY(dir.mkpath("sys/" + driver));
        // This path runs through the device link just made, so the driver link lands in
        // sys/devices/port. Without the earlier link there would be no folder to put it in.
        QVERIFY(QFile::link(dir.filePath("sys/" + driver), entry + "/device/driver"));
        if (module) {
            QVERIFY(dir.mkpath("sys/module/ch341"));
            // The driver folder is ch341-uart and the module ch341; the expected text shows that
            // the module's name wins when there is one.
            QVERIFY(QFile::link(dir.filePath("sys/module/ch341"), dir.filePath("sys/" + driver + "/module")));
        }
    }
    PortResolver resolver(root.path());
    QCOMPARE(resolver.describe(dir.filePath(node)), description);
}

void TestPortResolver::uartTypeFromSysfs_data()
{
    QTest::addColumn<QByteArray>("type"); // the kernel's sys/dev/char/N:M/type; null: no such file
    // Held as int so that the table needs no meta-type for the enum.
    QTest::addColumn<int>("uart");
    QTest::addColumn<bool>("isCom1");

    QTest::newRow("no UART behind the node (PORT_UNKNOWN)") << QByteArray("0\n") << int(PortResolver::Uart::Absent) << false;
    QTest::newRow("a 16550A") << QByteArray("4\n") << int(PortResolver::Uart::Present) << true;
    QTest::newRow("no type: counts as a port") << QByteArray() << int(PortResolver::Uart::Unknown) << true;
    QTest::newRow("unreadable type") << QByteArray("serial\n") << int(PortResolver::Uart::Unknown) << true;
}

void TestPortResolver::uartTypeFromSysfs()
{
    QFETCH(QByteArray, type);
    QFETCH(int, uart);
    QFETCH(bool, isCom1);

    // The fake node is a regular file: its device number reads 0:0.
    QTemporaryDir root;
    QVERIFY(makeTree(root.path(), {"ttyS0"}));
    // Null and empty differ here: a null array writes no file at all.
    if (!type.isNull())
        writeFile(root.path(), QStringLiteral("sys/dev/char/0:0/type"), type);
    const QString node = root.filePath(QStringLiteral("dev/ttyS0"));
    QCOMPARE(int(PortResolver::probeUart(node, root.path())), uart);
    // The same answer seen through the resolver's default probe: Absent leaves COM1 without a
    // port, while Present and Unknown both give the node.
    QCOMPARE(PortResolver(root.path()).devicePath(QStringLiteral("COM1")), isCom1 ? node : QString());
}

void TestPortResolver::nothingIsOpened()
{
    // A real UART opened to be asked about pulses its DTR line, where the device may hang: finding
    // the ports and describing them (what the COM tooltips do on every hover) opens none of them.
    QTemporaryDir root;
    QVERIFY(makeTree(root.path(), {"ttyS0", "ttyS1", "ttyUSB0", "ttyACM0"}));
    // Every fake node reads as 0:0, so this one file gives both ttyS nodes a UART.
    writeFile(root.path(), QStringLiteral("sys/dev/char/0:0/type"), "4\n");
    writeFile(root.path(), QStringLiteral("sys/class/tty/ttyUSB0/dev"), "0:0\n");
    // Set after the tree is built, or creating the nodes would itself count as opening them.
    OpenWatch watch(root.filePath(QStringLiteral("dev")));
    QVERIFY(watch.isValid());
    PortResolver resolver(root.path());
    for (const char *name : {"COM1", "COM2", "COM3", "COM4", "COM5"}) {
        const QString path = resolver.devicePath(QLatin1String(name));
        if (!path.isEmpty())
            resolver.describe(path);
    }
    // Guards against an empty success: COM4 is ttyACM0 only if ttyS0, ttyS1 and ttyUSB0 were found
    // before it.
    QCOMPARE(resolver.devicePath(QStringLiteral("COM4")), root.filePath(QStringLiteral("dev/ttyACM0")));
    QCOMPARE(watch.opened(), QStringList());
}

void TestPortResolver::ptyCountsAsAPort()
{
    // The machine's own sysfs: a pseudo-terminal has no UART type to report.
    PtyDevice pty;
    QVERIFY(pty.isValid());
    QCOMPARE(PortResolver::probeUart(pty.path()), PortResolver::Uart::Unknown);
}

void TestPortResolver::windowsListChoosesThePorts_data()
{
    // The values of HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, as "device=port", in the order listed.
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("com1");
    QTest::addColumn<QString>("com2");

    QTest::newRow("laptop: one USB adapter on COM3") << QStringList{"\\Device\\VCP0=COM3"} << "COM3" << "";
    // The adapter is listed first, but the port number decides: COM1 comes before COM5.
    QTest::newRow("desktop: its own port, then the adapter")
        << QStringList{"\\Device\\ProlificSerial0=COM5", "\\Device\\Serial0=COM1"} << "COM1" << "COM5";
    QTest::newRow("by number, not by letter")
        << QStringList{"\\Device\\USBSER000=COM10", "\\Device\\Silabser0=COM9"} << "COM9" << "COM10";
    QTest::newRow("nothing") << QStringList{} << "" << "";
    // COM3 and COM4 are skipped, so the first port asked for is COM6.
    QTest::newRow("Bluetooth links are no serial line")
        << QStringList{"\\Device\\BthModem0=COM3", "\\Device\\BthModem1=COM4", "\\Device\\VCP0=COM6"}
        << "COM6" << "";
    // "com2 " is trimmed and put in upper case, then merges with the other COM2, leaving no second
    // port. LPT1 is no COM name and COM02 has a leading zero.
    QTest::newRow("lower case and a space, twice the same port, values that are no port")
        << QStringList{"\\Device\\Serial1=com2 ", "\\Device\\Odd0=LPT1", "\\Device\\Odd1=COM02",
                       "\\Device\\Serial0=COM2"}
        << "COM2" << "";
}

void TestPortResolver::windowsListChoosesThePorts()
{
    QFETCH(QStringList, values);
    QFETCH(QString, com1);
    QFETCH(QString, com2);

    QList<PortResolver::ListedPort> listed;
    for (const QString &value : values)
        listed.append({value.section(QLatin1Char('='), 0, 0), value.section(QLatin1Char('='), 1)});
    QCOMPARE(PortResolver::choosePort(listed, QStringLiteral("COM1")), com1);
    QCOMPARE(PortResolver::choosePort(listed, QStringLiteral("COM2")), com2);
    // Names not of the COMn form come back untouched, even with an empty list.
    for (const QString &name : QStringList{"\\\\.\\COM7", "COM0", "COMx", ""})
        QCOMPARE(PortResolver::choosePort(listed, name), name);
}

void TestPortResolver::describesTheListedDrivers()
{
    // The prefix must be followed by a number: Serial0 is described, SerialXYZ is not. An empty
    // description stands for a device of no known kind.
    const std::pair<const char *, const char *> drivers[] = {
        {"\\Device\\Serial0", "port série intégré"},
        {"\\Device\\VCP12", "adaptateur USB, pilote FTDI"},
        {"\\Device\\ProlificSerial0", "adaptateur USB, pilote Prolific"},
        {"\\Device\\Silabser0", "adaptateur USB, pilote Silicon Labs"},
        {"\\Device\\USBSER000", "adaptateur USB (ACM), pilote usbser"},
        {"\\Device\\SerialXYZ", ""},
        {"\\Device\\BthModem0", ""},
        {"", ""},
    };
    // Decoded as UTF-8 on account of the accented letters in the French texts.
    for (const auto &[device, description] : drivers)
        QCOMPARE(PortResolver::describeListed(QString::fromUtf8(device)), QString::fromUtf8(description));
}

// Runs the slots under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestPortResolver)
#include "tst_portresolver.moc"
