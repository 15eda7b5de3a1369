#include "Transfer.h"

#include "PacedSender.h"
#include "SerialLink.h"

Transfer::Transfer(SerialLink *link, PacedSender *sender, QObject *parent)
    : QObject(parent)
    , m_link(link)
    , m_sender(sender)
{
    connect(m_link, &SerialLink::failed, this, [this] {
        if (m_running)
            m_portLost = true;
    });
}

Transfer::Outcome Transfer::run(const QByteArray &header, const QByteArray &bytes, const Progress &progress)
{
    m_running = true;
    m_stopRequested = false;
    m_portLost = false;

    if (!header.isEmpty())
        m_sender->SendPaced(header);
    for (int k = 0; k < bytes.size() && !shouldEnd(); ++k) {
        m_sender->SendPaced(bytes.mid(k, 1));
        if (progress)
            progress(k);
    }

    m_running = false;
    if (m_portLost)
        return Outcome::PortLost;
    return m_stopRequested ? Outcome::Stopped : Outcome::Completed;
}
