#pragma once

#include <QObject>
#include <QString>

#include <memory>

// Keeps the machine from suspending or going idle while a transfer runs: a sound upload lasts
// longer than a laptop's idle timer. On Linux it asks the desktop portal on the session bus, or the
// older ScreenSaver service where there is no portal (no bus, no service: nothing happens,
// silently); holding waits a short, bounded time for the answers, an inhibition granted late is
// kept while the transfer runs or given back at once if it has ended, and releasing does not wait.
// On Windows it tells the system that the thread needs it awake.
class SuspendInhibitor : public QObject
{
    Q_OBJECT

public:
    // reason: what the desktop shows for the inhibition.
    explicit SuspendInhibitor(QString reason, QObject *parent = nullptr);
    ~SuspendInhibitor() override;

    // Holds nest: a transfer started inside another one's last pause shares its inhibition.
    void hold();
    void release();

private:
    class Private;
    std::unique_ptr<Private> d;
};
