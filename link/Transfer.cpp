/*
 * Sends an upload byte by byte through the paced sender. Each run takes a number and ends early
 * once a mark, for stops or for port losses, reaches it. A mark takes the newest number, so older
 * runs still waiting are covered too.
 */
#include "link/Transfer.h"

#include "link/PacedSender.h"
#include "link/SerialLink.h"

Transfer::Transfer(SerialLink *link, PacedSender *sender, QObject *parent)
    : QObject(parent)
    , m_link(link)
    , m_sender(sender)
{
    connect(m_link, &SerialLink::failed, this, [this] {
        if (m_depth > 0)
            m_lostUpTo = m_lastRun;
    });
}

Transfer::Outcome Transfer::run(const QByteArray &header, const QByteArray &bytes, const Progress &progress)
{
    const quint64 run = ++m_lastRun;
    const auto lost = [&] { return run <= m_lostUpTo; };
    // A stop during run 3 sets the mark to 3; run 4 goes on.
    const auto stopped = [&] { return run <= m_stoppedUpTo; };
    ++m_depth;

    if (!header.isEmpty())
        m_sender->SendPaced(header);
    for (int k = 0; k < bytes.size() && !lost() && !stopped(); ++k) {
        // The window shows the progress inside the pause: work done after it would delay the next byte.
        m_sender->SendPaced(bytes.mid(k, 1), [&] {
            if (progress)
                progress(k);
        });
    }

    --m_depth;
    if (lost())
        return Outcome::PortLost;
    return stopped() ? Outcome::Stopped : Outcome::Completed;
}
