/*
 * Builds the window's three fonts from family lists, where the first installed family wins. Sizes
 * are in pixels, so they do not follow the screen's DPI as point sizes would.
 */
#include "shell/Fonts.h"

#include "shell/ClassicLook.h"

#include <QFontInfo>
#include <QStringList>

namespace {
QFont makeFont(const QStringList &families, int pixels, bool bold, bool italic)
{
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}
}

QFont formFont()
{
    return makeFont(formFamilies(), 11, false, false);
}

QFont titleFont()
{
    // The family list is only a request: QFontInfo tells which family was really matched, and any
    // but Stencil is narrowed to 82% of its width.
    QFont font = makeFont({QStringLiteral("Stencil"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                           QStringLiteral("DejaVu Sans")},
                          25, true, false);
    // Stencil is narrow; a plain sans in its place needs condensing to keep "GPS" inside 50 px.
    if (QFontInfo(font).family() != QLatin1String("Stencil"))
        font.setStretch(82);
    return font;
}

QFont contactFont()
{
    return makeFont({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                     QStringLiteral("Verdana")},
                    16, true, true);
}
