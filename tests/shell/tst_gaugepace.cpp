#include "tests/support/BoxRecorder.h"
#include "link/PacedSender.h"
#include "tests/support/PauseAfterWrite.h"
#include "tests/support/PtyDevice.h"
#include "link/SerialLink.h"
#include "shell/GaugeToolTip.h"
#include "shell/Unit1.h"

#include <QApplication>
#include <QHelpEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QToolTip>

#include <chrono>
#include <memory>
#include <vector>

namespace {
using Ms = std::chrono::duration<double, std::milli>;
constexpr double FarEndJitterMs = 5.0; // the pty reader's wake-up on a busy machine
}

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

private:
    std::unique_ptr<PtyDevice> pty;
    std::unique_ptr<TForm1> form;
    struct Write
    {
        PacedSender::Clock::time_point started, returned;
    };
    std::vector<Write> writes;
    QPushButton *send = nullptr;
    QProgressBar *gauge = nullptr;
};

void TestGaugePace::init()
{
    pty = std::make_unique<PtyDevice>();
    QVERIFY(pty->isValid());
    form = std::make_unique<TForm1>();
    form->SerialPortNG1()->setPathResolver([this](const QString &) { return pty->path(); });
    writes.clear();
    form->pacer()->setWriteObserver([this](auto started, auto returned) { writes.push_back({started, returned}); });
    send = form->findChild<QPushButton *>(QStringLiteral("sdposcmd"));
    gauge = form->findChild<QProgressBar *>(QStringLiteral("progbar"));
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
}

void TestGaugePace::cleanup()
{
    form.reset();
    pty.reset();
}

void TestGaugePace::writesNeverEarly()
{
    // Every byte moves the gauge by a whole percent or more: a repaint in every pause.
    constexpr int Count = 40;
    send->setProperty("Tag", Count);
    send->setEnabled(true);
    BoxRecorder boxes;
    send->click();
    QVERIFY(pty->waitFor(Count + 1, 1000));
    QCOMPARE(int(writes.size()), Count + 1);

    const auto arrivals = pty->arrivals();
    QCOMPARE(int(arrivals.size()), Count + 1);
    for (int i = 1; i <= Count; ++i) {
        // From the moment a write returned to the start of the next: never under 70 ms.
        const double own = Ms(writes[i].started - writes[i - 1].returned).count();
        if (own < 2 * PacedSender::TickMs)
            QFAIL(qPrintable(QStringLiteral("write %1 came %2 ms after the one before").arg(i).arg(own, 0, 'f', 4)));
        const double far = Ms(arrivals[i].at - arrivals[i - 1].at).count();
        if (far < 2 * PacedSender::TickMs - FarEndJitterMs)
            QFAIL(qPrintable(QStringLiteral("byte %1 arrived %2 ms after the one before").arg(i).arg(far, 0, 'f', 3)));
    }
}

void TestGaugePace::gaugeStepsAndTimeLeft()
{
    // Gauge and style: a style sheet on the gauge would make every value change walk its rules.
    QVERIFY(!gauge->style()->inherits("QStyleSheetStyle"));

    constexpr int Count = 250; // 2.5 bytes per percent: some bytes change nothing on the gauge
    form->pacer()->timer()->setInterval(1);
    send->setProperty("Tag", Count);
    send->setEnabled(true);
    QList<int> values;
    QStringList texts;
    connect(gauge, &QProgressBar::valueChanged, this, [&](int value) {
        values << value;
        texts << gauge->text();
    });
    QString toolTip, expectedToolTip;
    // Asked in the pause after the 100th byte.
    inPauseAfterWrite(
        form->pacer(), 101,
        [&] {
            // Inside a pause: the byte last written is the one the window last heard of.
            const int lastSent = int(writes.size()) - 1;
            QHelpEvent help(QEvent::ToolTip, gauge->rect().center(), gauge->mapToGlobal(gauge->rect().center()));
            QApplication::sendEvent(gauge, &help);
            toolTip = gauge->toolTip();
            expectedToolTip = timeLeftText(Count - lastSent);
            QToolTip::hideText();
        },
        [this](auto started, auto returned) { writes.push_back({started, returned}); });
    BoxRecorder boxes;
    send->click();
    QVERIFY(pty->waitFor(Count + 1, 1000));

    // The value is given at the first byte of each new percentage, and only then.
    QList<int> expected;
    QStringList expectedTexts;
    for (int k = 1; k <= Count; ++k) {
        if (k * 100 / Count != (k - 1) * 100 / Count) {
            expected << k;
            expectedTexts << QStringLiteral("%1%").arg(k * 100 / Count);
        }
    }
    QCOMPARE(values, expected);
    QCOMPARE(texts, expectedTexts);
    QCOMPARE(toolTip, expectedToolTip);
    QVERIFY(!toolTip.isEmpty());
}

QTEST_MAIN(TestGaugePace)
#include "tst_gaugepace.moc"
