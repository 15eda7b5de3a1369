#include "link/SerialLink.h"
#include "link/SerialPortBackend.h"

#include <QFile>
#include <QSerialPort>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {
// QSerialPort on the tty, bytes written straight to it.
class UnixSerialPort : public SerialPortBackend
{
public:
    UnixSerialPort()
    {
        QObject::connect(&m_port, &QSerialPort::errorOccurred, [this](QSerialPort::SerialPortError error) {
            // The modem-line ioctls a pty refuses are no failure; a lost device or a failed write is.
            if ((error == QSerialPort::ResourceError || error == QSerialPort::WriteError) && failed)
                failed();
        });
    }
    ~UnixSerialPort() override { close(); }

    Open open(const QString &path) override;
    bool isOpen() const override { return m_port.isOpen(); }
    void close() override;
    void write(const QByteArray &bytes) override;
    void clearOutput() override { m_port.clear(QSerialPort::Output); }
    std::optional<qint32> outputSpeed() const override;
    bool lineLost() const override;

private:
    QSerialPort m_port;
};

SerialPortBackend::Open UnixSerialPort::open(const QString &path)
{
    m_port.setPortName(path);
    m_port.setBaudRate(SerialLink::BaudRate);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    // Write-only: a hung-up port opened for reading can spin its read notifier.
    if (!m_port.open(QIODevice::WriteOnly)) {
        Open why = Open::Missing;
        if (m_port.error() == QSerialPort::PermissionError) {
            // The same error also means "locked by another program"; only a refused access earns the hint.
            why = ::access(QFile::encodeName(path).constData(), W_OK) != 0 ? Open::Denied : Open::InUse;
        }
        m_port.clearError();
        return why;
    }
    // A pseudo-terminal refuses the modem lines; the port is usable all the same.
    m_port.setDataTerminalReady(true);
    m_port.setRequestToSend(true);
    m_port.clearError();
    return Open::Done;
}

void UnixSerialPort::close()
{
    if (!m_port.isOpen())
        return;
    // On a real UART, close() with unsent output can block for many seconds.
    m_port.clear(QSerialPort::AllDirections);
    m_port.close();
    m_port.clearError();
}

void UnixSerialPort::write(const QByteArray &bytes)
{
    qint64 done = 0;
    // Straight to the tty when nothing waits in QSerialPort's queue: one write(), without the
    // queue's notifier traffic on every byte. Whatever does not go (a full buffer, an error) takes
    // the queue's road below, which reports a failure as it always has.
    if (m_port.bytesToWrite() == 0) {
        const ssize_t written = ::write(int(m_port.handle()), bytes.constData(), size_t(bytes.size()));
        if (written > 0)
            done = written;
    }
    if (done == bytes.size())
        return;
    m_port.write(bytes.constData() + done, bytes.size() - done);
    // write() only queues; the pause that follows must count from when the bytes reach the tty.
    m_port.flush();
}

std::optional<qint32> UnixSerialPort::outputSpeed() const
{
    termios tio{};
    if (::tcgetattr(int(m_port.handle()), &tio) != 0)
        return std::nullopt;
    static const std::pair<speed_t, qint32> speeds[] = {
        {B0, 0}, {B50, 50}, {B75, 75}, {B110, 110}, {B134, 134}, {B150, 150}, {B200, 200}, {B300, 300},
        {B600, 600}, {B1200, 1200}, {B1800, 1800}, {B2400, 2400}, {B4800, 4800}, {B9600, 9600},
        {B19200, 19200}, {B38400, 38400}, {B57600, 57600}, {B115200, 115200}, {B230400, 230400},
    };
    const speed_t speed = ::cfgetospeed(&tio);
    for (const auto &[code, baud] : speeds) {
        if (code == speed)
            return baud;
    }
    // Some other speed (a driver's own rate): not ours in any case.
    return -1;
}

bool UnixSerialPort::lineLost() const
{
    // A tty hung up (its adapter gone, a pty's far end closed) reports it to poll() at once; a
    // write would fail with EIO.
    pollfd line{int(m_port.handle()), POLLOUT, 0};
    return ::poll(&line, 1, 0) == 1 && (line.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}
}

std::unique_ptr<SerialPortBackend> makeSerialPortBackend()
{
    return std::make_unique<UnixSerialPort>();
}

