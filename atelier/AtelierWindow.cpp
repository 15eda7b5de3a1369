/*
 * Hosts the pages as tabs and routes each file to one of them. A name from the command line or
 * from a drop ends in openFile(), which asks the pages in tab order and brings the taker to the
 * front before it opens the file. The title follows both the current tab and the pages'
 * documentChanged signal, through showTitle().
 */
#include "atelier/AtelierWindow.h"

#include "atelier/AtelierPage.h"
#include "atelier/AtelierPages.h"
#include "shell/FixedColours.h"
#include "shell/FormParts.h"
#include "shell/Fonts.h"
#include "shell/WindowIcon.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>


const char *const AtelierTitle = "Atelier Travomel GPS";

namespace {
std::optional<FileName> droppedFile(const QMimeData *data)
{
    // Takes exactly one local file: two files, a web link or plain text give nullopt, and the drag
    // is then not accepted.
    if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls().first().isLocalFile())
        return std::nullopt;
    return FileName(data->urls().first().toLocalFile());
}
}

AtelierWindow::AtelierWindow(QWidget *parent)
    : QWidget(parent)
    , m_tabs(new QTabWidget(this))
{
    setWindowTitle(QString::fromUtf8(AtelierTitle));
    setWindowIcon(atelierIcon());
    setFont(formFont());
    setAcceptDrops(true);
    m_tabs->setObjectName(QStringLiteral("Pages"));
    m_tabs->setAccessibleName(QStringLiteral("Pages de l'atelier"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_tabs);
    m_pages = makeAtelierPages(m_tabs);
    // Each page may signal, but showTitle() reads the current one, so a change in a hidden tab
    // leaves the title alone.
    for (AtelierPage *page : std::as_const(m_pages)) {
        m_tabs->addTab(page, page->title());
        connect(page, &AtelierPage::documentChanged, this, &AtelierWindow::showTitle);
    }
    connect(m_tabs, &QTabWidget::currentChanged, this, &AtelierWindow::showTitle);
    applyClassicPalette(this);
    resize(1000, 700);
}

void AtelierWindow::showTitle()
{
    // The current page's file first, as desktops show documents.
    const auto *page = qobject_cast<const AtelierPage *>(m_tabs->currentWidget());
    const QString document = page ? page->documentName() : QString();
    const QString title = QString::fromUtf8(AtelierTitle);
    // Both strings go in through one arg() call, so a "%2" inside a file name is not taken for the
    // placeholder.
    setWindowTitle(document.isEmpty() ? title : QStringLiteral("%1 — %2").arg(document, title));
}

bool AtelierWindow::openFile(const FileName &name)
{
    for (AtelierPage *page : std::as_const(m_pages)) {
        if (page->opens(name)) {
            m_tabs->setCurrentWidget(page);
            page->open(name);
            return true;
        }
    }
    // A list under a name of its own ("radars.dat"): the first page reads it and says what it is.
    if (m_pages.isEmpty())
        return false;
    m_tabs->setCurrentWidget(m_pages.first());
    m_pages.first()->open(name);
    return true;
}

void AtelierWindow::openFileOnceShown(const FileName &name)
{
    whenOnScreen(this, [this, name] { openFile(name); });
}

void AtelierWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (droppedFile(event->mimeData()))
        event->acceptProposedAction();
}

void AtelierWindow::dropEvent(QDropEvent *event)
{
    // The name is copied into the lambda because the event's data does not outlive this handler;
    // with the window as context, the call is dropped if the window is destroyed first.
    if (const std::optional<FileName> name = droppedFile(event->mimeData())) {
        event->acceptProposedAction();
        // Out of the drop's own handling before a box may open.
        QTimer::singleShot(0, this, [this, file = *name] { openFile(file); });
    }
}
