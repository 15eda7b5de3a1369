#include "shell/ClassicLook.h"

QStringList formFamilies()
{
    return {QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans"),
            QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")};
}

// Fusion leaves a button's text all but a pixel of each side.
QString pushButtonSheet() { return {}; }
