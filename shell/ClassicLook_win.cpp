#include "shell/ClassicLook.h"

// Not "MS Sans Serif": it is a bitmap font here, and Qt files its sizes under their cell height (13 px
// for 8 points) but asks GDI for that many pixels of character height, which is the 10-point size.
// Microsoft Sans Serif is its outline twin, on every Windows Qt 6 runs on. Wine has neither; of what
// it may have, Liberation Sans is the narrower.
QStringList formFamilies()
{
    return {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
            QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")};
}

// The Windows style keeps a button's text 4 px from each side, 77 px of the 85 of "Fichier Positions",
// which Arial's widths (Liberation Sans's) set in 80. A classic push button keeps it 2 px in.
QString pushButtonSheet() { return QStringLiteral("QPushButton { padding: 1px; }"); }
