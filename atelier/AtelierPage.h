#pragma once

#include "loading/FileName.h"

#include <QWidget>

// A page of the workshop's window: one kind of file the device takes. It says which files it
// opens (a name given on the command line, or dropped on the window), opens them, and names the
// one it holds.
class AtelierPage : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    virtual QString title() const = 0; // the tab's caption, with its Alt letter
    virtual bool opens(const FileName &name) const = 0;
    virtual void open(const FileName &name) = 0;
    // The name of the file the page holds, for the window's title; empty for none.
    virtual QString documentName() const = 0;

signals:
    void documentChanged();
};
