/*
 * Builds the pages; the first also receives files none claims.
 */
#include "atelier/AtelierPages.h"

#include "atelier/PositionsPage.h"
#include "atelier/SoundPage.h"

QList<AtelierPage *> makeAtelierPages(QWidget *parent)
{
    return {new PositionsPage(parent), new SoundPage(parent)};
}
