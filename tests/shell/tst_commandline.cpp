/*
 * Checks the command line at two levels, each driven by a table. One test hands raw argument bytes
 * straight to parseCommandLine() and compares the whole verdict: whether to end, with which code,
 * what to print on either stream, and which file to open. The other runs the built program in a
 * process of its own and compares its exit code and both streams. The two tables share one help
 * text, so the parser and the running program are held to the same wording.
 */
#include "shell/CommandLine.h"
#include "tests/support/Platform.h"

#include <QProcess>
#include <QTest>

namespace {
// Compared in full by both tables: one changed space or line end here fails the help rows of
// parse() and of program() alike.
const QString Help = QString::fromUtf8(
    "Usage : travomel [OPTION] [FICHIER]\n"
    "Charge une liste de positions (.txt) ou un son WAVE (.wav) dans l'avertisseur GPS Travomel par le port série.\n"
    "\n"
    "  -h, --help       affiche cette aide et quitte\n"
    "  -v, --version    affiche la version et quitte\n"
    "\n"
    "FICHIER, un fichier de positions (.txt) ou un son (.wav), est chargé à l'ouverture de la fenêtre\n"
    "comme s'il avait été choisi dans la boîte de dialogue.\n");
}

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test ties a table to its test by the _data suffix: parse_data() fills the rows, then
    // parse() runs once for each.
    void parse_data();
    void parse();
    void program_data();
    void program();
};

void TestCommandLine::parse_data()
{
    QTest::addColumn<QByteArrayList>("arguments"); // as the system gives them
    // Where exit is false the code column must still be 0, because parse() compares it in each
    // row.
    QTest::addColumn<bool>("exit");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::addColumn<QString>("file"); // as shown; opened by the argument's own bytes

    // QString compares null and empty as equal, so this matches a field left unset as well as one
    // set to "".
    const QString none;
    QTest::newRow("nothing") << QByteArrayList{} << false << 0 << none << none << none;
    QTest::newRow("-h") << QByteArrayList{"-h"} << true << 0 << Help << none << none;
    // Help wins over a file given before it: the file column is empty, so a.txt must not survive
    // into the result.
    QTest::newRow("--help after a file") << QByteArrayList{"a.txt", "--help"} << true << 0 << Help << none << none;
    QTest::newRow("-v") << QByteArrayList{"-v"} << true << 0 << "travomel 1.0.0\n" << none << none;
    QTest::newRow("--version") << QByteArrayList{"--version"} << true << 0 << "travomel 1.0.0\n" << none << none;
    QTest::newRow("unknown option") << QByteArrayList{"--port=COM2"} << true << 2 << none
                                    << QString::fromUtf8("travomel : option inconnue « --port=COM2 » (voir travomel --help)\n")
                                    << none;
    // Qt would take -style for itself. Here it is refused like any unknown option, and the message
    // names it alone, not the value after it.
    QTest::newRow("a toolkit option is no exception") << QByteArrayList{"-style", "fusion"} << true << 2 << none
                                    << QString::fromUtf8("travomel : option inconnue « -style » (voir travomel --help)\n")
                                    << none;
    QTest::newRow("two files") << QByteArrayList{"a.txt", "b.wav"} << true << 2 << none
                               << QString::fromUtf8("travomel : un seul fichier à la fois\n") << none;
    QTest::newRow("positions") << QByteArrayList{"/home/p/POSITIONS.TXT"} << false << 0 << none << none
                               << "/home/p/POSITIONS.TXT";
    QTest::newRow("sound") << QByteArrayList{"son.Wav"} << false << 0 << none << none << "son.Wav";
    // A wrong extension is a warning, not an end: exit stays false and the code 0, with text on
    // the error stream and no file to open.
    QTest::newRow("another extension") << QByteArrayList{"son.mp3"} << false << 0 << none
                                       << QString::fromUtf8("travomel : « son.mp3 » n'est ni un son (.wav) ni un "
                                                            "fichier de positions (.txt) : ignoré\n")
                                       << none;
    // After "--" a leading dash belongs to the name, so -x.txt is a positions file and not an
    // unknown option.
    QTest::newRow("-- ends the options") << QByteArrayList{"--", "-x.txt"} << false << 0 << none << none << "-x.txt";
    QTest::newRow("-- alone") << QByteArrayList{"--"} << false << 0 << none << none << none;
    QTest::newRow("an option's name after --") << QByteArrayList{"--", "--help"} << false << 0 << none
                                            << QString::fromUtf8("travomel : « --help » n'est ni un son (.wav) ni un "
                                                                 "fichier de positions (.txt) : ignoré\n")
                                            << none;
    // From an old disk: the file's name in Latin-1, its folder's in UTF-8.
    QTest::newRow("a name that is not UTF-8") << QByteArrayList{"/home/Jos\xc3\xa9/Mont\xe9limar.txt"} << false << 0
                                              << none << none << QString::fromUtf8("/home/José/Montélimar.txt");
    // These bytes are valid UTF-8 and come back unchanged from a decode and encode, so the row is
    // not skipped on Windows, unlike the one before it.
    QTest::newRow("a name in any characters") << QByteArrayList{"C:/Users/Zo\xc3\xab/M\xc3\xa9t\xc3\xa9o \xe6\x97\xa5\xe6\x9c\xac.wav"}
                                              << false << 0 << none << none
                                              << QString::fromUtf8("C:/Users/Zoë/Météo 日本.wav");
    // A message names what it was given on one line, whatever the name holds.
    QTest::newRow("line ends in another extension") << QByteArrayList{"notes\nSon wave = 99% memoire.\n.doc"} << false << 0
                                                     << none
                                                     << QString::fromUtf8("travomel : « notes?Son wave = 99% memoire.?.doc » "
                                                                          "n'est ni un son (.wav) ni un fichier de positions "
                                                                          "(.txt) : ignoré\n")
                                                     << none;
    // Only the escape byte becomes "?", the printable "[2J" after it stays. Printed raw, the
    // sequence would clear the user's terminal.
    QTest::newRow("an escape in an option") << QByteArrayList{"--x\x1b[2J"} << true << 2 << none
                                            << QString::fromUtf8("travomel : option inconnue « --x?[2J » (voir travomel --help)\n")
                                            << none;
    // The "?" replacement belongs to messages. For an accepted file, shown() keeps the line end as
    // it is.
    QTest::newRow("line ends in a sound's name") << QByteArrayList{"a\nb.wav"} << false << 0 << none << none << "a\nb.wav";
    QTest::newRow("no extension") << QByteArrayList{"wav"} << false << 0 << none
                                  << QString::fromUtf8("travomel : « wav » n'est ni un son (.wav) ni un "
                                                       "fichier de positions (.txt) : ignoré\n")
                                  << none;
}

void TestCommandLine::parse()
{
    QFETCH(QByteArrayList, arguments);
    QFETCH(bool, exit);
    QFETCH(int, code);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(QString, file);

    // The empty test comes first because last() needs an element. A name in other bytes shows
    // itself by not surviving the round trip: a lone E9 decodes to U+FFFD, which encodes as EF BF
    // BD.
    if (!arguments.isEmpty() && QString::fromUtf8(arguments.last()).toUtf8() != arguments.last() && onWindows())
        QSKIP("Windows names are UTF-16: none comes in other bytes than UTF-8");
    const CommandLine line = parseCommandLine(arguments);
    QCOMPARE(line.exit, exit);
    QCOMPARE(line.exitCode, code);
    QCOMPARE(line.out, out);
    QCOMPARE(line.err, err);
    QCOMPARE(line.file.shown(), file);
    // A row that expects a file must give it as the last argument, since that is what the native
    // bytes are compared with.
    QCOMPARE(line.file.native(), file.isEmpty() ? QByteArray() : arguments.last());
}

void TestCommandLine::program_data()
{
    // QProcess takes QString arguments, so names in raw Latin-1 bytes are left to parse(), which
    // gets them as bytes.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("full");   // standard output on /dev/full
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");

    // Writing to /dev/full fails with "no space left". The text is expected in French whatever
    // language the inherited environment asks for.
    const QByteArray unwritten =
        QString::fromUtf8("travomel : erreur d'écriture : aucun espace disponible sur le périphérique\n").toUtf8();
    QTest::newRow("--help") << QStringList{"--help"} << false << 0 << Help.toUtf8() << QByteArray();
    QTest::newRow("-v") << QStringList{"-v"} << false << 0 << QByteArray("travomel 1.0.0\n") << QByteArray();
    QTest::newRow("unknown option") << QStringList{"-x"} << false << 2 << QByteArray()
                                    << QString::fromUtf8("travomel : option inconnue « -x » (voir travomel --help)\n")
                                           .toUtf8();
    QTest::newRow("a line end in an option") << QStringList{"-a\nb"} << false << 2 << QByteArray()
                                             << QString::fromUtf8("travomel : option inconnue « -a?b » (voir travomel --help)\n")
                                                    .toUtf8();
    // As coreutils: an answer that could not be written is no success.
    QTest::newRow("--help into a full output") << QStringList{"--help"} << true << 1 << QByteArray() << unwritten;
    QTest::newRow("--version into a full output") << QStringList{"--version"} << true << 1 << QByteArray()
                                                  << unwritten;
}

void TestCommandLine::program()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, full);
    QFETCH(int, code);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);

    if (full && onWindows())
        QSKIP("no /dev/full on Windows");
    // No display at all: these answers come before the program looks for one (or for a port).
    QProcess program;
    // A copy of the system's environment rather than an empty one, so the child keeps such things
    // as library paths and loses just the three display variables.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    program.setProcessEnvironment(env);
    // Once redirected, standard output gives QProcess nothing to read. The rows on a full output
    // therefore expect an empty out, and their verdict rests on exit code 1 and the error text.
    if (full)
        program.setStandardOutputFile(QStringLiteral("/dev/full"));
    program.start(QStringLiteral(TRAVOMEL_BINARY), arguments);
    // Also false when the program could not be started, so a missing binary fails here and not in
    // the comparisons below.
    QVERIFY(program.waitForFinished());
    // Has to come before the exit code, which means nothing after a crash.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), code);
    QCOMPARE(program.readAllStandardOutput(), out);
    QCOMPARE(program.readAllStandardError(), err);
}

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
