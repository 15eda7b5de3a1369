#pragma once

#include <QObject>

#include <atomic>
#include <memory>

class LoadRunner;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QWidget;

// A label for a line the page writes: plain text, wrapped, selectable.
QLabel *pageLine(QWidget *parent, const QString &objectName);

// The gauge and the "Annuler" button a page shows while its source is read off the window's thread
// by runner. The read counts thousandths of the file in the counter begin() hands out; -1 where
// the file does not announce its length (a busy gauge). "Annuler" stops the runner.
class ReadGauge : public QObject
{
    Q_OBJECT

public:
    ReadGauge(QWidget *page, LoadRunner *runner, const QString &gaugeName, const QString &cancelName,
              const QString &accessibleName);

    QProgressBar *gauge() const { return m_gauge; }
    QPushButton *cancelButton() const { return m_cancelButton; }

    // Shows the gauge and the button for a new read; the counter it counts in.
    std::shared_ptr<std::atomic<int>> begin();
    // Hides them once the read has ended.
    void end();
    // The status line for a read that ended without a result and without a failure: cancelled, or
    // stopped for another (nothing to say).
    QString endedLine(const QString &shown) const;

private:
    LoadRunner *m_runner;
    QProgressBar *m_gauge;
    QPushButton *m_cancelButton;
    QTimer *m_timer;
    std::shared_ptr<std::atomic<int>> m_progress;
    bool m_cancelled = false;
};

// The status line while a source is read.
QString readingLine(const QString &shown);
