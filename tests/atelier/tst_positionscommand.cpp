/*
 * Runs the positions command in-process on small lists written to a temporary folder, and compares
 * its exit code, its text and the file it leaves. The exit-code rows share one fixture set and one
 * output name, while the two conversion tests write under names of their own. Those two also hand
 * their result to loadPositions, which holds the command's writer and the loader to the same
 * format. The last test stops at the parser in front of the command and runs nothing.
 */
#include "atelier/AtelierCommandLine.h"
#include "atelier/PositionsCommand.h"
#include "loading/MemorySource.h"
#include "positions/PositionsLoader.h"
#include "tests/support/Effects.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Windows-1252 bytes, decimal commas and CRLF, with three usable points: Nîmes has empty
// coordinates and must be dropped. A hex escape swallows any hex digit after it, so a letter from
// a to f cannot directly follow one here.
const QByteArray List = "Route;Emplacement;D\xe9partement;Vitesse;Latitude;Longitude\r\n"
                        "A7;Vienne;38;110;45,5246;4,8712\r\n"
                        "A7;Mont\xe9limar;26;130;44,5581;4,7509\r\n"
                        "N7;Lyon Perrache;69;50;45,7500;4,8500\r\n"
                        "A9;N\xeemes;30;110;;\r\n";
// A nearly north-south line from Lyon to Montélimar. Vienne, the farthest of the three points,
// lies a little under 4 km from it, so an --ecart of 5 keeps them all.
const QByteArray Route = "<gpx><rte><rtept lat=\"45.76\" lon=\"4.84\"/><rtept lat=\"44.55\" lon=\"4.75\"/></rte></gpx>";
// Also serves as the --prefixe file, where its first line is the part that reappears in the
// output.
const QByteArray Device = "Informations GPS Mon Montage\r\n'Radar'\t45.0000\t4.0000\t'90'\r\n";
}

// QTest runs the private slots in the order they are declared, initTestCase before the tests;
// exitCodes_data is not a test but supplies the rows of exitCodes.
class TestPositionsCommand : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void exitCodes_data();
    void exitCodes();
    void writtenFile();
    void deviceFileConverted();
    void atelierLine();

private:
    QByteArrayList arguments(const QString &line) const;
    // Removed with its contents when the test object is destroyed.
    QTemporaryDir m_dir;
};

void TestPositionsCommand::initTestCase()
{
    QVERIFY(m_dir.isValid());
    writeFile(m_dir.path(), QStringLiteral("radars.csv"), List);
    writeFile(m_dir.path(), QStringLiteral("trajet.gpx"), Route);
    writeFile(m_dir.path(), QStringLiteral("montage.txt"), Device);
    writeFile(m_dir.path(), QStringLiteral("lettre.txt"), "Bonjour,\nà bientôt.\n");
    // Has coordinate columns but no usable row, one being empty and one not numeric. It is
    // therefore recognised as a list and fails later than lettre.txt, with another message.
    writeFile(m_dir.path(), QStringLiteral("vide.csv"), "lat;lon\n;\nabc;def\n");
}

// Words split on spaces; "@" stands for the test's folder.
QByteArrayList TestPositionsCommand::arguments(const QString &line) const
{
    QByteArrayList out;
    // The split comes before the replacement, so a temporary folder with a space in its path still
    // makes one argument. For the same reason a row cannot hold an argument containing a space.
    for (const QString &word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        out << QString(word).replace(QLatin1Char('@'), m_dir.path()).toUtf8();
    return out;
}

void TestPositionsCommand::exitCodes_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("said"); // a line of stdout (0) or stderr (1, 2), written out

    // Lyon Perrache is about 2 km from the centre and Vienne about 27, both inside the 30 km;
    // Montélimar, some 134 km away, is left out.
    QTest::newRow("around a place") << "@/radars.csv --autour 45.7640,4.8357 --rayon 30 -o @/out.txt" << 0
                                    << "Autour de 45.7640, 4.8357, dans un rayon de 30 km : 2 points";
    QTest::newRow("along a route") << "@/radars.csv --trajet @/trajet.gpx --ecart 5 -o @/out.txt" << 0
                                   << "3 positions — 111 / 8 192 octets";
    // Two points only come out if 026 matches the list's 26 (Montélimar) and if the column is
    // found despite its lower-case initial.
    QTest::newRow("by a column's values") << "@/radars.csv --garder département=026,69 -o @/out.txt" << 0
                                          << "Où Département vaut 026, 69 : 2 points";
    // The one success that writes nothing. Its line has no -o, which the existence check at the
    // end of exitCodes relies on.
    QTest::newRow("help") << "--help" << 0 << "Usage : travomel-atelier positions LISTE [CHOIX] [OPTIONS] -o FICHIER";

    // From here on status 1: the command line is well formed, but a file or the choice made in it
    // yields nothing to write.
    QTest::newRow("not a list") << "@/lettre.txt -o @/out.txt" << 1
                                << "« @/lettre.txt » n'est pas une liste de points : ni un CSV avec des colonnes de "
                                   "coordonnées, ni un GPX, un KML, un GeoJSON ou un fichier de positions du montage. Un "
                                   "fichier TomTom (OV2) ou Garmin se convertit d'abord avec gpsbabel.";
    QTest::newRow("missing source") << "@/absent.csv -o @/out.txt" << 1
                                    << "Impossible de lire « @/absent.csv » (I/O error 103.) : choisissez un fichier "
                                       "ordinaire, lisible par votre compte.";
    QTest::newRow("no readable point") << "@/vide.csv -o @/out.txt" << 1
                                       << "Aucun point lisible dans « @/vide.csv » : rien n'est écrit.";
    // 0,0 is a valid centre, merely far from the three points, so this is an empty choice and not
    // a usage error.
    QTest::newRow("nothing chosen") << "@/radars.csv --autour 0,0 --rayon 10 -o @/out.txt" << 1
                                    << "Aucun point ne correspond au choix : rien n'est écrit.";
    QTest::newRow("a prefix file that is not the device's") << "@/radars.csv --prefixe @/radars.csv -o @/out.txt" << 1
        << "« @/radars.csv » n'est pas un fichier de positions du montage : sa première ligne ne peut pas servir.";

    // Ends the messages of status 2, the misuse of the command line, which also begin with the
    // command's name.
    const QString see = QStringLiteral(" (voir travomel-atelier positions --help)");
    QTest::newRow("no output") << "@/radars.csv" << 2
                               << "travomel-atelier positions : il manque le fichier à écrire (-o FICHIER)" + see;
    QTest::newRow("no source") << "-o @/out.txt" << 2 << "travomel-atelier positions : il manque la liste à lire" + see;
    QTest::newRow("two sources") << "@/radars.csv @/trajet.gpx -o @/out.txt" << 2
                                 << "travomel-atelier positions : une seule liste à la fois" + see;
    QTest::newRow("unknown option") << "@/radars.csv --vite -o @/out.txt" << 2
                                    << "travomel-atelier positions : option inconnue « --vite »" + see;
    QTest::newRow("around without radius") << "@/radars.csv --autour 45,4 -o @/out.txt" << 2
                                           << "travomel-atelier positions : --autour et --rayon vont ensemble" + see;
    QTest::newRow("around and a route") << "@/radars.csv --autour 45,4 --rayon 5 --trajet @/trajet.gpx --ecart 1 -o @/out.txt"
                                        << 2 << "travomel-atelier positions : --autour et --trajet ne vont pas ensemble" + see;
    // Latitude stops at 90 degrees, so 95 is refused although it reads as a number.
    QTest::newRow("a centre out of range") << "@/radars.csv --autour 95,4 --rayon 5 -o @/out.txt" << 2
        << "travomel-atelier positions : --autour attend LAT,LON en degrés décimaux, ainsi 45.7640,4.8357" + see;
    QTest::newRow("three decimals") << "@/radars.csv --decimales 3 -o @/out.txt" << 2
                                    << "travomel-atelier positions : --decimales attend 4 ou 5" + see;
    // The columns quoted come from the list's own header, so the list has to be read before this
    // can be answered; it still counts as misuse, not as a bad file.
    QTest::newRow("an unknown column to keep") << "@/radars.csv --garder ville=Lyon -o @/out.txt" << 2
        << "travomel-atelier positions : colonne inconnue « ville » (colonnes : Route, Emplacement, Département, Vitesse, "
           "Latitude, Longitude)" + see;
    QTest::newRow("an unknown column in the name") << "@/radars.csv --nom {ville} -o @/out.txt" << 2
        << "travomel-atelier positions : colonne inconnue « ville » (colonnes : Route, Emplacement, Département, Vitesse, "
           "Latitude, Longitude)" + see;
    QTest::newRow("an option without its value") << "@/radars.csv -o" << 2
                                                 << "travomel-atelier positions : -o demande une valeur" + see;
}

void TestPositionsCommand::exitCodes()
{
    QFETCH(QString, line);
    QFETCH(int, code);
    QFETCH(QString, said);
    const QString out = m_dir.filePath(QStringLiteral("out.txt"));
    // The rows share out.txt: a file left by an earlier success would make the next failing row
    // look as if it had written one.
    QFile::remove(out);
    const CommandOutcome outcome = runPositionsCommand(arguments(line));
    QCOMPARE(outcome.exitCode, code);
    const QString text = code == 0 ? outcome.out : outcome.err;
    // Names are shown as the system writes them.
    const QString folder = QDir::toNativeSeparators(m_dir.path() + QLatin1Char('/'));
    // The text is split first, so said must equal one whole line and not just a part of it. Other
    // lines may surround it unchecked.
    QVERIFY2(text.split(QLatin1Char('\n')).contains(QString(said).replace(QStringLiteral("@/"), folder)), qPrintable(text));
    // Written only on success.
    QCOMPARE(QFile::exists(out), code == 0 && line.contains(QLatin1String("-o")));
}

void TestPositionsCommand::writtenFile()
{
    const QString out = m_dir.filePath(QStringLiteral("lyon.txt"));
    // The 100 km radius keeps Lyon and Vienne. Twelve characters cut "N7_Lyon Perrache" to
    // "N7_Lyon Perr" and leave "A7_Vienne" whole. {emplacement} must find the column Emplacement.
    const CommandOutcome outcome = runPositionsCommand(
        arguments(QStringLiteral("@/radars.csv --autour 45.7640,4.8357 --rayon 100 --nom {Route}_{emplacement} --nom-max 12 "
                                 "--champs vitesse --prefixe @/montage.txt --decimales 5 -o @/lyon.txt")));
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(outcome.out.split(QLatin1Char('\n')),
             (QStringList{"Liste : " + QDir::toNativeSeparators(m_dir.filePath(QStringLiteral("radars.csv")))
                              + " — CSV (séparateur « ; », avec en-tête), Windows-1252, 3 points",
                          "1 ligne écartée", "  ligne 5 : pas de coordonnées",
                          "Autour de 45.7640, 4.8357, dans un rayon de 100 km : 2 points",
                          "2 positions — 98 / 8 192 octets", "Écrit : " + QDir::toNativeSeparators(out), ""}));
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Lyon comes first although the list has Vienne before it. Coordinates are padded to five
    // decimals, 45,5246 becoming 45.52460, and the speed taken from the CSV carries no quotes.
    QCOMPARE(bytes, QByteArray("Informations GPS Mon Montage\r\n"
                               "'N7_Lyon Perr'\t45.75000\t4.85000\t50\r\n"
                               "'A7_Vienne'\t45.52460\t4.87120\t110\r\n"));
    const PositionsLoad load = loadPositions(out);
    QVERIFY(load.accepted);
    QCOMPARE(describe(load.effects).last(), QStringLiteral("memo: Fichier valide 2 positions."));
    QVERIFY(load.warnings.empty());
    // The loader's byte count, equal to the 98 the command announced. It is not the file's size,
    // which is 30 + 36 + 34 = 100 bytes.
    QCOMPARE(int(load.bytes.size()), 98);
}

// A device file saved by a Linux editor (LF, UTF-8) comes out as the device takes it, its own first
// line kept, its names whole when the length allows, its text fields still texts.
void TestPositionsCommand::deviceFileConverted()
{
    // This file has no column names, so --champs picks the speed by position, the fourth field
    // counting from one. The name has 26 characters, under the limit of 40.
    writeFile(m_dir.path(), QStringLiteral("linux.txt"),
              "Informations GPS Mon Montage\n'Radar N7 Mont\xc3\xa9limar centre'\t44.5581\t4.7509\t'50'\n");
    const CommandOutcome outcome = runPositionsCommand(arguments(QStringLiteral("@/linux.txt --nom-max 40 --champs 4 -o @/windows.txt")));
    QCOMPARE(outcome.exitCode, 0);
    QFile file(m_dir.filePath(QStringLiteral("windows.txt")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The two UTF-8 bytes of é have become the single byte E9, and '50' has kept its quotes.
    QCOMPARE(file.readAll(), QByteArray("Informations GPS Mon Montage\r\n'Radar N7 Mont\xe9limar centre'\t44.5581\t4.7509\t'50'\r\n"));
    const PositionsLoad load = loadPositions(m_dir.filePath(QStringLiteral("windows.txt")));
    QVERIFY(load.accepted);
    QVERIFY(load.warnings.empty());
}

void TestPositionsCommand::atelierLine()
{
    // The command's name is consumed by the parser; only the words after it are passed on.
    const AtelierCommandLine positions = parseAtelierCommandLine({"positions", "a.csv", "-o", "b.txt"});
    QVERIFY(positions.command);
    QCOMPARE(QByteArray(positions.command->name), QByteArray("positions"));
    QCOMPARE(positions.arguments, (QByteArrayList{"a.csv", "-o", "b.txt"}));

    const AtelierCommandLine help = parseAtelierCommandLine({"--help"});
    QVERIFY(help.exit);
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.contains(QStringLiteral("\n  positions      prépare un fichier de positions")));

    const AtelierCommandLine version = parseAtelierCommandLine({"-v"});
    QCOMPARE(version.out, QStringLiteral("travomel-atelier 1.0.0\n"));

    const AtelierCommandLine unknown = parseAtelierCommandLine({"--son"});
    QCOMPARE(unknown.exitCode, 2);
    QCOMPARE(unknown.err, QStringLiteral("travomel-atelier : option inconnue « --son » (voir travomel-atelier --help)\n"));

    // After "--" a leading dash no longer marks an option: the word is a file name, with neither a
    // command to run nor a reason to exit.
    const AtelierCommandLine file = parseAtelierCommandLine({"--", "-radars.csv"});
    QVERIFY(!file.exit && !file.command);
    QCOMPARE(file.file.shown(), QStringLiteral("-radars.csv"));
}

// No GUI application is created, so the test runs without a display. The moc output is included
// below because the Q_OBJECT class is declared in a .cpp.
QTEST_GUILESS_MAIN(TestPositionsCommand)
#include "tst_positionscommand.moc"
