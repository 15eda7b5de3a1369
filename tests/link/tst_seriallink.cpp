#include "tests/support/PtyDevice.h"
#include "link/SerialLink.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {
// Access mode of the descriptors this process holds on path.
QList<int> accessModesOn(const QString &path)
{
    QList<int> modes;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System)) {
        if (QFile::symLinkTarget(fds.filePath(fd)) != path)
            continue;
        QFile info(QStringLiteral("/proc/self/fdinfo/") + fd);
        if (!info.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : info.readAll().split('\n')) {
            if (line.startsWith("flags:"))
                modes << int(line.mid(6).trimmed().toInt(nullptr, 8) & O_ACCMODE);
        }
    }
    return modes;
}
}

class TestSerialLink : public QObject
{
    Q_OBJECT

private slots:
    void opensWriteOnlyAt150Baud8N1();
    void portNameChanges_data();
    void portNameChanges();
    void bytesArriveCompleteAndInOrder();
    void portThatCannotOpen();
    void vanishedDeviceIsReportedOnceAndClosed();
};

void TestSerialLink::opensWriteOnlyAt150Baud8N1()
{
    PtyDevice pty;
    QVERIFY(pty.isValid());
    const QList<int> before = accessModesOn(pty.path());
    SerialLink link;
    link.setPathResolver([&](const QString &) { return pty.path(); });
    // The pty refuses DTR and RTS: that must not count as a failure to open.
    QVERIFY(link.activate());
    QVERIFY(link.isActive());
    QVERIFY(!link.lastOpenDenied());

    const termios tio = pty.lineSettings();
    QCOMPARE(cfgetospeed(&tio), speed_t(B150));
    QCOMPARE(tio.c_cflag & CSIZE, tcflag_t(CS8));
    QCOMPARE(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
    QCOMPARE(tio.c_iflag & (IXON | IXOFF | IXANY), tcflag_t(0));
    // What an upload checks before it sends: the speed the tty really took, read afresh each time
    // (here another hand sets the line to 9600, as a driver that cannot make 150 baud would).
    QCOMPARE(link.lineSpeed(), std::optional<qint32>(150));
    termios other = tio;
    cfsetospeed(&other, B9600);
    QVERIFY(pty.setLineSettings(other));
    QCOMPARE(link.lineSpeed(), std::optional<qint32>(9600));

    QList<int> after = accessModesOn(pty.path());
    for (int mode : before)
        after.removeOne(mode);
    // The port, and the descriptor that locks the device against other programs: neither reads.
    QCOMPARE(after, (QList<int>{O_WRONLY, O_WRONLY}));

    // Opening twice is a no-op, closing twice too.
    QVERIFY(link.activate());
    link.deactivate();
    QVERIFY(!link.isActive());
    link.deactivate();
    QCOMPARE(accessModesOn(pty.path()).size(), before.size());
    QCOMPARE(link.lineSpeed(), std::nullopt);
}

void TestSerialLink::portNameChanges_data()
{
    QTest::addColumn<bool>("openFirst");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<bool>("com1Open");
    QTest::addColumn<bool>("com2Open");
    QTest::addColumn<int>("com1Opens");

    // COM1 is opened once by activate() in the open cases.
    QTest::newRow("open, COM2: moves at once") << true << "COM2" << false << true << 1;
    QTest::newRow("open, same name: nothing") << true << "COM1" << true << false << 1;
    QTest::newRow("closed, COM2: opens nothing") << false << "COM2" << false << false << 0;
}

void TestSerialLink::portNameChanges()
{
    QFETCH(bool, openFirst);
    QFETCH(QString, newName);
    QFETCH(bool, com1Open);
    QFETCH(bool, com2Open);
    QFETCH(int, com1Opens);

    PtyDevice com1, com2;
    QVERIFY(com1.isValid() && com2.isValid());
    int opened1 = 0;
    SerialLink link;
    link.setPathResolver([&](const QString &name) {
        if (name == QLatin1String("COM1")) {
            ++opened1;
            return com1.path();
        }
        return com2.path();
    });
    if (openFirst)
        QVERIFY(link.activate());
    link.setCommPort(newName);
    QCOMPARE(link.commPort(), newName);
    QCOMPARE(opened1, com1Opens);
    QCOMPARE(accessModesOn(com1.path()).size() > 1, com1Open);
    QCOMPARE(accessModesOn(com2.path()).size() > 1, com2Open);
    QCOMPARE(link.isActive(), com1Open || com2Open);

    // Whatever is open gets the bytes; the other line stays silent.
    link.send("x");
    QTest::qWait(20);
    QCOMPARE(com1.received(), com1Open ? QByteArray("x") : QByteArray());
    QCOMPARE(com2.received(), com2Open ? QByteArray("x") : QByteArray());

    // A closed port takes the new name at the next activation.
    if (!openFirst) {
        QVERIFY(link.activate());
        QCOMPARE(accessModesOn(com2.path()).size(), 3); // the pty's own, the port, its lock
        QCOMPARE(opened1, 0);
    }
}

void TestSerialLink::bytesArriveCompleteAndInOrder()
{
    PtyDevice pty;
    SerialLink link;
    link.setPathResolver([&](const QString &) { return pty.path(); });
    QVERIFY(link.activate());

    // Written right after opening, without the event loop running in between: nothing may be lost,
    // and every byte must already be with the OS when send() returns.
    QByteArray expected;
    link.send("WAVE");
    expected += "WAVE";
    QVERIFY(pty.waitFor(4, 1000));
    for (int value = 0; value < 256; ++value) {
        const QByteArray one(1, char(value));
        link.send(one);
        expected += one;
        // The pause that follows a write counts from here: the byte must already be out.
        QVERIFY(pty.waitFor(expected.size(), 1000));
    }
    link.send(QByteArray());
    QVERIFY(pty.waitFor(expected.size(), 2000));
    QTest::qWait(20);
    QCOMPARE(pty.received(), expected);
    QCOMPARE(pty.received().count('\0'), 1);

    // "WAVE" went in one write: the reader got its four bytes at the same moment.
    const auto arrivals = pty.arrivals();
    for (int i = 1; i < 4; ++i)
        QVERIFY(arrivals[i].at == arrivals[0].at);

    // A closed port takes nothing.
    link.deactivate();
    link.send("lost");
    QTest::qWait(20);
    QCOMPARE(pty.received(), expected);
}

void TestSerialLink::portThatCannotOpen()
{
    SerialLink missing;
    missing.setPathResolver([](const QString &) { return QStringLiteral("/nonexistent/ttyTRAVOMEL"); });
    QVERIFY(!missing.activate());
    QVERIFY(!missing.isActive());
    QVERIFY(!missing.lastOpenDenied());
    missing.send("x"); // no effect, no crash
    // No serial port on the machine at all.
    missing.setPathResolver([](const QString &) { return QString(); });
    QVERIFY(!missing.activate());
    QVERIFY(!missing.lastOpenDenied());

    // In use by another program: refused, but not for lack of rights (that hint would mislead).
    PtyDevice pty;
    SerialLink first, second;
    first.setPathResolver([&](const QString &) { return pty.path(); });
    second.setPathResolver([&](const QString &) { return pty.path(); });
    QVERIFY(first.activate());
    QVERIFY(!second.activate());
    QVERIFY(!second.lastOpenDenied());
    QVERIFY(first.isActive());
}

void TestSerialLink::vanishedDeviceIsReportedOnceAndClosed()
{
    auto pty = std::make_unique<PtyDevice>();
    SerialLink link;
    link.setPathResolver([&](const QString &) { return pty->path(); });
    QSignalSpy failed(&link, &SerialLink::failed);
    QVERIFY(link.activate());
    link.send("a");
    QVERIFY(pty->waitFor(1, 1000));
    pty->hangUp();
    for (int i = 0; i < 5; ++i)
        link.send("b");
    QTest::qWait(50);
    QCOMPARE(failed.count(), 1);
    QVERIFY(!link.isActive());
    // Reopening is allowed: the next activation starts afresh.
    pty = std::make_unique<PtyDevice>();
    QVERIFY(link.activate());
    link.send("c");
    QVERIFY(pty->waitFor(1, 1000));
    QCOMPARE(failed.count(), 1);
}

QTEST_GUILESS_MAIN(TestSerialLink)
#include "tst_seriallink.moc"
