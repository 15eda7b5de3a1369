#pragma once

#include "loading/FileName.h"

#include <QWidget>

class AtelierPage;
class QTabWidget;

// The workshop's window: a page per kind of file, as tabs, in the main window's look. A file
// given on the command line or dropped on the window goes to the first page that opens it.
class AtelierWindow : public QWidget
{
    Q_OBJECT

public:
    explicit AtelierWindow(QWidget *parent = nullptr);

    QList<AtelierPage *> pages() const { return m_pages; }
    // Opens the file in the page that takes it (the first page for a name none claims) and shows
    // that page; false when the window has no page.
    bool openFile(const FileName &name);
    // The same once the window is on the screen (call after show()), so that a box it opens is
    // centred on the window.
    void openFileOnceShown(const FileName &name);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void showTitle();

    QTabWidget *m_tabs;
    QList<AtelierPage *> m_pages;
};

// The title of the window and of its boxes.
extern const char *const AtelierTitle;
