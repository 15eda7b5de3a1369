/*
 * Both icons come from one lookup: the id names the theme entry and the PNG under each built-in
 * size folder alike.
 */
#include "shell/WindowIcon.h"

namespace {
QIcon iconFor(const QString &id)
{
    QIcon builtIn;
    for (const char *size : {"48x48", "256x256"})
        builtIn.addFile(QStringLiteral(":/icons/%1/%2.png").arg(QLatin1String(size), id));
    return QIcon::fromTheme(id, builtIn);
}
}

QIcon travomelIcon() { return iconFor(QStringLiteral("org.example.Travomel")); }
QIcon atelierIcon() { return iconFor(QStringLiteral("org.example.Travomel.Atelier")); }
