#include "atelier/AtelierPages.h"

#include "atelier/PositionsPage.h"

QList<AtelierPage *> makeAtelierPages(QWidget *parent)
{
    return {new PositionsPage(parent)};
}
