#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>

class PacedSender;
class SerialLink;

// The byte loop both uploads run: an optional header in one paced write, then every byte in its own
// paced write, the stop request tested before each byte. The progress for a byte is reported
// during the pause that follows it.
class Transfer : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        Completed, // every byte was handed to the port
        Stopped,   // a stop was requested; the rest was not sent
        PortLost,  // the port failed during the transfer
    };
    using Progress = std::function<void(int index)>;

    Transfer(SerialLink *link, PacedSender *sender, QObject *parent = nullptr);

    Outcome run(const QByteArray &header, const QByteArray &bytes, const Progress &progress);
    // Stops every run started so far; a run started afterwards is not affected.
    void requestStop() { m_stoppedUpTo = m_lastRun; }
    bool isRunning() const { return m_depth > 0; }

private:
    // A run can start inside another one's pause (a new start right after a stop), so the stop
    // and the port loss are kept per run: the newer run must not clear the older run's stop.
    SerialLink *m_link;
    PacedSender *m_sender;
    int m_depth = 0;
    quint64 m_lastRun = 0;
    quint64 m_stoppedUpTo = 0;
    quint64 m_lostUpTo = 0;
};
