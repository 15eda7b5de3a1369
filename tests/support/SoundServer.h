#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A PulseAudio server of the test's own, on a socket in a folder of its own, whose only output is a
// null sink taking 8-bit mono at 8000 Hz: a sound of that format reaches it unchanged, and its
// monitor records what was played (parec). Not valid where pulseaudio or parec is not installed, or
// the server does not start; whyNot() says which.
class SoundServer
{
public:
    SoundServer();
    ~SoundServer();
    SoundServer(const SoundServer &) = delete;
    SoundServer &operator=(const SoundServer &) = delete;

    bool isValid() const { return m_whyNot.isEmpty(); }
    QString whyNot() const { return m_whyNot; }
    // For PULSE_SERVER.
    QString address() const;

    // Records the sink's monitor from now on, as 8-bit mono at 8000 Hz; recorded() is all of it so far.
    bool startRecording();
    QByteArray recorded();

private:
    QTemporaryDir m_dir;
    QProcess m_server;
    QProcess m_recorder;
    QByteArray m_recording;
    QString m_whyNot;
};
