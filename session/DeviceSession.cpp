/*
 * Runs transfers over one serial link, which the pacer and the transfer share, and turns their
 * results into the Readiness and Outcome values that callers see. A caller runs prepare() to open
 * the port and check its speed, then send(), which makes no such check itself. Once shutdown() has
 * set m_shutDown, open(), choosePort(), prepare() and send() all decline to act.
 */
#include "session/DeviceSession.h"

#include "link/PacedSender.h"
#include "link/PortResolver.h"
#include "link/SerialLink.h"
#include "link/Transfer.h"
#include "session/SuspendInhibitor.h"

#include <optional>

// With PauseMs at 70 this holds only for a tick of 35 ms, so neither value can change alone.
static_assert(DeviceSession::PauseMs == 2 * PacedSender::TickMs);

// The helpers are children of this object, which deletes them. The link must be built first, then
// the pacer, because the later ones receive those pointers; the order of the members in the class
// decides this.
DeviceSession::DeviceSession(const QString &suspendReason, QObject *parent)
    : QObject(parent)
    , m_link(new SerialLink(this))
    , m_pacer(new PacedSender(m_link, this))
    , m_transfer(new Transfer(m_link, m_pacer, this))
    , m_inhibitor(new SuspendInhibitor(suspendReason, this))
{
    m_link->setObjectName(QStringLiteral("SerialPortNG1"));
}

DeviceSession::~DeviceSession() = default;

void DeviceSession::open()
{
    if (!m_shutDown)
        m_link->activate();
}

void DeviceSession::close()
{
    m_link->deactivate();
}

bool DeviceSession::isOpen() const
{
    return m_link->isActive();
}

QString DeviceSession::commPort() const
{
    return m_link->commPort();
}

void DeviceSession::choosePort(const QString &commPort)
{
    if (m_shutDown)
        return;
    m_link->setCommPort(commPort);
}

DeviceSession::Readiness DeviceSession::prepare()
{
    if (m_shutDown)
        return Readiness::NoPort;
    if (!m_link->activate())
        return m_link->lastOpenDenied() ? Readiness::AccessDenied : Readiness::NoPort;
    // A driver that cannot make 150 baud keeps another speed without an error (FTDI falls back to
    // 9600): the device would take garbage for the whole transfer.
    if (const std::optional<qint32> speed = m_link->lineSpeed(); speed && *speed != SerialLink::BaudRate) {
        // Reached only when a speed was reported and it differs; an unknown speed counts as Ready.
        m_link->deactivate();
        return Readiness::WrongSpeed;
    }
    return Readiness::Ready;
}

DeviceSession::Outcome DeviceSession::send(const QByteArray &header, const QByteArray &bytes, const Progress &progress)
{
    if (m_shutDown)
        return Outcome::Stopped;
    // Held before the first byte and released after run() whatever outcome it returns, so the
    // inhibitor's count stays balanced.
    m_inhibitor->hold();
    const Transfer::Outcome outcome = m_transfer->run(header, bytes, progress);
    m_inhibitor->release();
    switch (outcome) {
    case Transfer::Outcome::Completed:
        return Outcome::Completed;
    case Transfer::Outcome::Stopped:
        return Outcome::Stopped;
    case Transfer::Outcome::PortLost:
        break;
    }
    return Outcome::PortLost;
}

bool DeviceSession::isSending() const
{
    return m_transfer->isRunning();
}

void DeviceSession::stop()
{
    // The queue is dropped before the port is closed, while there is still an open port to drop it
    // from.
    m_link->clearTransmitQueue();
    m_link->deactivate();
    m_transfer->requestStop();
}

void DeviceSession::shutdown()
{
    // Set before stop(), so that anything reacting to the port closing already finds open() and
    // prepare() refusing.
    m_shutDown = true;
    stop();
}

QString DeviceSession::devicePath(const QString &commPort) const
{
    return m_link->resolve(commPort);
}

QString DeviceSession::describeDevice(const QString &devicePath) const
{
    return PortResolver().describe(devicePath);
}
