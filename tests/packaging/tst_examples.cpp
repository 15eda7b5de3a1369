/*
 * Runs the positions and wave loaders on the two files under EXAMPLES_DIR and compares what they
 * return with lines and bytes fixed here. Each test walks the returned effects and stops at the
 * first that is not a memo line, before it compares any text. EXAMPLES_DIR must expand to a string
 * literal, since the compiler joins it to the file names.
 */
#include "positions/PositionsLoader.h"
#include "sound/WaveLoader.h"

#include <QRegularExpression>
#include <QTest>

// The shipped examples are what a new user tries first: each must load with no box at all.
class TestExamples : public QObject
{
    Q_OBJECT

private slots:
    void positionsExampleIsValid()
    {
        const PositionsLoad load = loadPositions(QStringLiteral(EXAMPLES_DIR "/positions.txt"));
        QVERIFY(load.accepted);
        QStringList lines;
        for (const Effect &effect : load.effects) {
            QCOMPARE(effect.kind, Effect::Kind::MemoLine);
            lines << effect.text;
        }
        QCOMPARE(lines, (QStringList{QStringLiteral("'Radar A7 Vienne'"), QStringLiteral("'Radar N7 Montélimar'"),
                                     QStringLiteral("'Radar A9 Nîmes'"), QString(37, QLatin1Char('-')),
                                     QStringLiteral("Fichier valide 3 positions.")}));
        // The whole file goes to the device but its final CR LF.
        QFile file(QStringLiteral(EXAMPLES_DIR "/positions.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Makes sure that the two bytes chopped below are the CR LF and not data.
        QVERIFY(bytes.endsWith("\r\n"));
        QCOMPARE(load.bytes, bytes.chopped(2));
    }

    void soundExampleFitsTheDevice()
    {
        const WaveLoad load = loadWave(QStringLiteral(EXAMPLES_DIR "/bip.wav"));
        QVERIFY(load.sound);
        QStringList lines;
        for (const Effect &effect : load.effects) {
            QCOMPARE(effect.kind, Effect::Kind::MemoLine);
            lines << effect.text;
        }
        QCOMPARE(lines.size(), 3);
        // Only the end is compared, because the folder before it depends on EXAMPLES_DIR.
        QVERIFY(lines[0].endsWith(QStringLiteral("/bip.wav")));
        QCOMPARE(lines[1], QStringLiteral("Mode mono 8 bits - 8000hz"));
        // The percentage is left open; a mismatch prints the line itself.
        QVERIFY2(QRegularExpression(QStringLiteral("^Son wave = \\d+% memoire\\.$")).match(lines[2]).hasMatch(),
                 qPrintable(lines[2]));
        QVERIFY(load.sound->count > 0);
    }
};

QTEST_GUILESS_MAIN(TestExamples)
#include "tst_examples.moc"
