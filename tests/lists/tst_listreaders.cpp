/*
 * Feeds the list reader byte strings in its various formats and encodings and checks what comes
 * out. Good input is compared through describe, which flattens a ListRead into text lines, so one
 * expected string list covers format, points, paths and rows left out. Bad input must give a given
 * failure and place, and no points. The remaining cases go through readList, with real files or a
 * scripted source, and through the progress and stop flags that a caller shares with the reader.
 */
#include "lists/ListReader.h"
#include "loading/ByteFile.h"
#include "tests/support/TestFiles.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The switches here have no default, so a compiler that checks enum switches can warn when a value
// is added. The "?" after the switch is for a value outside the enum, and shows up as a mismatch
// in the expected text.
const char *reasonName(LeftOutReason reason)
{
    switch (reason) {
    case LeftOutReason::NoCoordinates: return "no coordinates";
    case LeftOutReason::OutOfRange: return "out of range";
    case LeftOutReason::UnreadableValue: return "unreadable";
    }
    return "?";
}

const char *formatName(ListFormat format)
{
    switch (format) {
    case ListFormat::Csv: return "csv";
    case ListFormat::Gpx: return "gpx";
    case ListFormat::Kml: return "kml";
    case ListFormat::GeoJson: return "geojson";
    case ListFormat::DeviceFile: return "device";
    }
    return "?";
}

const char *encodingName(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8: return "utf-8";
    case TextEncoding::Utf8WithBom: return "utf-8 bom";
    case TextEncoding::Utf16: return "utf-16";
    case TextEncoding::Windows1252: return "windows-1252";
    }
    return "?";
}

// What a person checks of a read list, one line each: how it was read, every point (latitude,
// longitude to 6 decimals, name cell), every path's length, every row left out.
QStringList describe(const ListRead &read)
{
    const PointList &list = read.list;
    QStringList out;
    QString how = QStringLiteral("%1 %2").arg(QLatin1String(formatName(list.format)), QLatin1String(encodingName(list.encoding)));
    // Separator, header and coordinate order are printed for CSV alone, so the other formats'
    // first line is just format and encoding.
    if (list.format == ListFormat::Csv) {
        how += list.separator == QLatin1Char('\t') ? QStringLiteral(" tab") : QStringLiteral(" '%1'").arg(list.separator);
        how += list.hasHeader ? QStringLiteral(" header") : QStringLiteral(" no header");
        // Columns named by a header add nothing here; only an order worked out from the values is
        // spelled out, either proved by the range or guessed.
        how += list.order == CoordinateOrder::Named ? QString()
             : list.order == CoordinateOrder::FromRange ? QStringLiteral(" order from range") : QStringLiteral(" order guessed");
    }
    out << how;
    for (const ListPoint &point : list.points) {
        // The name is filled in last, so a percent sign with a digit inside a name cannot be taken
        // for a place still to be filled.
        out << QStringLiteral("%1 %2 %3")
                   .arg(point.at.lat, 0, 'f', 6)
                   .arg(point.at.lon, 0, 'f', 6)
                   .arg(list.table.cell(point.row, list.roles.name));
    }
    // Paths come after all the points, and rows left out after the paths, wherever they stood in
    // the input; the expected lists must keep to that order.
    for (const GeoLine &path : list.paths)
        out << QStringLiteral("path of %1").arg(path.size());
    for (const LeftOutRow &row : list.leftOut)
        out << QStringLiteral("left out %1: %2").arg(row.line).arg(QLatin1String(reasonName(row.reason)));
    return out;
}

const QByteArray Gpx11 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gpx version=\"1.1\" creator=\"x\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
    "  <metadata><name>Vacances</name></metadata>\n"
    "  <wpt lat=\"45.5246\" lon=\"4.8712\"><name>Radar A7 Vienne</name><extensions><a><b>x</b></a></extensions></wpt>\n"
    "  <wpt lon=\"4.75\"><name>Sans latitude</name></wpt>\n"
    "  <rte><name>Aller</name>\n"
    "    <rtept lat=\"45.7640\" lon=\"4.8357\"><name>Lyon</name></rtept>\n"
    "    <rtept lat=\"44.5581\" lon=\"4.7509\"><name>Montélimar</name></rtept>\n"
    "  </rte>\n"
    "</gpx>\n";

// No encoding is declared, so it is read as UTF-8, and the î of Nîmes comes from a numeric
// character reference. The five track points give two paths, one for each segment, and no list
// points.
const QByteArray Gpx10 = "<?xml version=\"1.0\"?>\n"
    "<gpx version=\"1.0\" xmlns=\"http://www.topografix.com/GPX/1/0\">\n"
    "<wpt lat=\"43.8367\" lon=\"4.3601\"><name>Radar A9 N&#238;mes</name><desc>fixe</desc></wpt>\n"
    "<trk><name>Trace</name><trkseg>\n"
    "<trkpt lat=\"43.0\" lon=\"4.0\"/><trkpt lat=\"43.1\" lon=\"4.1\"/><trkpt lat=\"43.2\" lon=\"4.2\"/>\n"
    "</trkseg><trkseg><trkpt lat=\"44.0\" lon=\"5.0\"/><trkpt lat=\"44.1\" lon=\"5.1\"/></trkseg></trk>\n"
    "</gpx>\n";

// GeoJSON puts longitude first, so [4.8712,45.5246] must come out as 45.5246 4.8712. The first
// feature has no name property, and its expected line therefore ends in a space.
const QByteArray GeoJson = "{\"type\":\"FeatureCollection\",\"features\":[\n"
    "{\"type\":\"Feature\",\"properties\":{\"highway\":\"speed_camera\",\"maxspeed\":\"90\"},\"geometry\":{\"type\":\"Point\",\"coordinates\":[4.8712,45.5246]}},\n"
    "{\"type\":\"Feature\",\"properties\":{\"name\":\"Sans géométrie\"},\"geometry\":null},\n"
    "{\"type\":\"Feature\",\"properties\":{\"name\":\"Paire\"},\"geometry\":{\"type\":\"MultiPoint\",\"coordinates\":[[5.0,44.0],[5.5,44.5]]}},\n"
    "{\"type\":\"Feature\",\"properties\":{\"name\":\"Route\"},\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[4.0,45.0],[4.1,45.1],[4.2,45.2]]}},\n"
    "{\"type\":\"Feature\",\"properties\":{\"name\":\"Trop au nord\"},\"geometry\":{\"type\":\"Point\",\"coordinates\":[4.0,91.0]}}\n"
    "]}";

// KML writes longitude, latitude and altitude with commas and parts the positions by white space,
// here once by a line break inside the element. The altitude is dropped.
const QByteArray Kml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><Folder>\n"
    "<Placemark><name>Radar A7 Vienne</name><ExtendedData><Data name=\"vitesse\"><value>110</value></Data></ExtendedData>\n"
    "  <Point><coordinates>4.8712,45.5246,0</coordinates></Point></Placemark>\n"
    "<Placemark><name>Trajet</name><LineString><coordinates>4.8,45.7,0 4.85,45.6,0\n"
    "  4.9,45.5,0</coordinates></LineString></Placemark>\n"
    "<Placemark><name>Zone</name><Polygon><outerBoundaryIs/></Polygon></Placemark>\n"
    "</Folder></Document></kml>\n";
}

class TestListReaders : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase before the other slots, so a temporary directory that could not
    // be made stops the run at once.
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void formats_data();
    void formats();
    void hostile_data();
    void hostile();
    void fileAccess();
    void progressAndStop();

private:
    // Removed with its contents when the test object is destroyed.
    QTemporaryDir m_dir;
};

void TestListReaders::formats_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("csv ',' utf-8, header in English")
        << QByteArray("latitude,longitude,name\n45.5246,4.8712,Vienne\n44.5581,4.7509,Montélimar\n")
        << QStringList{"csv utf-8 ',' header", "45.524600 4.871200 Vienne", "44.558100 4.750900 Montélimar"};
    // The byte E9 followed by a plain letter or semicolon is not valid UTF-8, which rules that
    // encoding out. The semicolon as separator leaves the comma free to be the decimal sign.
    QTest::newRow("csv ';' windows-1252, decimal commas, French header with accents")
        << QByteArray("Identifiant;Libell\xe9;LATITUDE;Longitude\r\n1;Mont\xe9limar;44,5581;4,7509\r\n2;N\xeemes;43,8367;4,3601\r\n")
        << QStringList{"csv windows-1252 ';' header", "44.558100 4.750900 Montélimar", "43.836700 4.360100 Nîmes"};
    QTest::newRow("csv tab utf-8 with a BOM, lat/lng")
        << QByteArray("\xEF\xBB\xBFlat\tlng\tnom\n45.5246\t4.8712\tVienne\n")
        << QStringList{"csv utf-8 bom tab header", "45.524600 4.871200 Vienne"};
    // The text is 13 UTF-16 units, 26 bytes. The length is passed because every second byte of it
    // is zero and would end a C string. FF FE announces little-endian, which the literal's units
    // are on a little-endian machine.
    QTest::newRow("csv utf-16 with a BOM")
        << QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char *>(u"y;x\n45,5;4,8\n"), 2 * 13)
        << QStringList{"csv utf-16 ';' header", "45.500000 4.800000 "};
    // The line end inside the quotes belongs to the name, so five lines of text after the header's
    // own give only three records.
    QTest::newRow("csv quotes: separators, line ends and doubled quotes inside")
        << QByteArray("lat,lon,name\n45.1,4.2,\"Radar \"\"A7\"\", Vienne\"\n45.2,4.3,\"deux\nlignes\"\n46,5,x\n")
        << QStringList{"csv utf-8 ',' header", "45.100000 4.200000 Radar \"A7\", Vienne", "45.200000 4.300000 deux\nlignes",
                       "46.000000 5.000000 x"};
    // The second column holds 45.5 and 47.2 against 4.9 and 1.6 in size in the first, so it is
    // taken for the latitude. This is a guess, and is reported as one.
    QTest::newRow("csv headerless lon,lat,\"name\" (decided by the larger values)")
        << QByteArray("4.8712,45.5246,\"Radar A7\"\n-1.5536,47.2184,\"Nantes\"\n")
        << QStringList{"csv utf-8 ',' no header order guessed", "45.524600 4.871200 Radar A7", "47.218400 -1.553600 Nantes"};
    QTest::newRow("csv headerless lat,lon,name")
        << QByteArray("45.5246,4.8712,Vienne\n47.2184,-1.5536,Nantes\n")
        << QStringList{"csv utf-8 ',' no header order guessed", "45.524600 4.871200 Vienne", "47.218400 -1.553600 Nantes"};
    // -120.5 cannot be a latitude, so the order is certain here and is not reported as guessed.
    QTest::newRow("csv headerless, a longitude beyond 90")
        << QByteArray("37.2,-120.5,Fresno\n36.1,-115.1,Vegas\n")
        << QStringList{"csv utf-8 ',' no header order from range", "37.200000 -120.500000 Fresno",
                       "36.100000 -115.100000 Vegas"};
    // 45°31'28.6" is 45 + 31/60 + 28.6/3600 = 45.524611. O, for ouest, makes 1 33 13 negative, and
    // a leading minus covers the minutes too: -45°30' is -45.5, not -44.5.
    QTest::newRow("csv degrees, minutes, seconds; west as O")
        << QByteArray("lat;lon;nom\n45°31'28.6\"N;4°52'16.3\"E;Vienne\n47 13 6 N;1 33 13 O;Nantes\n-45°30';4°52.5';Sud\n")
        << QStringList{"csv utf-8 ';' header", "45.524611 4.871194 Vienne", "47.218333 -1.553611 Nantes",
                       "-45.500000 4.875000 Sud"};
    QTest::newRow("csv rows left out, with their lines")
        << QByteArray("lat;lon;nom\n45,1;4,2;bon\n;4,2;sans latitude\n\nabc;4,2;illisible\n95,0;4,2;trop au nord\n"
                      "45,1;181;trop à l'est\n45°N;4°N;deux nord\n\"45,3\";\"4,4\";guillemets\n")
        << QStringList{"csv utf-8 ';' header", "45.100000 4.200000 bon", "45.300000 4.400000 guillemets",
                       "left out 3: no coordinates", "left out 5: unreadable", "left out 6: out of range",
                       "left out 7: out of range", "left out 8: unreadable"};

    // Route points are kept twice: as points with their names, and together as a path of 2.
    QTest::newRow("gpx 1.1: waypoints, route points and the route") << Gpx11
        << QStringList{"gpx utf-8", "45.524600 4.871200 Radar A7 Vienne", "45.764000 4.835700 Lyon",
                       "44.558100 4.750900 Montélimar", "path of 2", "left out 5: no coordinates"};
    // The byte 80 is the euro sign in windows-1252 but a control character in Latin-1, so this
    // tells the two apart.
    QTest::newRow("gpx in windows-1252, as its declaration says")
        << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1252\"?><gpx><wpt lat=\"44.5581\" lon=\"4.7509\">"
                      "<name>Mont\xe9limar \x80</name></wpt></gpx>")
        << QStringList{"gpx windows-1252", "44.558100 4.750900 Montélimar €"};
    QTest::newRow("gpx 1.0: a waypoint and a track of two segments, as paths only") << Gpx10
        << QStringList{"gpx utf-8", "43.836700 4.360100 Radar A9 Nîmes", "path of 3", "path of 2"};
    QTest::newRow("geojson: points, a multipoint, a line; null geometry and out of range counted") << GeoJson
        << QStringList{"geojson utf-8", "45.524600 4.871200 ", "44.000000 5.000000 Paire", "44.500000 5.500000 Paire",
                       "path of 3", "left out 2: no coordinates", "left out 5: out of range"};
    QTest::newRow("kml: a placemark point, a line, a polygon counted") << Kml
        << QStringList{"kml utf-8", "45.524600 4.871200 Radar A7 Vienne", "path of 3", "left out 7: no coordinates"};
    // In the device's records the quoted name comes first, then latitude and longitude, parted by
    // tabs. The second record's extra field must not disturb them.
    QTest::newRow("the device's own file")
        << QByteArray("Informations GPS Travomel\r\n'Radar A7 Vienne'\t45.5246\t4.8712\r\n'Radar N7 Mont\xe9limar'\t44.5581\t4.7509\t'50'\r\n")
        << QStringList{"device windows-1252", "45.524600 4.871200 Radar A7 Vienne", "44.558100 4.750900 Radar N7 Montélimar"};
    QTest::newRow("the device's file from a Linux editor, UTF-8 with a BOM")
        << QByteArray("\xEF\xBB\xBFInformations GPS\n'Mont\xc3\xa9limar'\t44.5581\t4.7509\n")
        << QStringList{"device utf-8 bom", "44.558100 4.750900 Montélimar"};
    // The last record has no line end and must still be read.
    QTest::newRow("the device's file from an old Mac: CR alone")
        << QByteArray("Informations GPS\r'N\xeemes'\t43.8367\t4.3601\r'Vienne'\t45.5246\t4.8712")
        << QStringList{"device windows-1252", "43.836700 4.360100 Nîmes", "45.524600 4.871200 Vienne"};
    // The records alone are enough to recognise the format. The literal is split after \xe9
    // because the e that follows is a hex digit and would be read as part of the escape.
    QTest::newRow("the device's records without their first line")
        << QByteArray("'Radar A7 Vienne'\t45.5246\t4.8712\r\n'Sans coordonn\xe9" "es'\t\t\r\n")
        << QStringList{"device windows-1252", "45.524600 4.871200 Radar A7 Vienne", "left out 2: no coordinates"};
}

void TestListReaders::formats()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    const ListRead read = readListBytes(bytes);
    // The failure is checked first, because QCOMPARE returns when it fails and so names the reason
    // instead of showing a long difference in text.
    QCOMPARE(int(read.failure), int(ReadFailure::None));
    QCOMPARE(describe(read), expected);
}

void TestListReaders::hostile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("failure");
    QTest::addColumn<qint64>("where");

    // A thousand million "lol"s once expanded: refused at the DTD, before any expansion.
    QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE gpx [\n<!ENTITY lol \"lol\">\n";
    // Each entity names the one below it ten times, and lol1 names the plain lol: lol1 is 10 of
    // them, lol2 is 100, lol9 is 10^9.
    for (int i = 1; i <= 9; ++i) {
        laughs += QByteArray("<!ENTITY lol") + QByteArray::number(i) + " \"";
        for (int j = 0; j < 10; ++j)
            laughs += QByteArray("&lol") + (i > 1 ? QByteArray::number(i - 1) : QByteArray()) + ";";
        laughs += "\">\n";
    }
    laughs += "]>\n<gpx><wpt lat=\"1\" lon=\"2\"><name>&lol9;</name></wpt></gpx>\n";
    QTest::newRow("xml entities declared (billion laughs)") << laughs << int(ReadFailure::DeclaresEntities) << qint64(0);
    QTest::newRow("xml parameter entities")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE kml [<!ENTITY % a \"<!ENTITY b 'x'>\"> %a;]><kml/>")
        << int(ReadFailure::DeclaresEntities) << qint64(0);
    // Without any declaration this is an ordinary XML error, reported with its line, not a refusal
    // of declared entities.
    QTest::newRow("xml entity never declared")
        << QByteArray("<gpx><wpt lat=\"1\" lon=\"2\"><name>&nope;</name></wpt></gpx>") << int(ReadFailure::MalformedXml)
        << qint64(1);
    QTest::newRow("gpx cut short") << Gpx11.left(Gpx11.indexOf("<rte>")) << int(ReadFailure::MalformedXml) << qint64(6);
    QTest::newRow("xml of another kind") << QByteArray("<?xml version=\"1.0\"?><html><body/></html>")
                                         << int(ReadFailure::NotAList) << qint64(0);
    // The brackets are never closed either, yet the depth must be what is reported: the limit has
    // to act before the end of the text is reached.
    QTest::newRow("json nested a hundred thousand deep") << QByteArray(100000, '[') << int(ReadFailure::NestedTooDeep)
                                                          << qint64(0);
    QTest::newRow("json that is not geojson") << QByteArray("{\"a\": [1, 2, 3]}") << int(ReadFailure::NotAList)
                                              << qint64(0);
    // For JSON the place is a position in the text, not a line: 120 bytes are kept, and the error
    // is at the one after them.
    QTest::newRow("json cut short") << GeoJson.left(120) << int(ReadFailure::MalformedJson) << qint64(121);
    QByteArray junk = "\x89PNG\r\n\x1a\n";
    // 7919 is odd, so every run of 256 steps goes through all 256 byte values, zeros included, and
    // the junk is the same on each run.
    for (int i = 0; i < 4000; ++i)
        junk += char((i * 7919) % 256);
    QTest::newRow("binary junk") << junk << int(ReadFailure::NotAList) << qint64(0);
    // The commas could pass for separators, but no column holds coordinates.
    QTest::newRow("prose") << QByteArray("Bonjour,\nvoici la liste promise, à bientôt.\nPaul\n")
                           << int(ReadFailure::NotAList) << qint64(0);
    QTest::newRow("csv without coordinates") << QByteArray("nom;ville\nA;Lyon\nB;Vienne\n")
                                             << int(ReadFailure::NotAList) << qint64(0);
    QTest::newRow("empty") << QByteArray() << int(ReadFailure::NotAList) << qint64(0);
}

void TestListReaders::hostile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, failure);
    QFETCH(qint64, where);
    const ListRead read = readListBytes(bytes);
    QCOMPARE(int(read.failure), failure);
    QCOMPARE(read.where, where);
    // A failure must not leave half a list behind: the GPX cut short has a complete waypoint
    // before the error.
    QVERIFY(read.list.points.empty());
}

void TestListReaders::fileAccess()
{
    // Over the limit: refused by its size, before a byte is read (the holes would read as zeros).
    const QString big = hostile::sparse(m_dir.path(), QStringLiteral("big.csv"), "lat;lon\n", MaxListBytes + 1);
    QVERIFY(!big.isEmpty());
    QCOMPARE(int(readList(big).failure), int(ReadFailure::TooLarge));
    // The limit itself is allowed: a file of exactly MaxListBytes gets past the size check and is
    // refused for its content instead.
    const QString limit = hostile::sparse(m_dir.path(), QStringLiteral("limit.csv"), "lat;lon\n", MaxListBytes);
    QCOMPARE(int(readList(limit).failure), int(ReadFailure::NotAList)); // read whole: NULs are no text

    // Not a regular file: the loaders' own error.
    const QString fifo = hostile::fifo(m_dir.path(), QStringLiteral("tube.csv"));
    // An ordinary blocking open of a pipe waits for a writer, so the reader has to turn it down by
    // its kind. The case is passed over if no pipe was made.
    if (!fifo.isEmpty()) {
        const ListRead read = readList(fifo);
        QCOMPARE(int(read.failure), int(ReadFailure::CannotRead));
        QCOMPARE(read.ioError, QStringLiteral("I/O error 103."));
    }

    // A read that fails half way.
    const FileAccess failing{[](const QString &) {
        return std::make_unique<ScriptedSource>(QByteArray(5000, 'a'), 100, 5);
    }, nullptr};
    const ListRead read = readList(QStringLiteral("disque.csv"), failing);
    QCOMPARE(int(read.failure), int(ReadFailure::CannotRead));
    QCOMPARE(read.ioError, QStringLiteral("I/O error 5."));

    const QString good = writeFile(m_dir.path(), QStringLiteral("bon.csv"), "lat;lon\n45,5;4,8\n");
    QCOMPARE(readList(good).list.points.size(), std::size_t(1));
}

void TestListReaders::progressAndStop()
{
    QByteArray csv = "lat;lon;nom\n";
    // The digits follow the decimal comma, so every latitude stays between 45 and 46. Rows such as
    // 45,1 and 45,10 are the same place and both count.
    for (int i = 0; i < 20000; ++i)
        csv += "45," + QByteArray::number(i) + ";4,8;Radar\n";
    std::atomic<int> progress{0};
    const ListRead read = readListBytes(csv, nullptr, &progress);
    QCOMPARE(read.list.points.size(), std::size_t(20000));
    // Progress ends at 1000 however many rows there are, here 20000.
    QCOMPARE(progress.load(), 1000);

    // Set before the call, so the reader must notice it by itself. Stopping is an exception, not a
    // ReadFailure, and a caller that passes a flag has to catch it.
    const std::atomic<bool> stop{true};
    QVERIFY_THROWS_EXCEPTION(ByteFile::Stopped, readListBytes(csv, &stop));
}

QTEST_GUILESS_MAIN(TestListReaders)
#include "tst_listreaders.moc"
