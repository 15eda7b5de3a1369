#include "link/PacedSender.h"
#include "shell/GaugeToolTip.h"
#include "shell/Unit1.h"
#include "tests/support/Modals.h"
#include "tests/support/Pace.h"
#include "tests/support/PauseAfterWrite.h"
#include "tests/support/WindowRig.h"

#include <QApplication>
#include <QHelpEvent>
#include <QProgressBar>
#include <QStyle>
#include <QTest>
#include <QToolTip>

#include <memory>

// An upload through the shown window, on whatever platform the test runs on (offscreen, or xcb
// under a window manager): what the gauge shows must not cost the device its pause, nor end it early.
class TestGaugePace : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qInfo("platform: %s", qPrintable(QGuiApplication::platformName())); }
    void init();
    void cleanup();
    void writesNeverEarly();
    void gaugeStepsAndTimeLeft();
    void timeLeft_data();
    void timeLeft();

private:
    std::unique_ptr<WindowRig> rig;
    WriteLog writes;
    QProgressBar *gauge = nullptr;
};

void TestGaugePace::init()
{
    rig = std::make_unique<WindowRig>(PacedSender::TickMs);
    QVERIFY(rig->isValid());
    writes.clear();
    rig->pacer().setWriteObserver(recordWrites(writes));
    gauge = rig->find<QProgressBar>("progbar");
    QVERIFY(rig->showActive());
}

void TestGaugePace::cleanup()
{
    rig.reset();
}

void TestGaugePace::writesNeverEarly()
{
    // Every byte moves the gauge by a whole percent or more: a repaint in every pause.
    constexpr int Count = 40;
    rig->fakePositionsLoaded(Count);
    BoxRecorder boxes;
    rig->button("sdposcmd")->click();
    QVERIFY(rig->com1.waitFor(Count + 1, 1000));
    QCOMPARE(int(writes.size()), Count + 1);
    QCOMPARE(int(rig->com1.arrivals().size()), Count + 1);
    const QString early = earlyWrites(writes, rig->com1.arrivals(), PacedSender::TickMs);
    QVERIFY2(early.isEmpty(), qPrintable(early));
}

void TestGaugePace::gaugeStepsAndTimeLeft()
{
    // Gauge and style: a style sheet on the gauge would make every value change walk its rules.
    QVERIFY(!gauge->style()->inherits("QStyleSheetStyle"));

    // 2.5 bytes per percent: the percentage moves at two bytes of every five, the others change
    // nothing on the gauge.
    constexpr int Count = 250;
    rig->setTick(1);
    rig->fakePositionsLoaded(Count);
    QList<int> values;
    QStringList texts;
    connect(gauge, &QProgressBar::valueChanged, this, [&](int value) {
        values << value;
        texts << gauge->text();
    });
    QString toolTip;
    // Asked in the pause after the 101st byte (index 100): 150 bytes of 70 ms left, 10.5 s.
    inPauseAfterWrite(&rig->pacer(), 101, [&] {
        QHelpEvent help(QEvent::ToolTip, gauge->rect().center(), gauge->mapToGlobal(gauge->rect().center()));
        QApplication::sendEvent(gauge, &help);
        toolTip = gauge->toolTip();
        QToolTip::hideText();
    });
    BoxRecorder boxes;
    rig->button("sdposcmd")->click();
    QVERIFY(rig->com1.waitFor(Count + 1, 1000));

    QList<int> expected;
    for (int k = 1; k <= Count; ++k) {
        if (k % 5 == 3 || k % 5 == 0)
            expected << k;
    }
    QCOMPARE(values, expected);
    QCOMPARE(texts.mid(0, 6), (QStringList{"1%", "2%", "3%", "4%", "5%", "6%"}));
    QCOMPARE(texts.size(), 100);
    QCOMPARE(texts.last(), QStringLiteral("100%"));
    QCOMPARE(toolTip, QStringLiteral("Temps restant : 0 min 11 s"));
}

void TestGaugePace::timeLeft_data()
{
    QTest::addColumn<int>("bytesLeft");
    QTest::addColumn<QString>("text");

    QTest::newRow("none") << 0 << "Temps restant : 0 min 00 s";
    QTest::newRow("negative") << -3 << "Temps restant : 0 min 00 s";
    QTest::newRow("one byte rounds up") << 1 << "Temps restant : 0 min 01 s";
    QTest::newRow("exact seconds") << 100 << "Temps restant : 0 min 07 s";
    QTest::newRow("a minute") << 858 << "Temps restant : 1 min 01 s"; // 60.06 s
    QTest::newRow("the sound") << 11778 << "Temps restant : 13 min 45 s"; // 824.46 s
    QTest::newRow("12 min 05 s") << 10357 << "Temps restant : 12 min 05 s"; // 724.99 s
}

void TestGaugePace::timeLeft()
{
    QFETCH(int, bytesLeft);
    QFETCH(QString, text);
    QCOMPARE(timeLeftText(bytesLeft), text);
}

QTEST_MAIN(TestGaugePace)
#include "tst_gaugepace.moc"
