/*
 * Loads small files through loadPositions() with no window and compares the outcome as plain lines
 * of text. The _data functions fill tables, and Qt Test runs load() or textWarnings() once per
 * row. load() covers the listing, the refusals, the errors and the exact bytes to send;
 * textWarnings() covers the remarks kept apart from the listing. The helpers above the class spell
 * the expected lines in the form describe() gives. All rows share one temporary folder, so file
 * names come from the row tags.
 */
#include "positions/PositionsLoader.h"
#include "tests/support/Effects.h"
#include "tests/support/TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

namespace {
const QByteArray Prefix = "Informations GPS\r\n";
const QByteArray Radar = "'Radar A7'\t43.3333\t5.1234\r\n";
const QByteArray Feu = "'Feu rouge'\t43.2900\t5.3800\r\n";
const QString Hyphens = QString(37, QLatin1Char('-'));
const QString PastEnd = QStringLiteral("Read beyond end of file.");
const QString TooLong = QStringLiteral("Fichier trop long (8192 octets maximum) !");

// One record long enough to make the file exactly size bytes.
QByteArray fileOfSize(int size)
{
    // Head is 19 bytes and tail 3, so the filler is size - 22: for 8194 bytes that is 8172 'x'.
    // The size must be at least 22.
    const QByteArray head = Prefix + "'";
    const QByteArray tail = "'\r\n";
    return head + QByteArray(size - int(head.size() + tail.size()), 'x') + tail;
}

QStringList memo(const QStringList &lines)
{
    QStringList out;
    for (const QString &line : lines)
        out << QStringLiteral("memo: ") + line;
    return out;
}

// An accepted load: the names, then the hyphens and the total. The total is passed in, not counted
// from lines, so each row states both.
QStringList listed(const QStringList &lines, int positions)
{
    return memo(lines + QStringList{Hyphens, QStringLiteral("Fichier valide %1 positions.").arg(positions)});
}

// One effect alone, so a row that expects it also requires that no memo line comes with it.
QStringList error(const QString &text) { return {QStringLiteral("error: ") + text}; }
}

class TestPositionsLoader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void load_data();
    void load();
    void textWarnings_data();
    void textWarnings();

private:
    QTemporaryDir m_dir;
};

void TestPositionsLoader::load_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("effects");
    QTest::addColumn<QByteArray>("sent"); // empty: nothing to send

    // 73 bytes: 18 of prefix, then records of 27 and 28. The final CR LF is not sent, which leaves
    // 71 bytes and a count of 70.
    const QByteArray usual = Prefix + Radar + Feu;
    QTest::newRow("usual, two records") << true << usual << listed({"'Radar A7'", "'Feu rouge'"}, 2) << usual.chopped(2);

    const QByteArray open = Prefix + Radar + "'Feu rouge'\t43.29\t5.38";
    QTest::newRow("no final CR LF: nothing cut") << true << open << listed({"'Radar A7'", "'Feu rouge'"}, 2) << open;

    // The byte after the first 'n' is swallowed by the search; the upload still sends it all.
    const QByteArray ne = "Une Information GPS\r\n" + Radar + Feu;
    QTest::newRow("'n','e' before the marker") << true << ne << listed({"'Radar A7'", "'Feu rouge'"}, 2) << ne.chopped(2);

    // The second 'n' goes to c2, the 'f' is then read as c1: the marker is missed.
    QTest::newRow("'n','n','f','o','r' missed") << true << QByteArray("Annfor GPS\r\n" + Radar + Feu)
                                                << memo({"Fichier incorrect !"}) << QByteArray();

    // c2 keeps its 'f' between passes, so "nf..or" passes without "nfor" standing together.
    const QByteArray spread = "nfxyor GPS\r\n" + Radar;
    QTest::newRow("'n','f' kept across passes") << true << spread << listed({"'Radar A7'"}, 1) << spread.chopped(2);

    const QByteArray emptyLine = Prefix + "\r\n" + Radar;
    QTest::newRow("empty record line") << true << emptyLine << listed({"", "'Radar A7'"}, 2) << emptyLine.chopped(2);

    // The LF that ends a listed line starts no record: every second one is skipped.
    const QByteArray lfOnly = Prefix + "'A'\n'B'\n'C'\n'D'\n";
    // A name with no tab runs up to the LF and uses it up, so 'B' has none left to start it. In
    // textWarnings_data() a tab ends the name first, and the LF still starts the next record.
    QTest::newRow("LF-only lines") << true << lfOnly << listed({"'A'", "'C'"}, 2) << lfOnly;

    QTest::newRow("no marker") << true << QByteArray(Radar + Feu) << memo({"Fichier incorrect !"}) << QByteArray();
    // An empty file is an error, not a refusal; a file that has bytes but no marker gets the memo
    // line of the row above.
    QTest::newRow("empty file") << true << QByteArray() << error(PastEnd) << QByteArray();
    QTest::newRow("marker on the last byte") << true << QByteArray("Infor") << error(PastEnd) << QByteArray();

    const QByteArray full = fileOfSize(PositionsDeviceBytes + 2);
    // Of the 8192 bytes sent, 18 are the prefix and 2 the quotes, so the listed name has 8172 'x'.
    QTest::newRow("8192 bytes to send") << true << full << listed({"'" + QString(8192 - 20, 'x') + "'"}, 1)
                                        << full.chopped(2);
    QTest::newRow("8193 bytes to send, CR LF") << true << fileOfSize(PositionsDeviceBytes + 3) << memo({TooLong})
                                               << QByteArray();
    // 8195 bytes with the CR LF cut off here: 8193 remain and none is dropped, so the limit
    // applies to what is sent, not to the file size.
    QTest::newRow("8193 bytes to send, no CR LF")
        << true << fileOfSize(PositionsDeviceBytes + 3).chopped(2) << memo({TooLong}) << QByteArray();

    // The literal is split after \xE9 and \xE7 because a hex escape takes in every hex digit that
    // follows, and the 'a' of "age" and "ais" is one. The bytes to send stay unconverted; only the
    // listing is decoded.
    const QByteArray accents = Prefix + "'P\xE9" "age \x80 c\x9C" "ur fran\xE7" "ais \xE0 l\xE8s'\t1\t2\r\n";
    QTest::newRow("Windows-1252 text") << true << accents
                                       << listed({QString::fromUtf8("'Péage € cœur français à lès'")}, 1)
                                       << accents.chopped(2);

    QTest::newRow("missing file") << false << QByteArray() << error(QStringLiteral("I/O error 103.")) << QByteArray();
}

void TestPositionsLoader::load()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, content);
    QFETCH(QStringList, effects);
    QFETCH(QByteArray, sent);

    const QString name = fileNameOfTag(QTest::currentDataTag(), ".txt");
    // For the missing file the folder exists but nothing is written, so its tag must not give a
    // name that another row writes.
    const QString path = exists ? writeFile(m_dir.path(), name, content) : m_dir.filePath(name);

    const PositionsLoad load = loadPositions(path);
    QCOMPARE(describe(load.effects), effects);
    // A refusal and an error must both leave no bytes and a count of 0. Otherwise the count is the
    // index of the last byte, one less than the size.
    QCOMPARE(load.accepted, !sent.isEmpty());
    QCOMPARE(load.bytes, sent);
    QCOMPARE(load.count, sent.isEmpty() ? 0 : int(sent.size()) - 1);
}

void TestPositionsLoader::textWarnings_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("listing"); // the load's own lines, as without a warning
    QTest::addColumn<QStringList>("warnings");

    const QString lfOnly = QString::fromUtf8("Attention : lignes terminées par LF seul ; le montage attend CR/LF.");
    const QString crOnly = QString::fromUtf8("Attention : lignes terminées par CR seul ; le montage attend CR/LF.");
    const QString bom = QString::fromUtf8("Attention : le fichier commence par une marque UTF-8 (BOM) ; le montage la "
                                          "recevra avant la ligne de préfixe.");
    const QString utf8 = QString::fromUtf8("Attention : texte en UTF-8 ; le montage attend du Windows-1252 (accents).");
    // What a Linux editor saves: LF alone, UTF-8 ("é" as C3 A9).
    QTest::newRow("LF only") << QByteArray("Informations GPS\n'A'\t1\n'B'\t2\n'C'\t3\n")
                             << listed({"'A'", "'B'", "'C'"}, 3) << memo({lfOnly});
    // The listing still reads Windows-1252, where C3 A9 is "Ã©": nothing is converted, the warning
    // only says why it looks so.
    QTest::newRow("UTF-8") << QByteArray("Informations GPS\r\n'Mont\xC3\xA9limar'\t1\t2\r\n")
                           << listed({QString::fromUtf8("'MontÃ©limar'")}, 1) << memo({utf8});
    QTest::newRow("both") << QByteArray("Informations GPS\n'N\xC3\xAEmes'\t1\n'Vienne'\t2\n")
                          << listed({QString::fromUtf8("'NÃ®mes'"), "'Vienne'"}, 2) << memo({lfOnly, utf8});
    QTest::newRow("neither: Windows-1252, CR LF") << QByteArray("Informations GPS\r\n'Mont\xE9limar'\t1\t2\r\n")
                                                  << listed({QString::fromUtf8("'Montélimar'")}, 1) << QStringList();
    QTest::newRow("one LF alone among CR LF") << QByteArray("Informations GPS\r\n'A'\t1\n'B'\t2\r\n")
                                              << listed({"'A'", "'B'"}, 2) << memo({lfOnly});
    QTest::newRow("UTF-8 with nothing but ASCII") << QByteArray("Informations GPS\r\n'Vienne'\t1\t2\r\n")
                                                  << listed({"'Vienne'"}, 1) << QStringList();
    // An old Mac editor: no LF at all, so no position, and the count alone would not say why.
    QTest::newRow("CR only") << QByteArray("Informations GPS\r'A'\t1\r'B'\t2\r") << listed({}, 0) << memo({crOnly});
    QTest::newRow("one CR alone among CR LF") << QByteArray("Informations GPS\r\n'A'\t1\r'B'\t2\r\n")
                                              << listed({"'A'"}, 1) << memo({crOnly});
    // The first CR is followed by another CR, so it counts as alone. Dropping the final pair
    // leaves it as the last byte sent.
    QTest::newRow("a CR before the final CR LF") << QByteArray("Informations GPS\r\n'A'\t1\r\r\n")
                                                 << listed({"'A'"}, 1) << memo({crOnly});
    // A Windows editor's "UTF-8": the mark goes out ahead of the prefix line; it is no accent.
    QTest::newRow("BOM, ASCII") << QByteArray("\xEF\xBB\xBFInformations GPS\r\n'Vienne'\t1\t2\r\n")
                                << listed({"'Vienne'"}, 1) << memo({bom});
    QTest::newRow("BOM, UTF-8 accents") << QByteArray("\xEF\xBB\xBFInformations GPS\r\n'N\xC3\xAEmes'\t1\r\n")
                                        << listed({QString::fromUtf8("'NÃ®mes'")}, 1) << memo({bom, utf8});
    // EE opens a three-byte UTF-8 sequence, but the 'm' after it cannot continue one, so only the
    // mark is reported.
    QTest::newRow("BOM, then Windows-1252") << QByteArray("\xEF\xBB\xBFInformations GPS\r\n'N\xEEmes'\t1\r\n")
                                            << listed({QString::fromUtf8("'Nîmes'")}, 1) << memo({bom});
    // The warnings keep this order wherever their causes stand in the file. 'B' follows a lone CR,
    // with no LF before it, so one position is listed.
    QTest::newRow("all four, in order") << QByteArray("\xEF\xBB\xBFInformations GPS\n'N\xC3\xAEmes'\t1\r'B'\t2\r\n")
                                        << listed({QString::fromUtf8("'NÃ®mes'")}, 1) << memo({lfOnly, crOnly, bom, utf8});
    // Nothing is counted in a refused file: nothing to warn about.
    QTest::newRow("refused file") << QByteArray("GPS\n'Mont\xC3\xA9limar'\n") << memo({"Fichier incorrect !"})
                                  << QStringList();
}

// A warning informs: the load, the listing, the count and the bytes sent stay what they were.
void TestPositionsLoader::textWarnings()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, listing);
    QFETCH(QStringList, warnings);

    const QString name = fileNameOfTag(QTest::currentDataTag(), ".txt");
    const PositionsLoad load = loadPositions(writeFile(m_dir.path(), name, content));
    QCOMPARE(describe(load.effects), listing);
    QCOMPARE(describe(load.warnings), warnings);
    if (load.accepted) {
        // Taken from the file itself: the mark, lone LF or CR and UTF-8 accents must all go out as
        // they stand.
        const QByteArray sent = content.endsWith("\r\n") ? content.chopped(2) : content;
        QCOMPARE(load.bytes, sent);
        QCOMPARE(load.count, int(sent.size()) - 1);
    }
}

QTEST_GUILESS_MAIN(TestPositionsLoader)
#include "tst_positionsloader.moc"
