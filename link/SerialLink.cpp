#include "link/SerialLink.h"

#include "link/PortClaim.h"
#include "link/PortResolver.h"
#include "link/SerialPortBackend.h"

#include <QMetaObject>

SerialLink::SerialLink(QObject *parent)
    : QObject(parent)
    , m_port(makeSerialPortBackend())
    , m_claim(makePortClaim())
    , m_resolve(&SerialLink::devicePath)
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
    m_readSpeed = std::move(reader);
}

void SerialLink::setPortClaim(std::unique_ptr<PortClaim> claim)
{
    deactivate();
    m_claim = std::move(claim);
}

std::optional<qint32> SerialLink::lineSpeed() const
{
    if (!m_port->isOpen())
        return std::nullopt;
    return m_readSpeed ? m_readSpeed() : m_port->outputSpeed();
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
    // A descriptor kept from before says nothing of an adapter pulled out since: the device is
    // asked, and opened again.
    if (isActive() && (m_failed || m_port->lineLost()))
        deactivate();
    if (isActive())
        return true;
    m_lastOpenDenied = false;
    m_failed = false;
    const QString path = m_resolve(m_commPort);
    if (path.isEmpty())
        return false; // no such port on this machine
    // One program per port: one that another holds is refused as a missing one is, with no hint
    // about rights, and before anything touches its line.
    if (!m_claim->take(path))
        return false;
    const SerialPortBackend::Open opened = m_port->open(path);
    m_lastOpenDenied = opened == SerialPortBackend::Open::Denied;
    if (opened != SerialPortBackend::Open::Done) {
        m_claim->release();
        return false;
    }
    return true;
}

void SerialLink::deactivate()
{
    m_port->close();
    m_claim->release();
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
