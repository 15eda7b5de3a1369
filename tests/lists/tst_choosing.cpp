/*
 * Takes small CSV lists along the path to the device: readListBytes gives a PointList, choose
 * filters and ranks its points, and fitToDevice cuts what is left to the bytes the device takes.
 * The stages hand on indices into list.points, so results are read against the same list. The byte
 * counts of the budget cases follow from the record layout and change with it.
 */
#include "lists/Choice.h"
#include "lists/DeviceBudget.h"
#include "lists/ListReader.h"

#include <QTest>

namespace {
const QByteArray Prefix = "Informations GPS Travomel";

PointList listOf(const QByteArray &csv)
{
    // A failed read aborts the run: QCOMPARE cannot be used here, since it leaves with a bare
    // return and this function returns a value.
    ListRead read = readListBytes(csv);
    if (read.failure != ReadFailure::None)
        qFatal("fixture not read: %d", int(read.failure));
    // A member of a local is not moved by itself, so without std::move the list would be copied.
    return std::move(read.list);
}

WriteOptions options(int nameMax = 24)
{
    WriteOptions options;
    options.prefixLine = Prefix;
    options.nameMax = nameMax;
    options.name.column = 2;
    options.unnamed = {QStringLiteral("Radar %1 km/h"), QStringLiteral("Point %1")};
    return options;
}

QStringList namesOf(const PointList &list, const std::vector<int> &points)
{
    QStringList names;
    for (const int point : points)
        names << list.table.cell(list.points[std::size_t(point)].row, list.roles.name).toString();
    return names;
}

// 201 records at growing distances from 45 N 4 E: 200 of 40 bytes, and last a longer one, so that
// with the 27-byte prefix line the device gets exactly 8192 bytes plus `over`.
QByteArray budgetList(int over)
{
    QByteArray csv = "lat;lon;nom\n";
    // With a 21-letter name a record is 23 bytes of quoted name, 7 of latitude, 6 of longitude,
    // two tabs and CR LF: 40. Each step of 0.0001 degree is about 11 m.
    for (int i = 0; i < 200; ++i)
        csv += "45," + QByteArray::number(i).rightJustified(4, '0') + ";4,0000;" + QByteArray(21, char('a' + i % 26)) + "\n";
    // 148 letters make a record of 167 bytes: 27 + 200 * 40 + 167 = 8194, and without the closing
    // CR LF, which is not sent, 8192.
    csv += "45,0300;4,0000;" + QByteArray(148 + over, 'z') + "\n";
    return csv;
}
}

class TestChoosing : public QObject
{
    Q_OBJECT

private slots:
    void greatCircle();
    void aroundNearestFirst();
    void alongRoute();
    void keepValues();
    void budget_data();
    void budget();
    void ticks();
    void prefixRefused();
};

void TestChoosing::greatCircle()
{
    QCOMPARE(qRound(greatCircleKm({48.8566, 2.3522}, {45.7640, 4.8357}) * 1000), 391499);
    // Against 0.0 the fuzzy comparison leaves no tolerance, so the result must be exactly zero.
    QCOMPARE(greatCircleKm({45, 4}, {45, 4}), 0.0);
}

void TestChoosing::aroundNearestFirst()
{
    const PointList list = listOf("lat;lon;nom\n45,5246;4,8712;Vienne\n45,75;4,85;Lyon\n46,205;5,225;Ambérieu\n"
                                  "44,5581;4,7509;Montélimar\n");
    Choice choice;
    choice.area = AroundPlace{{45.7640, 4.8357}, 60};
    const Chosen chosen = choose(list, choice);
    QCOMPARE(int(chosen.order), int(WrittenOrder::Nearest));
    QCOMPARE(namesOf(list, chosen.ranked), (QStringList{"Lyon", "Vienne", "Ambérieu"}));
    // distanceKm follows the list's order, not the ranking: Vienne is point 0 though ranked
    // second. Montélimar lies outside the 60 km and still has its distance.
    QCOMPARE(qRound(chosen.distanceKm[0] * 1000), 26763);
    QCOMPARE(qRound(chosen.distanceKm[1] * 1000), 1912);
    QCOMPARE(qRound(chosen.distanceKm[2] * 1000), 57527);
    QCOMPARE(qRound(chosen.distanceKm[3] * 1000), 134255);

    // Written nearest first too.
    const Fit fit = fitToDevice(chosen, PositionsWriter(list, options()));
    QCOMPARE(namesOf(list, fit.kept), (QStringList{"Lyon", "Vienne", "Ambérieu"}));
}

void TestChoosing::alongRoute()
{
    // Along the equator from 0 E to 1 E, then north along 1 E.
    const PointList list = listOf("lat;lon;nom\n0,01;0,5;milieu\n0,003;0,2;début\n0,02;1,015;au coin\n3;0,5;loin\n"
                                  "0,5;1,005;montée\n");
    Choice choice;
    // Two lines that meet at 1 E, with 2 km allowed around them; one degree is about 111.2 km.
    choice.area = AlongRoute{{{{0, 0}, {0, 1}}, {{0, 1}, {1, 1}}}, 2};
    const Chosen chosen = choose(list, choice);
    // Nearest the route first; written in the order the route meets them.
    QCOMPARE(namesOf(list, chosen.ranked), (QStringList{"début", "montée", "milieu", "au coin"}));
    QCOMPARE(qRound(chosen.distanceKm[0] * 1000), 1112);
    QCOMPARE(qRound(chosen.alongKm[0] * 1000), 55598);
    QCOMPARE(qRound(chosen.alongKm[1] * 1000), 22239);
    // Past the first line's end: 2.78 km from its last point, 1.67 km from the second line.
    QCOMPARE(qRound(chosen.distanceKm[2] * 1000), 1668);
    // The distance along the route runs on from line to line: 111.195 km for the first, plus 0.02
    // degree, 2.224 km, on the second.
    QCOMPARE(qRound(chosen.alongKm[2] * 1000), 113419);
    // A point too far from the route has NaN for its distance, and NaN equals nothing, so isnan is
    // needed.
    QVERIFY(std::isnan(chosen.distanceKm[3]));
    QCOMPARE(qRound(chosen.alongKm[4] * 1000), 166793);
    const Fit fit = fitToDevice(chosen, PositionsWriter(list, options()));
    QCOMPARE(namesOf(list, fit.kept), (QStringList{"début", "milieu", "au coin", "montée"}));

    // A route file's own path, else its points in order.
    const PointList route = listOf("lat;lon\n45;4\n46;5\n");
    QCOMPARE(routeOf(route).size(), std::size_t(1));
    QCOMPARE(routeOf(route)[0].size(), std::size_t(2));
}

void TestChoosing::keepValues()
{
    const PointList list = listOf("lat;lon;nom;Département;Type\n45,1;4,1;a;69;Fixe\n45,2;4,2;b;038;fixe\n"
                                  "45,3;4,3;c;26;Feu rouge\n45,4;4,4;d;2A;Fixe\n45,5;4,5;e; 69 ;Discriminant\n");
    Choice choice;
    // Column 3 is Département. Outer spaces, letter case and a leading zero do not count: " 38"
    // keeps 038 and "2a" keeps 2A.
    choice.keep = KeepValues{3, {QStringLiteral("69"), QStringLiteral(" 38"), QStringLiteral("2a")}};
    QCOMPARE(namesOf(list, choose(list, choice).ranked), (QStringList{"a", "b", "d", "e"}));
    choice.keep = KeepValues{4, {QStringLiteral("FIXE"), QStringLiteral("feu rouge")}};
    // Both conditions must hold: d is Fixe too, but lies about 41 km away.
    choice.area = AroundPlace{{45.1, 4.1}, 30};
    QCOMPARE(namesOf(list, choose(list, choice).ranked), (QStringList{"a", "b", "c"}));
}

void TestChoosing::budget_data()
{
    QTest::addColumn<int>("over");
    QTest::addColumn<int>("kept");
    QTest::addColumn<int>("leftOut");
    QTest::addColumn<int>("sent");
    QTest::newRow("exactly 8192 bytes: all of them") << 0 << 201 << 0 << 8192;
    // The 167-byte record goes whole, leaving 8025 bytes; it is not shortened by one.
    QTest::newRow("8193 bytes: the farthest goes") << 1 << 200 << 1 << 8192 - 148 - 19;
}

void TestChoosing::budget()
{
    QFETCH(int, over);
    QFETCH(int, kept);
    QFETCH(int, leftOut);
    QFETCH(int, sent);
    const PointList list = listOf(budgetList(over));
    Choice choice;
    choice.area = AroundPlace{{45, 4}, 100};
    // A name limit of 200 leaves the long name uncut; the default of 24 would upset the byte
    // count.
    const Fit fit = fitToDevice(choose(list, choice), PositionsWriter(list, options(200)));
    QCOMPARE(int(fit.problem), int(FitProblem::None));
    QCOMPARE(int(fit.kept.size()), kept);
    QCOMPARE(fit.leftOutForSpace, leftOut);
    QCOMPARE(fit.sentBytes, sent);
    QCOMPARE(fit.file.size(), sent + 2);
    QVERIFY(!fit.loaderWarned);
    const DeviceJudgement judged = judgeOnDevice(fit.file);
    QVERIFY(judged.accepted);
    QCOMPARE(judged.positions, kept);
}

void TestChoosing::ticks()
{
    const PointList list = listOf(budgetList(1));
    Choice choice;
    choice.area = AroundPlace{{45, 4}, 0.5}; // the first 45 points
    const Chosen chosen = choose(list, choice);
    QCOMPARE(chosen.ranked.size(), std::size_t(45));
    // One tick for each point of the list, not for each ranked one; Auto leaves the point to the
    // area.
    std::vector<Tick> ticks(list.points.size(), Tick::Auto);
    ticks[0] = Tick::Off;
    ticks[200] = Tick::On; // the long one, 3.3 km away
    const Fit fit = fitToDevice(chosen, PositionsWriter(list, options(200)), ticks);
    QCOMPARE(int(fit.kept.size()), 45);
    QCOMPARE(fit.kept.front(), 1);
    QCOMPARE(fit.kept.back(), 200); // ticked in, and the farthest: written last
    QCOMPARE(fit.leftOutForSpace, 0);
}

void TestChoosing::prefixRefused()
{
    const PointList list = listOf("lat;lon;nom\n45;4;a\n");
    WriteOptions noMarker = options();
    noMarker.prefixLine = "GPS Travomel";
    const Fit fit = fitToDevice(choose(list, {}), PositionsWriter(list, noMarker));
    QCOMPARE(int(fit.problem), int(FitProblem::PrefixRefused));
    QVERIFY(fit.file.isEmpty());
}

QTEST_GUILESS_MAIN(TestChoosing)
#include "tst_choosing.moc"
