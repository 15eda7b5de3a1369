/*
 * Formats the remaining time of a transfer as minutes and seconds.
 */
#include "TimeLeft.h"

#include "PacedSender.h"

QString timeLeftText(int bytesLeft)
{
    const qint64 ms = qint64(qMax(bytesLeft, 0)) * 2 * PacedSender::TickMs;
    // Rounds up: one byte's 70 ms shows as 01 s.
    const qint64 seconds = (ms + 999) / 1000;
    return QStringLiteral("Temps restant : %1 min %2 s")
        .arg(seconds / 60)
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
