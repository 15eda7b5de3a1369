#include "link/PortClaim_unix.h"
#include "tests/support/LockFiles.h"
#include "tests/support/PtyDevice.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// Other serial programs' lock files, as minicom, picocom or lockdev leave them in /run/lock: the
// device is refused while the program named there runs, and its lock removed once it has gone.
class TestPortClaim : public QObject
{
    Q_OBJECT

private slots:
    void lockFiles_data();
    void lockFiles();
    void whatStandsAtTheNameIsOnlyRead();
    void noLockFolder();
};

void TestPortClaim::lockFiles_data()
{
    QTest::addColumn<QString>("layout"); // what the file holds: "UUCP", "binary", or text where %1 is the owner's pid
    QTest::addColumn<QString>("owner");  // "running", "init" (running, another account's unless root), "ended"
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("kept");

    // The UUCP layout: ten digits padded with spaces, a newline.
    QTest::newRow("UUCP, running") << "UUCP" << "running" << true << true;
    QTest::newRow("UUCP, running under another account") << "UUCP" << "init" << true << true;
    QTest::newRow("UUCP, ended: stale, removed") << "UUCP" << "ended" << false << false;
    QTest::newRow("unpadded, running") << "%1\n" << "running" << true << true;
    QTest::newRow("no newline, running") << "%1" << "running" << true << true;
    QTest::newRow("unpadded, ended") << "%1\n" << "ended" << false << false;
    // QSerialPort's own (QLockFile): the pid, the program's name, the host's.
    QTest::newRow("Qt's layout, running") << "%1\nminicom\nhost\n" << "running" << true << true;
    QTest::newRow("Qt's layout, ended") << "%1\nminicom\nhost\n" << "ended" << false << false;
    QTest::newRow("binary int, running") << "binary" << "running" << true << true;
    QTest::newRow("binary int, ended") << "binary" << "ended" << false << false;
    // Of no layout known here: left alone for QSerialPort's own lock to judge.
    QTest::newRow("empty (being written)") << "" << "running" << false << true;
    QTest::newRow("words") << "locked by me\n" << "running" << false << true;
    QTest::newRow("digits then letters") << "%1abc\n" << "running" << false << true;
    QTest::newRow("pid 0") << "         0\n" << "running" << false << true;
    QTest::newRow("a negative pid") << "-%1\n" << "running" << false << true;
    QTest::newRow("more digits than any pid") << "99999999999\n" << "running" << false << true;
}

void TestPortClaim::lockFiles()
{
    QFETCH(QString, layout);
    QFETCH(QString, owner);
    QFETCH(bool, refused);
    QFETCH(bool, kept);

    PtyDevice pty;
    QVERIFY(pty.isValid());
    QTemporaryDir locks;
    const qint64 pid = owner == QLatin1String("running") ? qint64(::getpid())
                       : owner == QLatin1String("init")  ? 1
                                                         : endedPid();
    QVERIFY(pid > 0);
    QByteArray content;
    if (layout == QLatin1String("binary")) {
        const int value = int(pid);
        content = QByteArray(reinterpret_cast<const char *>(&value), sizeof value);
    } else if (layout == QLatin1String("UUCP")) {
        content = uucpLock(pid);
    } else {
        content = (layout.contains(QLatin1String("%1")) ? layout.arg(pid) : layout).toLatin1();
    }
    const QString lock = writeForeignLock(locks.path(), pty.path(), content);

    const std::unique_ptr<PortClaim> claim = makePortClaim({locks.path()});
    QCOMPARE(claim->take(pty.path()), !refused);
    QCOMPARE(QFileInfo::exists(lock), kept);
    if (kept) {
        QFile file(lock);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
    }
    claim->release();
}

void TestPortClaim::whatStandsAtTheNameIsOnlyRead()
{
    // The lock folder is writable by all: a link planted at the name is not followed, nor removed,
    // nor is a FIFO read (it would block).
    PtyDevice pty;
    QVERIFY(pty.isValid());
    QTemporaryDir locks, elsewhere;
    const QString name = QStringLiteral("LCK..") + QFileInfo(pty.path()).fileName();
    const QString target = writeFile(elsewhere.path(), QStringLiteral("lock"), uucpLock(::getpid()));
    QVERIFY(!hostile::symlink(target, locks.path(), name).isEmpty());
    const std::unique_ptr<PortClaim> claim = makePortClaim({locks.path()});
    QVERIFY(claim->take(pty.path()));
    claim->release();
    QVERIFY(QFileInfo(QDir(locks.path()).filePath(name)).isSymLink());

    QVERIFY(QFile::remove(QDir(locks.path()).filePath(name)));
    QVERIFY(!hostile::fifo(locks.path(), name).isEmpty());
    QVERIFY(claim->take(pty.path()));
    claim->release();
}

void TestPortClaim::noLockFolder()
{
    // No lock folder: the device is claimed as before, by its own lock.
    PtyDevice pty;
    QVERIFY(pty.isValid());
    const std::unique_ptr<PortClaim> first = makePortClaim({QStringLiteral("/nonexistent/lock")});
    const std::unique_ptr<PortClaim> second = makePortClaim({QStringLiteral("/nonexistent/lock")});
    QVERIFY(first->take(pty.path()));
    QVERIFY(!second->take(pty.path()));
    first->release();
    QVERIFY(second->take(pty.path()));
}

QTEST_GUILESS_MAIN(TestPortClaim)
#include "tst_portclaim.moc"
