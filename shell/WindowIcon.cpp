/*
 * Both built-in sizes go into one QIcon, which the theme lookup takes as its fallback.
 */
#include "shell/WindowIcon.h"

QIcon travomelIcon()
{
    QIcon builtIn;
    for (const char *size : {"48x48", "256x256"})
        builtIn.addFile(QStringLiteral(":/icons/%1/org.example.Travomel.png").arg(QLatin1String(size)));
    return QIcon::fromTheme(QStringLiteral("org.example.Travomel"), builtIn);
}
