// The preview's Windows backend under Wine: a sound played from memory through PlaySoundW.
// preview_win.py runs each function with the ALSA device Wine plays into set up for it, and checks
// what reached that device.
#include "preview/SoundPreview.h"
#include "tests/support/PreviewOutcome.h"
#include "tests/support/WaveImages.h"

#include <QTest>

using namespace wave;

class TestPreviewWin : public QObject
{
    Q_OBJECT

private slots:
    void playsFromMemory();
    void noDeviceFails();
};

void TestPreviewWin::playsFromMemory()
{
    SoundPreview preview;
    PreviewOutcome outcome(preview);
    QCOMPARE(preview.setImage(mono8(marked(8000), 8000)), std::nullopt);
    preview.play();
    QCOMPARE(outcome.started, 0); // from the event loop, not from play()
    QTRY_VERIFY2_WITH_TIMEOUT(outcome.started == 1, "the preview's word that the sound started", 10000);
    QTest::qWait(1500); // the whole second goes out
    preview.stop();
    QCOMPARE(outcome.failures, QList<PreviewFailure>());
}

void TestPreviewWin::noDeviceFails()
{
    SoundPreview preview;
    PreviewOutcome outcome(preview);
    QCOMPARE(preview.setImage(mono8(marked(800), 8000)), std::nullopt);
    preview.play();
    QTRY_VERIFY2_WITH_TIMEOUT(!outcome.failures.isEmpty(), "the preview's word that nothing can play", 10000);
    QCOMPARE(outcome.failures, QList<PreviewFailure>{PreviewFailure::NoOutput});
    QCOMPARE(outcome.started, 0);
}

QTEST_GUILESS_MAIN(TestPreviewWin)
#include "tst_preview_win.moc"
