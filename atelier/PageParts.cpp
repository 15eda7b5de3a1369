/*
 * Gives the pages their text lines and a gauge for a read running on another thread. The read and
 * the window share one atomic counter, which a timer polls here, so the read never touches a
 * widget. A page calls begin() before the read and end() after it, then may ask endedLine()
 * whether the user cancelled.
 */
#include "atelier/PageParts.h"

#include "loading/LoadRunner.h"
#include "shell/FormParts.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

QLabel *pageLine(QWidget *parent, const QString &objectName)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    // Plain text shows a file name holding "<b>" as it is, not as markup.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

ReadGauge::ReadGauge(QWidget *page, LoadRunner *runner, const QString &gaugeName, const QString &cancelName,
                     const QString &accessibleName)
    : QObject(page)
    , m_runner(runner)
    , m_gauge(new QProgressBar(page))
    , m_cancelButton(new QPushButton(QStringLiteral("Annuler"), page))
    , m_timer(new QTimer(this))
    , m_progress(std::make_shared<std::atomic<int>>(0))
{
    m_gauge->setObjectName(gaugeName);
    m_gauge->setRange(0, 1000);
    m_gauge->setAccessibleName(accessibleName);
    m_gauge->setFormat(QStringLiteral("Lecture… %p %"));
    keepGaugeStill(m_gauge);
    m_cancelButton->setObjectName(cancelName);
    m_gauge->hide();
    m_cancelButton->hide();

    // The read counts on its own thread; the gauge shows it ten times a second.
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // A count of 250 shows as 25 %; a negative one sets the range to 0..0, which Qt draws as a
        // busy bar.
        const int done = m_progress->load();
        m_gauge->setRange(0, done < 0 ? 0 : 1000);
        m_gauge->setValue(std::max(0, done));
    });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] {
        m_cancelled = true;
        m_runner->stop();
    });
}

std::shared_ptr<std::atomic<int>> ReadGauge::begin()
{
    m_cancelled = false;
    m_progress->store(0);
    m_gauge->setRange(0, 1000);
    m_gauge->setValue(0);
    m_gauge->show();
    m_cancelButton->show();
    m_timer->start();
    return m_progress;
}

// Leaves m_cancelled alone so that endedLine() can be asked afterwards; the next begin() clears
// it.
void ReadGauge::end()
{
    m_timer->stop();
    m_gauge->hide();
    m_cancelButton->hide();
}

QString ReadGauge::endedLine(const QString &shown) const
{
    return m_cancelled ? QStringLiteral("Lecture de « %1 » annulée.").arg(shown) : QString();
}

QString readingLine(const QString &shown)
{
    return QStringLiteral("Lecture de « %1 »…").arg(shown);
}
