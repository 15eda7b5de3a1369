#include "preview/PlayerProgram_unix.h"
#include "preview/SoundPreview.h"
#include "tests/support/PreviewOutcome.h"
#include "tests/support/SoundServer.h"
#include "tests/support/WaveImages.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace wave;

namespace {
// A Unix socket at path: listening (connections wait in its queue, never answered), or bound and
// closed at once (a file where nobody listens).
int socketAt(const QString &path, bool listening)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, path.toLocal8Bit().constData(), sizeof address.sun_path);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        return -1;
    if (!listening) {
        ::close(fd);
        return 0;
    }
    ::listen(fd, 8);
    return fd;
}

QList<QProcess *> players(const SoundPreview &preview) { return preview.findChildren<QProcess *>(); }
}

class TestSoundPreview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void playsIntoTheOutput();
    void stopEndsThePlayer();
    void noOutputFails_data();
    void noOutputFails();
    void missingPlayerFails();
    void refusedImageIsNotHeld();

private:
    QTemporaryDir m_dir;
};

void TestSoundPreview::initTestCase()
{
    QVERIFY(m_dir.isValid());
    setPlayerProgram(QStringLiteral(TRAVOMEL_PLAYER));
}

void TestSoundPreview::cleanup()
{
    qunsetenv("PULSE_SERVER");
    setPlayerProgram(QStringLiteral(TRAVOMEL_PLAYER));
}

void TestSoundPreview::playsIntoTheOutput()
{
    SoundServer server;
    if (!server.isValid())
        QSKIP(qPrintable(server.whyNot()));
    qputenv("PULSE_SERVER", server.address().toLocal8Bit());
    QVERIFY(server.startRecording());
    QTest::qWait(300); // the monitor's recorder connected

    SoundPreview preview;
    PreviewOutcome outcome(preview);
    const QByteArray samples = marked(8000);
    QCOMPARE(preview.setImage(mono8(samples, 8000)), std::nullopt);
    preview.play();
    QTRY_VERIFY2_WITH_TIMEOUT(outcome.started == 1, "the player's word that the sound started", 10000);
    // The output takes the very samples: the monitor catches them late by a tenth of a second or so,
    // so from the second half on, byte for byte.
    QTRY_VERIFY2_WITH_TIMEOUT(server.recorded().contains(samples.mid(4000)), "the sound's second half in the sink",
                              10000);
    // Over, the player ends by itself, and says nothing more.
    QTRY_VERIFY2_WITH_TIMEOUT(players(preview).isEmpty(), "the player to end after the sound", 10000);
    QCOMPARE(outcome.started, 1);
    QCOMPARE(outcome.failures, QList<PreviewFailure>());
}

void TestSoundPreview::stopEndsThePlayer()
{
    SoundServer server;
    if (!server.isValid())
        QSKIP(qPrintable(server.whyNot()));
    qputenv("PULSE_SERVER", server.address().toLocal8Bit());

    SoundPreview preview;
    PreviewOutcome outcome(preview);
    QCOMPARE(preview.setImage(mono8(marked(80000), 8000)), std::nullopt); // ten seconds
    for (int round = 1; round <= 2; ++round) {
        preview.play();
        QTRY_VERIFY2_WITH_TIMEOUT(outcome.started == round, "the player's word that the sound started", 10000);
        QCOMPARE(players(preview).size(), 1); // a second play replaced the first player
        const qint64 pid = players(preview).first()->processId();
        QVERIFY(pid > 0);
        if (round == 1)
            continue;
        preview.stop();
        QCOMPARE(::kill(pid_t(pid), 0), -1); // gone, and reaped
    }
    QTest::qWait(100);
    QCOMPARE(outcome.failures, QList<PreviewFailure>());
}

void TestSoundPreview::noOutputFails_data()
{
    QTest::addColumn<QString>("server");

    QTest::newRow("no server") << "missing";
    QTest::newRow("a socket nobody listens on") << "closed";
    // The player waits on it; the caller's loop goes on, and the preview gives up.
    QTest::newRow("a server that never answers") << "silent";
}

void TestSoundPreview::noOutputFails()
{
    QFETCH(QString, server);

    const QString socket = m_dir.filePath(server);
    const int fd = server == QLatin1String("missing") ? 0 : socketAt(socket, server == QLatin1String("silent"));
    QVERIFY(fd >= 0);
    qputenv("PULSE_SERVER", ("unix:" + socket).toLocal8Bit());

    SoundPreview preview;
    PreviewOutcome outcome(preview);
    QCOMPARE(preview.setImage(mono8(ramp(4000), 8000)), std::nullopt);
    int ticks = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(100);
    preview.play();
    QTRY_VERIFY2_WITH_TIMEOUT(!outcome.failures.isEmpty(), "the preview to give up", 20000);
    tick.stop();
    QTest::qWait(100);
    QCOMPARE(outcome.failures, QList<PreviewFailure>{PreviewFailure::NoOutput});
    QCOMPARE(outcome.started, 0);
    QVERIFY(players(preview).isEmpty() || players(preview).first()->state() == QProcess::NotRunning);
    if (server == QLatin1String("silent")) {
        // Five seconds of waiting with the loop running all along, not stuck in the sound system.
        QVERIFY2(ticks >= 20, qPrintable(QString::number(ticks)));
        ::close(fd);
    }
}

void TestSoundPreview::missingPlayerFails()
{
    setPlayerProgram(m_dir.filePath(QStringLiteral("no-such-player")));
    SoundPreview preview;
    PreviewOutcome outcome(preview);
    QCOMPARE(preview.setImage(mono8(ramp(100), 8000)), std::nullopt);
    preview.play();
    QCOMPARE(outcome.failures, QList<PreviewFailure>()); // from the event loop, not from play()
    QTRY_VERIFY2_WITH_TIMEOUT(!outcome.failures.isEmpty(), "the preview's word that the player is missing", 10000);
    QCOMPARE(outcome.failures, QList<PreviewFailure>{PreviewFailure::PlayerFailed});
}

void TestSoundPreview::refusedImageIsNotHeld()
{
    SoundPreview preview;
    PreviewOutcome outcome(preview);
    QCOMPARE(preview.setImage(mono8(ramp(100), 8000)), std::nullopt);
    QVERIFY(preview.hasSound());
    QCOMPARE(preview.setImage(riff(formatChunk(0x55, 1, 8000, 1, 8) + chunk("data", ramp(10)))),
             std::optional(WaveFault::NotPcm));
    QVERIFY(!preview.hasSound());
    preview.play(); // nothing to play: no player, no word
    QTest::qWait(200);
    QVERIFY(players(preview).isEmpty());
    QCOMPARE(outcome.started, 0);
    QCOMPARE(outcome.failures, QList<PreviewFailure>());
}

QTEST_GUILESS_MAIN(TestSoundPreview)
#include "tst_soundpreview.moc"
