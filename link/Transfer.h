#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>

class PacedSender;
class SerialLink;

// The byte loop both uploads run: an optional header in one paced write, then every byte in its own
// paced write, the stop request tested before each byte.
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
    void requestStop() { m_stopRequested = true; }
    bool isRunning() const { return m_running; }

private:
    bool shouldEnd() const { return m_stopRequested || m_portLost; }

    SerialLink *m_link;
    PacedSender *m_sender;
    bool m_running = false;
    bool m_stopRequested = false;
    bool m_portLost = false;
};
