#include "loading/FileName.h"
#include "tests/support/Platform.h"
#include "tests/support/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestFileName : public QObject
{
    Q_OBJECT

private slots:
    void displayed_data();
    void displayed();
    void namesNotUtf8();
};

void TestFileName::displayed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");

    QTest::newRow("plain") << "POSITIONS.TXT" << "POSITIONS.TXT";
    // Left as it is, it would write two lines of its own into the memo.
    QTest::newRow("newlines") << "a\nSon wave = 99% memoire.\nb.wav" << "a?Son wave = 99% memoire.?b.wav";
    QTest::newRow("CR, tab, escape") << "a\rb\tc\x1b[31m.txt" << "a?b?c?[31m.txt";
    QTest::newRow("DEL and a C1 control") << QStringLiteral("a\x7f") + QChar(0x85) + "b.wav" << "a??b.wav";
    QTest::newRow("line and paragraph separators") << QStringLiteral("a") + QChar(0x2028) + "b" + QChar(0x2029) + "c.wav"
                                                   << "a?b?c.wav";
    // "son" and then, reversed on screen, "vaw.exe" would read as "sonexe.wav".
    QTest::newRow("a bidirectional override") << QStringLiteral("son") + QChar(0x202E) + "vaw.exe" << "son?vaw.exe";
    QTest::newRow("accents and other scripts") << QString::fromUtf8("Météo 日本 Ωmega.wav")
                                               << QString::fromUtf8("Météo 日本 Ωmega.wav");
    QTest::newRow("separators") << "C:/Sons/bip.wav" << (onWindows() ? "C:\\Sons\\bip.wav" : "C:/Sons/bip.wav");
}

void TestFileName::displayed()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QCOMPARE(FileName(name).displayed(), shown);
}

// A folder from an old disk: the names Qt leaves out are listed, and a name picked or typed in the
// dialog finds its file by its own bytes.
void TestFileName::namesNotUtf8()
{
    if (onWindows())
        QSKIP("Windows names are UTF-16: Qt lists them all");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray folder = QFile::encodeName(dir.path());
    writeNativeFile(folder + "/POSITIONS.TXT", "a");
    writeNativeFile(folder + "/Mont\xc3\xa9limar.txt", "ab");
    writeNativeFile(folder + "/caf\xe9.TXT", "abcde");
    makeNativeFolder(folder + "/donn\xe9" "es");

    const QList<UnlistedFile> unlisted = unlistedFilesIn(dir.path());
    QCOMPARE(unlisted.size(), 1); // not the folder: the dialog could not go into it
    QCOMPARE(unlisted.first().name.native(), folder + "/caf\xe9.TXT");
    QCOMPARE(unlisted.first().name.shown(), dir.path() + QString::fromUtf8("/café.TXT"));
    QCOMPARE(unlisted.first().size, 5);
    QVERIFY(unlisted.first().modified.isValid());
    QCOMPARE(unlistedFilesIn(dir.filePath(QStringLiteral("absent"))).size(), 0);

    const struct
    {
        const char *typed;
        QByteArray opened;
    } rows[] = {
        {"/café.TXT", folder + "/caf\xe9.TXT"},
        {"/Montélimar.txt", folder + "/Mont\xc3\xa9limar.txt"},
        {"/données", folder + "/donn\xe9" "es"}, // the loader refuses it, as any folder
        {"/absent.txt", folder + "/absent.txt"},
        {"/cafe.TXT", folder + "/cafe.TXT"},
    };
    for (const auto &row : rows) {
        const FileName chosen = FileName::chosen(dir.path() + QString::fromUtf8(row.typed));
        QCOMPARE(chosen.native(), row.opened);
        QCOMPARE(chosen.shown(), dir.path() + QString::fromUtf8(row.typed));
    }
    // Where a UTF-8 name reads the same, that file is the one of that name.
    writeNativeFile(folder + "/caf\xc3\xa9.TXT", "x");
    QCOMPARE(FileName::chosen(dir.path() + QString::fromUtf8("/café.TXT")).native(), folder + "/caf\xc3\xa9.TXT");
}

QTEST_GUILESS_MAIN(TestFileName)
#include "tst_filename.moc"
