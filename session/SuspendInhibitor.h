#pragma once

#include <QObject>
#include <QString>

#include <memory>

class SuspendBackend;

// Keeps the machine from suspending or going idle while a transfer runs: a sound upload lasts
// longer than a laptop's idle timer. The holds are counted here; what the system is told comes
// from its backend (SuspendBackend): on Linux the desktop portal on the session bus, or the older
// ScreenSaver service where there is no portal (no bus, no service: nothing happens, silently);
// on Windows the thread's execution state.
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
    std::unique_ptr<SuspendBackend> m_backend;
    int m_holds = 0;
};
