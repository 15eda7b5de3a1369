#include "link/SerialLink.h"

#include "link/PortResolver.h"

#include <QFile>
#include <QMetaObject>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>
#endif

SerialLink::SerialLink(QObject *parent)
    : QObject(parent)
    , m_resolve(&SerialLink::devicePath)
    , m_readSpeed(&SerialLink::readOutputSpeed)
{
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialLink::onError);
}

SerialLink::~SerialLink()
{
    deactivate();
}

QString SerialLink::devicePath(const QString &commPort)
{
    return PortResolver().devicePath(commPort);
}

void SerialLink::setPathResolver(PathResolver resolver)
{
    m_resolve = resolver ? std::move(resolver) : PathResolver(&SerialLink::devicePath);
}

void SerialLink::setSpeedReader(SpeedReader reader)
{
    m_readSpeed = reader ? std::move(reader) : SpeedReader(&SerialLink::readOutputSpeed);
}

std::optional<qint32> SerialLink::lineSpeed() const
{
    if (!m_port.isOpen())
        return std::nullopt;
    return m_readSpeed(m_port.handle());
}

std::optional<qint32> SerialLink::readOutputSpeed(qintptr handle)
{
#ifdef Q_OS_UNIX
    termios tio{};
    if (::tcgetattr(int(handle), &tio) != 0)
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
#else
    Q_UNUSED(handle);
    return std::nullopt;
#endif
}

int SerialLink::takePortLock(const QString &path, bool &heldElsewhere)
{
    heldElsewhere = false;
#ifdef Q_OS_UNIX
    // QSerialPort's lock file lives in a folder that another program may not share (root in a
    // mount namespace of its own, a tool that ignores lock files), and the tty's exclusive mode
    // does not stop root: the device itself is locked, on a descriptor of its own taken before
    // QSerialPort sets the line up, so that a refused open leaves another program's transfer alone
    // (QSerialPort's open and close would set its line, then clear its exclusive mode). A device
    // that cannot be opened here is left to QSerialPort, which says why.
    // Write-only as the port: nothing on the device is open for reading.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        heldElsewhere = errno == EWOULDBLOCK;
        ::close(fd);
        return -1;
    }
    return fd;
#else
    Q_UNUSED(path);
    return -1;
#endif
}

void SerialLink::dropPortLock()
{
#ifdef Q_OS_UNIX
    if (m_portLock >= 0)
        ::close(m_portLock);
#endif
    m_portLock = -1;
}

void SerialLink::setCommPort(const QString &name)
{
    if (name == m_commPort)
        return;
    m_commPort = name;
    if (isActive()) {
        deactivate();
        activate();
    }
}

bool SerialLink::activate()
{
    if (isActive() && m_failed)
        deactivate();
    if (isActive())
        return true;
    m_lastOpenDenied = false;
    m_failed = false;
    const QString path = m_resolve(m_commPort);
    if (path.isEmpty())
        return false; // no such port on this machine
    // One program per port: one that another holds is refused as a missing one is, with no hint
    // about rights.
    bool heldElsewhere = false;
    m_portLock = takePortLock(path, heldElsewhere);
    if (heldElsewhere)
        return false;
    m_port.setPortName(path);
    m_port.setBaudRate(BaudRate);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    // Write-only: a hung-up port opened for reading can spin its read notifier.
    if (!m_port.open(QIODevice::WriteOnly)) {
        if (m_port.error() == QSerialPort::PermissionError) {
#ifdef Q_OS_UNIX
            // The same error also means "locked by another program"; only a refused access earns the hint.
            m_lastOpenDenied = ::access(path.toLocal8Bit().constData(), W_OK) != 0;
#else
            m_lastOpenDenied = true;
#endif
        }
        m_port.clearError();
        dropPortLock();
        return false;
    }
    // A pseudo-terminal refuses the modem lines; the port is usable all the same.
    m_port.setDataTerminalReady(true);
    m_port.setRequestToSend(true);
    m_port.clearError();
    return true;
}

void SerialLink::deactivate()
{
    if (!m_port.isOpen())
        return;
    // On a real UART, close() with unsent output can block for many seconds.
    m_port.clear(QSerialPort::AllDirections);
    m_port.close();
    m_port.clearError();
    dropPortLock();
}

void SerialLink::send(const QByteArray &bytes)
{
    if (!m_port.isOpen() || m_failed || bytes.isEmpty())
        return;
    qint64 done = 0;
#ifdef Q_OS_UNIX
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
#endif
    m_port.write(bytes.constData() + done, bytes.size() - done);
    // write() only queues; the pause that follows must count from when the bytes reach the tty.
    m_port.flush();
}

void SerialLink::clearTransmitQueue()
{
    if (m_port.isOpen())
        m_port.clear(QSerialPort::Output);
}

void SerialLink::onError(QSerialPort::SerialPortError error)
{
    if (error != QSerialPort::ResourceError && error != QSerialPort::WriteError)
        return;
    if (!m_port.isOpen() || m_failed)
        return;
    // The error repeats in a busy loop until the port is closed; close it once we are out of
    // QSerialPort's own write path.
    m_failed = true;
    QMetaObject::invokeMethod(this, &SerialLink::closeAfterFailure, Qt::QueuedConnection);
    emit failed();
}

void SerialLink::closeAfterFailure()
{
    if (m_failed)
        deactivate();
}
