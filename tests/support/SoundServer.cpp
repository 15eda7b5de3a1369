/*
 * Runs two child processes: a private pulseaudio, started by the constructor, and parec, started
 * later by startRecording() to capture what the sink plays. Both get the same environment and meet
 * at a socket in the temporary folder. Whether the server came up is kept only as the reason text,
 * so an empty m_whyNot means valid.
 */
#include "tests/support/SoundServer.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTest>

SoundServer::SoundServer()
{
    const QString pulseaudio = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (pulseaudio.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty()) {
        m_whyNot = QStringLiteral("pulseaudio or parec is not installed (packages pulseaudio, pulseaudio-utils)");
        return;
    }
    // Nothing of the user's own server, configuration or cookie.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME"})
        env.insert(QString::fromLatin1(name), m_dir.path());
    env.remove(QStringLiteral("PULSE_SERVER"));
    m_server.setProcessEnvironment(env);
    m_recorder.setProcessEnvironment(env);
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    // -n skips the default start-up script, leaving the two modules given here. In the foreground
    // the server stays m_server's own child, which state() and kill() rely on; an idle time of -1
    // keeps it up with no client.
    m_server.start(pulseaudio,
                   {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                    QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
                    QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=null rate=8000 channels=1 format=u8"),
                    QStringLiteral("-L"),
                    QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + m_dir.filePath("native")});
    // Ready once its socket is there; a server that ends first did not start.
    m_server.waitForStarted(10000);
    QElapsedTimer since;
    since.start();
    while (!QFileInfo::exists(m_dir.filePath("native")) && m_server.state() == QProcess::Running && since.elapsed() < 10000)
        QTest::qWait(20);
    // The loop also ends on a dead server or after 10 s, so the socket decides. Merged channels
    // put the server's error output into the reason.
    if (!QFileInfo::exists(m_dir.filePath("native")))
        m_whyNot = QStringLiteral("pulseaudio did not start: ") + QString::fromLocal8Bit(m_server.readAll()).trimmed();
}

SoundServer::~SoundServer()
{
    for (QProcess *p : {&m_recorder, &m_server}) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
}

QString SoundServer::address() const
{
    return QStringLiteral("unix:") + m_dir.filePath("native");
}

bool SoundServer::startRecording()
{
    m_recorder.start(QStringLiteral("parec"),
                     {QStringLiteral("--server=") + address(), QStringLiteral("--device=null.monitor"),
                      QStringLiteral("--format=u8"), QStringLiteral("--rate=8000"), QStringLiteral("--channels=1"),
                      QStringLiteral("--raw")});
    // True once parec is launched, which can be before it has captured anything.
    return m_recorder.waitForStarted(5000);
}

QByteArray SoundServer::recorded()
{
    // Blocks up to 100 ms for new output; on a timeout the earlier bytes still come back, since
    // they are kept in m_recording.
    m_recorder.waitForReadyRead(100);
    m_recording += m_recorder.readAllStandardOutput();
    return m_recording;
}
