#include "preview/PlayerProgram_unix.h"

#include <QCoreApplication>
#include <QDir>

namespace {
QString chosen;
}

QString playerProgram()
{
    if (!chosen.isEmpty())
        return chosen;
    // The program's own folder, from the system (/proc/self/exe): no setting can move the player.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/')
                           + QStringLiteral(TRAVOMEL_PLAYER_FROM_BINDIR));
}

void setPlayerProgram(const QString &path)
{
    chosen = path;
}
