/*
 * Checks the exact bytes PositionsWriter makes of a list, then gives them to loadPositions to show
 * that names and count survive the way back. The CSV text goes through readListBytes, choose and
 * fitToDevice first. The second case asks the writer directly for names and single records,
 * without any cutting to size.
 */
#include "lists/DeviceBudget.h"
#include "lists/ListReader.h"
#include "loading/MemorySource.h"
#include "positions/PositionsLoader.h"
#include "tests/support/Effects.h"

#include <QTest>

namespace {
PointList listOf(const QByteArray &csv)
{
    ListRead read = readListBytes(csv);
    if (read.failure != ReadFailure::None)
        qFatal("fixture not read: %d", int(read.failure));
    return std::move(read.list);
}

// Each row tries one thing: apostrophes, a tab and a line break inside a name, letters outside
// windows-1252, a long name, and two rows with no name, one with a speed and one without.
const QByteArray Names = "nom;lat;lon;vitesse;type\n"
                         "L'Isle-d'Abeau;45,61;5,2;110;fixe\n"
                         "\"Radar\tA7\r\nVienne\";45,5246;4,8712;90;feu\n"
                         "Łódź Centrum;51,7592;19,456;;\n"
                         "東京;35,6762;139,6503;;\n"
                         "Avenue de la République Française;48,86;2,35;50;\n"
                         ";44,1;-1,553612;90;tronçon\n"
                         ";44,2;-1,5;;\n";

WriteOptions options()
{
    WriteOptions options;
    options.prefixLine = "Informations GPS Travomel";
    options.name.column = 0;
    options.unnamed = {QStringLiteral("Radar %1 km/h"), QStringLiteral("Point %1")};
    return options;
}
}

class TestPositionsWriter : public QObject
{
    Q_OBJECT

private slots:
    void bytesAndRoundTrip();
    void fiveDecimalsAndPattern();
};

void TestPositionsWriter::bytesAndRoundTrip()
{
    const PointList list = listOf(Names);
    WriteOptions opts = options();
    opts.extraColumns = {3, 4};
    const Fit fit = fitToDevice(choose(list, {}), PositionsWriter(list, opts));
    const QByteArray expected = "Informations GPS Travomel\r\n"
                                "'L\x92Isle-d\x92" "Abeau'\t45.6100\t5.2000\t110\t'fixe'\r\n"
                                "'Radar A7 Vienne'\t45.5246\t4.8712\t90\t'feu'\r\n"
                                "'L\xf3" "dz Centrum'\t51.7592\t19.4560\t''\t''\r\n"
                                "'?" "?'\t35.6762\t139.6503\t''\t''\r\n"
                                "'Avenue de la R\xe9publique'\t48.8600\t2.3500\t50\t''\r\n"
                                "'Radar 90 km/h'\t44.1000\t-1.5536\t90\t'tron\xe7on'\r\n"
                                "'Point 7'\t44.2000\t-1.5000\t''\t''\r\n";
    QCOMPARE(fit.file, expected);
    QCOMPARE(fit.changes.transliterated, 2); // Ł, ź
    // Letters that windows-1252 has, such as ó and é, count in neither total, nor do the changed
    // apostrophes.
    QCOMPARE(fit.changes.replaced, 2);       // 東, 京
    QCOMPARE(fit.sentBytes, int(expected.size()) - 2);

    // The main program's loader on those bytes: the names, the count, no warning.
    const PositionsLoad load = loadPositions(FileName(QStringLiteral("positions.txt")), memoryAccess(fit.file));
    QVERIFY(load.accepted);
    QCOMPARE(describe(load.effects),
             (QStringList{"memo: 'L’Isle-d’Abeau'", "memo: 'Radar A7 Vienne'", "memo: 'Lódz Centrum'", "memo: '?" "?'",
                          "memo: 'Avenue de la République'", "memo: 'Radar 90 km/h'", "memo: 'Point 7'",
                          "memo: " + QString(37, QLatin1Char('-')), "memo: Fichier valide 7 positions."}));
    QVERIFY(load.warnings.empty());
    // The loader, too, holds the bytes without the closing CR LF.
    QCOMPARE(load.bytes, expected.chopped(2));
}

void TestPositionsWriter::fiveDecimalsAndPattern()
{
    const PointList list = listOf("Route;Emplacement;Latitude;Longitude\nA7;Vienne;45,524612;4,871234\n;;44;4\n");
    WriteOptions opts = options();
    opts.decimals = 5;
    opts.nameMax = 10;
    // Column -1 leaves the name to the pattern, whose braces match headings in any letter case.
    opts.name = {-1, QStringLiteral("{route} {EMPLACEMENT}")};
    const PositionsWriter writer(list, opts);
    QVERIFY(writer.unknownNames().isEmpty());
    QCOMPARE(writer.name(0), QStringLiteral("A7 Vienne"));
    // Both cells are empty in the second row, so the pattern yields no name and the point's
    // number, counted from 1, is used.
    QCOMPARE(writer.name(1), QStringLiteral("Point 2"));
    TextChanges changes;
    QCOMPARE(writer.record(0, changes), QByteArray("'A7 Vienne'\t45.52461\t4.87123\r\n"));

    opts.name.pattern = QStringLiteral("Radar {vitesse} {Route}");
    // A new writer is built for the changed pattern; only vitesse is reported, since Route is a
    // heading.
    QCOMPARE(PositionsWriter(list, opts).unknownNames(), QStringList{"vitesse"});
}

QTEST_GUILESS_MAIN(TestPositionsWriter)
#include "tst_positionswriter.moc"
