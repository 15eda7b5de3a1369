#include "link/SerialLink.h"

#include "link/PortResolver.h"
#include "link/SerialPortBackend.h"

#include <QMetaObject>

SerialLink::SerialLink(QObject *parent)
    : QObject(parent)
    , m_port(makeSerialPortBackend())
    , m_resolve(&SerialLink::devicePath)
    , m_readSpeed(&SerialLink::readOutputSpeed)
{
    m_port->failed = [this] { portFailed(); };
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
    if (!m_port->isOpen())
        return std::nullopt;
    return m_readSpeed(m_port->handle());
}

bool SerialLink::isActive() const
{
    return m_port->isOpen();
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
    const SerialPortBackend::Open opened = m_port->open(path);
    m_lastOpenDenied = opened == SerialPortBackend::Open::Denied;
    return opened == SerialPortBackend::Open::Done;
}

void SerialLink::deactivate()
{
    m_port->close();
}

void SerialLink::send(const QByteArray &bytes)
{
    if (!m_port->isOpen() || m_failed || bytes.isEmpty())
        return;
    m_port->write(bytes);
}

void SerialLink::clearTransmitQueue()
{
    if (m_port->isOpen())
        m_port->clearOutput();
}

void SerialLink::portFailed()
{
    if (!m_port->isOpen() || m_failed)
        return;
    // The failure may repeat on every attempt until the port is closed; close it once we are out
    // of the port's own write path.
    m_failed = true;
    QMetaObject::invokeMethod(this, &SerialLink::closeAfterFailure, Qt::QueuedConnection);
    emit failed();
}

void SerialLink::closeAfterFailure()
{
    if (m_failed)
        deactivate();
}
