#include "loading/ByteFile.h"
#include "tests/support/Platform.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

namespace {
QString ioError(const ByteFile::IoError &e) { return QString::fromLatin1(e.what()); }

FileAccess scripted(QByteArray bytes, qint64 failAt, int readError, int rewindError = 0)
{
    return {[=](const QString &) { return std::make_unique<ScriptedSource>(bytes, failAt, readError, rewindError); }};
}
}

class TestByteFile : public QObject
{
    Q_OBJECT

private slots:
    void onlyRegularFilesOpen_data();
    void onlyRegularFilesOpen();
    void readFailureIsAnError();
    void rewindFailureIsAnError();
    void stopEndsAtTheNextFill();

private:
    QTemporaryDir m_dir;
};

void TestByteFile::onlyRegularFilesOpen_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("opens");

    QVERIFY(m_dir.isValid());
    const QString dir = m_dir.path();
    const QString regular = writeFile(dir, QStringLiteral("plain.wav"), "abc");
    QVERIFY(QDir(dir).mkdir(QStringLiteral("folder.wav")));

    QTest::newRow("regular file") << regular << true;
    QTest::newRow("symlink to a regular file") << hostile::symlink(regular, dir, "link.wav") << true;
    // A blocking open of a FIFO with no writer would hang this test.
    QTest::newRow("FIFO") << hostile::fifo(dir, "pipe.wav") << false;
    QTest::newRow("symlink to /dev/zero") << hostile::symlink("/dev/zero", dir, "zero.wav") << false;
    QTest::newRow("/dev/urandom") << QStringLiteral("/dev/urandom") << false;
    QTest::newRow("directory") << m_dir.filePath(QStringLiteral("folder.wav")) << false;
    QTest::newRow("socket") << hostile::socket(dir, "socket.wav") << false;
    QTest::newRow("missing") << m_dir.filePath(QStringLiteral("absent.wav")) << false;
    QTest::newRow("empty name") << QString() << false;
    QTest::newRow("device namespace") << QStringLiteral("\\\\.\\NUL") << false;

    // Windows takes these names for devices in any folder, whatever follows them: opening
    // "COM1.wav" would open the serial port. Each is made here as an ordinary file where the system
    // lets it be made (Qt writes by the long "\\?\" form, which Windows takes for any name; Wine
    // does not), so only a refusal by name keeps it from opening; where it cannot be made the name
    // must still be refused, without a device opened. On Unix they are ordinary names. Names that
    // merely look alike open everywhere.
    const bool device = onWindows();
    const struct
    {
        const char *name;
        bool device;
    } names[] = {{"COM1.wav", device}, {"con.txt", device}, {"NUL", device}, {"Aux .txt", device},
                 {"lpt9.wav.", device}, {"com0", device}, {"PRN.positions.txt", device},
                 {"CONSOLE.wav", false}, {"COM10.wav", false}, {"xCOM1.wav", false}, {"LPT.txt", false}};
    for (const auto &row : names) {
        QFile file(QDir(dir).filePath(QStringLiteral("names/") + QLatin1String(row.name)));
        QDir(dir).mkpath(QStringLiteral("names"));
        const bool made = file.open(QIODevice::WriteOnly) && file.write("abc") == 3;
        file.close();
        QTest::newRow(row.name) << (made || row.device ? file.fileName() : QString()) << !row.device;
    }
}

void TestByteFile::onlyRegularFilesOpen()
{
    QFETCH(QString, path);
    QFETCH(bool, opens);
    if (path.isEmpty() && QByteArray(QTest::currentDataTag()) != "empty name")
        QSKIP("no such file can be made on this system");

    ByteFile file;
    file.open(path);
    QCOMPARE(file.isOpen(), opens);
    if (opens) {
        QCOMPARE(file.size(), 3);
        QByteArray got;
        while (!file.eof())
            got.append(char(file.read()));
        QCOMPARE(got, QByteArray("abc"));
        return;
    }
    try {
        file.eof();
        QFAIL("no error");
    } catch (const ByteFile::IoError &e) {
        QCOMPARE(ioError(e), QStringLiteral("I/O error 103."));
    }
}

void TestByteFile::readFailureIsAnError()
{
    const QByteArray bytes(100, 'x');
    ByteFile file(scripted(bytes, 40, EIO));
    file.open(QStringLiteral("disk"));
    QByteArray got;
    for (int i = 0; i < 20; ++i)
        got.append(char(file.read()));
    QCOMPARE(file.left(), 80);
    try {
        while (!file.eof())
            got.append(char(file.read()));
        QFAIL("the failure read as an end of file");
    } catch (const ByteFile::IoError &e) {
        QCOMPARE(ioError(e), QStringLiteral("I/O error 5."));
    }
    QCOMPARE(got.size(), 40);
}

void TestByteFile::rewindFailureIsAnError()
{
    ByteFile file(scripted("abc", -1, 0, ESPIPE));
    file.open(QStringLiteral("pipe"));
    QCOMPARE(file.read(), std::uint8_t('a'));
    try {
        file.rewind();
        QFAIL("no error");
    } catch (const ByteFile::IoError &e) {
        QCOMPARE(ioError(e), QStringLiteral("I/O error 29."));
    }
}

void TestByteFile::stopEndsAtTheNextFill()
{
    std::atomic<bool> stop{false};
    FileAccess access = scripted(QByteArray(100, 'x'), -1, 0);
    access.stop = &stop;
    ByteFile file(access);
    file.open(QStringLiteral("slow"));
    QVERIFY(!file.eof()); // one fill: 16 bytes
    stop = true;
    for (int i = 0; i < 16; ++i)
        file.read(); // what the buffer holds still comes
    QVERIFY_THROWS_EXCEPTION(ByteFile::Stopped, file.read());
}

QTEST_GUILESS_MAIN(TestByteFile)
#include "tst_bytefile.moc"
