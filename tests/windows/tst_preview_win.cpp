// The preview's Windows backend under Wine: a sound played from memory through PlaySoundW.
// preview_win.py runs each function with the ALSA device Wine plays into set up for it, and checks
// what reached that device.
#include "preview/SoundPreview.h"
#include "tests/support/WaveImages.h"

#include <QTest>

using namespace wave;

namespace {
// Bytes that say where they stand, as preview_win.py expects them: i * 7, wrapping.
QByteArray marked(int n)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 7) & 0xFF);
    return b;
}
}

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
    int started = 0;
    QList<PreviewFailure> failures;
    connect(&preview, &SoundPreview::started, [&started] { ++started; });
    connect(&preview, &SoundPreview::failed, [&failures](PreviewFailure why) { failures << why; });
    QCOMPARE(preview.setImage(mono8(marked(8000), 8000)), std::nullopt);
    preview.play();
    QCOMPARE(started, 0); // from the event loop, not from play()
    QTRY_VERIFY2_WITH_TIMEOUT(started == 1, "the preview's word that the sound started", 10000);
    QTest::qWait(1500); // the whole second goes out
    preview.stop();
    QCOMPARE(failures, QList<PreviewFailure>());
}

void TestPreviewWin::noDeviceFails()
{
    SoundPreview preview;
    int started = 0;
    QList<PreviewFailure> failures;
    connect(&preview, &SoundPreview::started, [&started] { ++started; });
    connect(&preview, &SoundPreview::failed, [&failures](PreviewFailure why) { failures << why; });
    QCOMPARE(preview.setImage(mono8(marked(800), 8000)), std::nullopt);
    preview.play();
    QTRY_VERIFY2_WITH_TIMEOUT(!failures.isEmpty(), qPrintable(QStringLiteral("the preview's word that nothing can play (started %1)").arg(started)), 10000);
    QCOMPARE(failures, QList<PreviewFailure>{PreviewFailure::NoOutput});
    QCOMPARE(started, 0);
}

QTEST_GUILESS_MAIN(TestPreviewWin)
#include "tst_preview_win.moc"
