#include "preview/SoundPreview.h"

#include "preview/PlayerProgram_unix.h"

#include <QProcess>
#include <QTimer>

#include <utility>

namespace {
// How long the player may take to start the sound: far more than it needs (tens of milliseconds),
// far less than a sound server that accepts and never answers keeps it waiting (libpulse gives up
// after 30 s).
constexpr int AnswerMs = 5000;
}

struct SoundPreview::Backend
{
    QProcess *process = nullptr; // the player of the current play, a child of the preview
    QTimer answer;
    bool playing = false;
};

SoundPreview::SoundPreview(QObject *parent)
    : QObject(parent)
    , m_backend(std::make_unique<Backend>())
{
    m_backend->answer.setSingleShot(true);
    m_backend->answer.setInterval(AnswerMs);
    connect(&m_backend->answer, &QTimer::timeout, this, [this] {
        stop();
        emit failed(PreviewFailure::NoOutput);
    });
}

SoundPreview::~SoundPreview()
{
    stop();
}

void SoundPreview::startPlaying()
{
    auto *process = new QProcess(this);
    m_backend->process = process;
    // What the sound system says goes where the caller's own messages go.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process] {
        if (!process->readAllStandardOutput().contains('\n') || m_backend->playing)
            return;
        m_backend->playing = true;
        m_backend->answer.stop();
        emit started();
    });
    connect(process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        const bool played = m_backend->playing;
        stop();
        // Over, or nothing to play (no samples): nothing to say.
        if (played || (status == QProcess::NormalExit && code == 0))
            return;
        emit failed(status == QProcess::NormalExit && code == player::ExitNoOutput ? PreviewFailure::NoOutput
                                                                                    : PreviewFailure::PlayerFailed);
    });
    connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        stop();
        // Out of start(): the outcome of play() always comes from the event loop.
        QTimer::singleShot(0, this, [this] { emit failed(PreviewFailure::PlayerFailed); });
    });
    process->start(playerProgram(), {});
    if (m_backend->process != process)
        return; // failed to start
    // Its standard input stays open: the player ends with this process, should that go first.
    process->write(m_sound->image);
    m_backend->answer.start();
}

void SoundPreview::stop()
{
    m_backend->answer.stop();
    m_backend->playing = false;
    QProcess *process = std::exchange(m_backend->process, nullptr);
    if (!process)
        return;
    process->disconnect(this);
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(1000);
    }
    process->deleteLater(); // stop() may run in one of its signals
}
