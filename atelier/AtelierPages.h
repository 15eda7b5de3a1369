#pragma once

#include <QList>

class AtelierPage;
class QWidget;

// The window's pages, in the order of their tabs. A new page is added here, and its subcommand
// in Subcommands.cpp.
QList<AtelierPage *> makeAtelierPages(QWidget *parent);
