/*
 * Runs the atelier's sound command in-process, from its words to its exit code, its messages and
 * the WAVE it writes. The sources, good and damaged, are made once in a temporary folder; a table
 * then pairs command lines with the code and the lines expected. Further tests hand the result to
 * the main program's loader, compare its SHA-256 with a fixed one, and check that the atelier's
 * own parser passes the words on. Output files share that folder from one test to the next, so a
 * check that a file is absent has to delete it first.
 */
#include "atelier/AtelierCommandLine.h"
#include "atelier/SoundCommand.h"
#include "sound/WaveLoader.h"
#include "tests/support/Effects.h"
#include "tests/support/Platform.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/TestFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <limits>

namespace {
const QString Data = QStringLiteral(TRAVOMEL_AUDIO_DATA);

// A quarter of a second of silence, then two seconds of a 440 Hz tone: the first sound is at 0.25 s.
double toneAfterSilence(qint64 frame, int)
{
    // Frame 11025 is 0.25 s at 44100 Hz. By then 440 Hz has gone through exactly 110 cycles, so
    // the tone starts from zero without a jump. Half of full scale leaves normalising something to
    // do, and the ignored channel number makes both stereo channels alike.
    return frame < 11025 ? 0.0 : 0.5 * std::sin(2 * M_PI * 440 * double(frame) / 44100);
}
}

class TestSoundCommand : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void exitCodes_data();
    void exitCodes();
    void mainProgramLoadsTheFile();
    void sameBytesOnEverySystem_data();
    void sameBytesOnEverySystem();
    void atelierLine();

private:
    QByteArrayList arguments(const QString &line) const;
    QString shown(const QString &text) const;
    QTemporaryDir m_dir;
};

void TestSoundCommand::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString d = m_dir.path();
    // The format, the rate, the channels and the frames: 44100 * 9 / 4 is 99225 frames, or 2.25 s,
    // which come to 18000 samples at 8 kHz.
    QVERIFY(!writeSound(d, QStringLiteral("sonnerie.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 44100 * 9 / 4},
                        toneAfterSilence)
                 .isEmpty());
    // Zero frames: a well-formed header with nothing behind it, to be told apart from a file cut
    // short.
    QVERIFY(!writeSound(d, QStringLiteral("vide.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 0}, toneAfterSilence)
                 .isEmpty());
    // Floating point, because 16-bit PCM has no way to hold a NaN. One bad frame among 4410 must
    // be enough to have the file refused.
    QVERIFY(!writeSound(d, QStringLiteral("nan.wav"), {SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1, 4410},
                        [](qint64 f, int) { return f == 300 ? std::numeric_limits<double>::quiet_NaN() : 0.1; })
                 .isEmpty());
    // Cut in the middle of its samples, as a download that stopped.
    const QString whole = writeSound(d, QStringLiteral("entier.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 44100},
                                     toneAfterSilence);
    QFile file(whole);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The first half still carries the header, which goes on announcing the full second of sound.
    writeFile(d, QStringLiteral("coupe.wav"), file.read(file.size() / 2));
    writeFile(d, QStringLiteral("lettre.txt"), "Bonjour,\nà bientôt.\n");
    QFile::copy(Data + QStringLiteral("/bip-aac.m4a"), m_dir.filePath(QStringLiteral("bip.m4a")));
}

// Words split on spaces; "@" stands for the test's folder.
QByteArrayList TestSoundCommand::arguments(const QString &line) const
{
    QByteArrayList out;
    // The folder is put in after the split, so a space in its path does not break a word in two.
    for (const QString &word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        out << QString(word).replace(QLatin1Char('@'), m_dir.path()).toUtf8();
    return out;
}

// Names as the system writes them.
QString TestSoundCommand::shown(const QString &text) const
{
    // The arguments keep forward slashes, but messages show native separators, so the expected
    // text is converted, the slash after the folder included.
    return QString(text).replace(QStringLiteral("@/"), QDir::toNativeSeparators(m_dir.path() + QLatin1Char('/')));
}

// Exit code 0 stands for success, 1 for a sound that cannot be used, 2 for a command line that
// cannot be understood. The expected lines are beginnings, and a row need not list all that is
// printed.
void TestSoundCommand::exitCodes_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("said"); // lines of stdout (0) or of stderr (1, 2), written out

    const QString source = QStringLiteral("Son : @/sonnerie.wav — WAV 16 bits, 44100 Hz, stéréo, 2,25 s");
    // 0.25 s less a fade's 5 ms, at 8 kHz: from sample 1960, as much as the device keeps.
    QTest::newRow("from the first sound, as much as fits")
        << "@/sonnerie.wav -o @/out.wav" << 0
        << QStringList{source, "Montage : 8000 Hz, 11 776 échantillons, 1,47 s — 100% de la mémoire du montage",
                       "Écrit : @/out.wav (8000 Hz, 11 776 échantillons, 1,47 s)"};
    // Takes a decimal comma and a decimal point in one line. 0.25 s at 16 kHz is 4000 samples, and
    // 4000 of the 11776 that fit make 34%.
    QTest::newRow("a start and a length, 16 kHz")
        << "@/sonnerie.wav --frequence 16000 --debut 1,5 --duree 0.25 -o @/out.wav" << 0
        << QStringList{"Montage : 16000 Hz, 4 000 échantillons, 0,25 s — 34% de la mémoire du montage"};
    // No length is given and 0.25 s is left after 2 s: 2756.25 samples at 11025 Hz, of which 2756
    // whole ones are kept, 23% of 11776.
    QTest::newRow("a start near the end, 11025 Hz, not normalised")
        << "@/sonnerie.wav --frequence 11025 --debut 2 --sans-normaliser -o @/out.wav" << 0
        << QStringList{"Montage : 11025 Hz, 2 756 échantillons, 0,25 s — 23% de la mémoire du montage"};
    // A length alone does not move the start, which stays just before the first sound: 0.5 s at 8
    // kHz is 4000 samples.
    QTest::newRow("a length from the first sound") << "@/sonnerie.wav --duree 0.5 -o @/out.wav" << 0
        << QStringList{"Montage : 8000 Hz, 4 000 échantillons, 0,50 s — 34% de la mémoire du montage"};
    QTest::newRow("help") << "--help" << 0 << QStringList{"Usage : travomel-atelier son SON [OPTIONS] -o FICHIER"};
    if (onWindows())
        QTest::newRow("M4A where no decoder is") << "@/bip.m4a -o @/out.wav" << 1
            << QStringList{"« @/bip.m4a » est un son M4A (AAC), que l'atelier ne sait pas lire sur ce système : "
                           "convertissez-le en WAV ou en MP3, puis ouvrez le fichier converti."};
    else
        QTest::newRow("M4A") << "@/bip.m4a -o @/out.wav" << 0
                             << QStringList{"Son : @/bip.m4a — M4A (AAC), 48000 Hz, stéréo, "};

    QTest::newRow("not a sound") << "@/lettre.txt -o @/out.wav" << 1
        << QStringList{"« @/lettre.txt » n'est pas un son que l'atelier sait lire (WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3 ou M4A)."};
    QTest::newRow("missing") << "@/absent.wav -o @/out.wav" << 1
        << QStringList{"Impossible d'ouvrir « @/absent.wav » : il n'existe pas, n'est pas lisible, ou n'est pas un fichier ordinaire."};
    QTest::newRow("cut short") << "@/coupe.wav -o @/out.wav" << 1
        << QStringList{"« @/coupe.wav » est coupé : le son s'arrête avant la fin que son en-tête annonce (fichier incomplet)."};
    QTest::newRow("a sample that is not a number") << "@/nan.wav -o @/out.wav" << 1
        << QStringList{"« @/nan.wav » contient des échantillons qui ne sont pas des nombres : ce son est abîmé."};
    QTest::newRow("no sample at all") << "@/vide.wav -o @/out.wav" << 1 << QStringList{"« @/vide.wav » ne contient aucun son."};
    // The sound lasts 2.25 s. The option itself is well formed, hence code 1 and not 2.
    QTest::newRow("a start past the end") << "@/sonnerie.wav --debut 3 -o @/out.wav" << 1
        << QStringList{"Rien à garder dans « @/sonnerie.wav » : la partie choisie commence après la fin du son."};

    // Ends each message of code 2, and points to the command's own help.
    const QString see = QStringLiteral(" (voir travomel-atelier son --help)");
    QTest::newRow("no output") << "@/sonnerie.wav" << 2
                               << QStringList{"travomel-atelier son : il manque le fichier à écrire (-o FICHIER)" + see};
    QTest::newRow("no source") << "-o @/out.wav" << 2 << QStringList{"travomel-atelier son : il manque le son à lire" + see};
    QTest::newRow("two sources") << "@/sonnerie.wav @/nan.wav -o @/out.wav" << 2
                                 << QStringList{"travomel-atelier son : un seul son à la fois" + see};
    QTest::newRow("a rate the device has no use for") << "@/sonnerie.wav --frequence 22050 -o @/out.wav" << 2
        << QStringList{"travomel-atelier son : --frequence attend 8000, 11025 ou 16000" + see};
    // The -1 has to be taken as the value of --debut and refused for its sign, not read as an
    // unknown option.
    QTest::newRow("a negative start") << "@/sonnerie.wav --debut -1 -o @/out.wav" << 2
        << QStringList{"travomel-atelier son : --debut attend un nombre de secondes, 0 ou plus" + see};
    QTest::newRow("no length") << "@/sonnerie.wav --duree 0 -o @/out.wav" << 2
        << QStringList{"travomel-atelier son : --duree attend un nombre de secondes, plus que 0" + see};
    QTest::newRow("unknown option") << "@/sonnerie.wav --stereo -o @/out.wav" << 2
                                    << QStringList{"travomel-atelier son : option inconnue « --stereo »" + see};
    QTest::newRow("an option without its value") << "@/sonnerie.wav -o" << 2
                                                 << QStringList{"travomel-atelier son : -o demande une valeur" + see};
}

void TestSoundCommand::exitCodes()
{
    QFETCH(QString, line);
    QFETCH(int, code);
    QFETCH(QStringList, said);
    const QString out = m_dir.filePath(QStringLiteral("out.wav"));
    // An earlier row may have left the file there, and the last check would then take it for this
    // row's. That check also looks for -o in the line: help succeeds but writes nothing.
    QFile::remove(out);
    const CommandOutcome outcome = runSoundCommand(arguments(line));
    QCOMPARE(outcome.exitCode, code);
    // Success speaks on the standard output, failure on the error output, so a message sent to the
    // wrong one fails the row.
    const QStringList lines = (code == 0 ? outcome.out : outcome.err).split(QLatin1Char('\n'));
    // Lines that begin so: an M4A's length is its decoder's (GStreamer and FFmpeg count AAC's priming
    // differently).
    for (const QString &wanted : said)
        QVERIFY2(std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return l.startsWith(shown(wanted)); }),
                 qPrintable(lines.join(QLatin1Char('\n'))));
    // Written only on success.
    QCOMPARE(QFile::exists(out), code == 0 && line.contains(QLatin1String("-o")));
}

void TestSoundCommand::mainProgramLoadsTheFile()
{
    const QString out = m_dir.filePath(QStringLiteral("montage.wav"));
    QCOMPARE(runSoundCommand(arguments(QStringLiteral("@/sonnerie.wav --frequence 11025 -o @/montage.wav"))).exitCode, 0);
    const WaveLoad load = loadWave(FileName(out));
    QCOMPARE(describe(load.effects), (QStringList{"memo: " + QDir::toNativeSeparators(QFileInfo(out).absoluteFilePath()),
                                                  "memo: Mode mono 8 bits - 11025hz", "memo: Son wave = 100% memoire."}));
    // Checked before the sound is used below, as the loader may come back without one.
    QVERIFY(load.sound);
    // The part is cut to what the device holds: at 11025 Hz more than 22000 samples follow the
    // first sound, and 11776 are kept.
    QCOMPARE(load.sound->count, 11776);
    // The tone fills the 8 bits: normalised to full scale, its peaks at the ends of the range.
    const auto [low, high] = std::minmax_element(load.sound->buffer.begin() + 1, load.sound->buffer.begin() + 11777);
    // The samples sit in the buffer from index 1 to 11776, hence the bounds above. Full scale is
    // 127 either side of the middle value 128, so the lowest is 1 and not 0.
    QCOMPARE(int(*low), 1);
    QCOMPARE(int(*high), 255);
}

void TestSoundCommand::sameBytesOnEverySystem_data()
{
    QTest::addColumn<QString>("path");
    // Of the file the Linux build writes: the Windows build must write the same bytes.
    QTest::addColumn<QByteArray>("sha256");
    // The sound page's test takes its cases from the same helper, so the command and the page are
    // held to the same hashes.
    for (const SameBytesCase &c : sameBytesCases(m_dir.path(), Data))
        QTest::newRow(c.name) << c.path << c.sha256;
}

void TestSoundCommand::sameBytesOnEverySystem()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, sha256);
    const QString out = m_dir.filePath(QStringLiteral("same-out.wav"));
    QCOMPARE(runSoundCommand({QFile::encodeName(path), "-o", QFile::encodeName(out)}).exitCode, 0);
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // toHex() writes lower-case digits, and the expected hashes must do the same.
    QCOMPARE(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex(), sha256);
}

void TestSoundCommand::atelierLine()
{
    // The command's name is taken off and the rest handed over untouched: -o is left for the sound
    // command to read.
    const AtelierCommandLine son = parseAtelierCommandLine({"son", "a.mp3", "-o", "b.wav"});
    QVERIFY(son.command);
    QCOMPARE(QByteArray(son.command->name), QByteArray("son"));
    QCOMPARE(son.arguments, (QByteArrayList{"a.mp3", "-o", "b.wav"}));
    const AtelierCommandLine help = parseAtelierCommandLine({"--help"});
    QVERIFY(help.out.contains(QStringLiteral("\n  son            prépare le son du montage")));
}

// Without a GUI application: the command has to work where there is no display.
QTEST_GUILESS_MAIN(TestSoundCommand)
#include "tst_soundcommand.moc"
