#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class PortClaim;
class SerialPortBackend;

// The device's serial port: 150 baud, 8N1, no flow control, written only. Opened under a COM name
// ("COM1", "COM2"); errors are kept quiet except the ones an upload must not ignore, which are
// reported once through failed() and close the port. The port itself is the platform's (a tty on
// Unix, a COM device on Windows), and so is the claim that keeps other programs off the device
// while it is open.
class SerialLink : public QObject
{
    Q_OBJECT

public:
    using PathResolver = std::function<QString(const QString &commPort)>;
    // The output speed an open port reports, in baud; nothing where it cannot be read.
    using SpeedReader = std::function<std::optional<qint32>()>;

    static constexpr qint32 BaudRate = 150;

    explicit SerialLink(QObject *parent = nullptr);
    ~SerialLink() override;

    QString commPort() const { return m_commPort; }
    // A new name reopens an open port under that name; the same name does nothing.
    void setCommPort(const QString &name);

    // Opens the port if it is closed, or again if the device went away meanwhile; true when it is
    // open afterwards.
    bool activate();
    // Discards unsent bytes and closes; nothing if already closed.
    void deactivate();
    bool isActive() const;

    // Hands the bytes to the operating system now, without waiting for them to leave the line.
    // No effect on a closed port.
    void send(const QByteArray &bytes);
    void clearTransmitQueue();

    // Why the last activate() failed: the account may not open the device (never on Windows,
    // where a refused open means the port is in use).
    bool lastOpenDenied() const { return m_lastOpenDenied; }

    // The device a COM name stands for, found anew at every call (PortResolver); empty when there is none.
    static QString devicePath(const QString &commPort);
    QString resolve(const QString &commPort) const { return m_resolve(commPort); }
    // Tests point the names at a pseudo-terminal.
    void setPathResolver(PathResolver resolver);

    // The speed the line really runs at, read back from the open port: a driver may refuse 150 baud
    // without an error and keep another speed. Nothing when the port is closed or cannot tell.
    std::optional<qint32> lineSpeed() const;
    // Tests stand in for a driver that did not take the speed.
    void setSpeedReader(SpeedReader reader);
    // Tests give a claim of their own (another lock folder); taken at the next activation.
    void setPortClaim(std::unique_ptr<PortClaim> claim);

signals:
    // The device vanished or a write failed while the port was open.
    void failed();

private:
    void portFailed();
    void closeAfterFailure();

    std::unique_ptr<SerialPortBackend> m_port;
    std::unique_ptr<PortClaim> m_claim;
    QString m_commPort = QStringLiteral("COM1");
    PathResolver m_resolve;
    SpeedReader m_readSpeed;
    bool m_lastOpenDenied = false;
    bool m_failed = false;
};
