#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class PacedSender;
class SerialLink;
class SuspendInhibitor;
class Transfer;

// The device as the window sees it: one serial port under a COM name, checked before a transfer,
// and the paced byte loop, the machine kept awake around it. It shows nothing and says nothing:
// what it found comes back typed, and the window tells the user.
class DeviceSession : public QObject
{
    Q_OBJECT

public:
    // Whether a transfer can start on the chosen port.
    enum class Readiness {
        Ready,
        NoPort,       // missing, gone since it was opened, or in use by another program
        AccessDenied, // the account may not open the device
        WrongSpeed,   // opened, but the line does not run at 150 baud (the port is closed again)
    };
    enum class Outcome {
        Completed, // every byte was handed to the port
        Stopped,   // stop() or shutdown() came first; the rest was not sent
        PortLost,  // the port failed during the transfer
    };
    using Progress = std::function<void(int index)>;
    // The device's pause after every write: two ticks of Timer50.
    static constexpr int PauseMs = 70;

    // suspendReason: what the desktop is told while a transfer keeps it awake.
    explicit DeviceSession(const QString &suspendReason, QObject *parent = nullptr);
    ~DeviceSession() override;

    // Opens the chosen port if it can, quietly: a missing port only matters to a transfer.
    void open();
    // Closes the port; nothing if it is closed.
    void close();
    bool isOpen() const;

    QString commPort() const;
    // Another name reopens an open port under it; a closed one opens at the next open() or prepare().
    void choosePort(const QString &commPort);

    // Opens the port if need be (again if its line went away meanwhile) and checks the speed the
    // line really took.
    Readiness prepare();
    // An optional header in one paced write, then every byte in its own, each followed by the
    // device's pause; progress(k) runs inside the pause after byte k. Suspend is held meanwhile.
    Outcome send(const QByteArray &header, const QByteArray &bytes, const Progress &progress = {});
    bool isSending() const;
    // The stop path: unsent bytes are dropped, the port closes, a running send ends before its next byte.
    void stop();
    // The program is ending: as stop(), and the port is not opened again.
    void shutdown();

    // What a COM name reaches now, found anew at each call, and what that device is, for the
    // port's tooltip. Neither opens the device.
    QString devicePath(const QString &commPort) const;
    QString describeDevice(const QString &devicePath) const;

    // Tests point the port at a pseudo-terminal and shorten the tick through these.
    SerialLink *link() const { return m_link; }
    PacedSender *pacer() const { return m_pacer; }

private:
    SerialLink *m_link;
    PacedSender *m_pacer;
    Transfer *m_transfer;
    SuspendInhibitor *m_inhibitor;
    bool m_shutDown = false;
};
