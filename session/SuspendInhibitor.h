#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QDBusPendingCall;

// Keeps the machine from suspending or going idle while a transfer runs: a sound upload lasts
// longer than a laptop's idle timer. Asks the desktop portal on the session bus, or the older
// ScreenSaver service where there is no portal. No bus, no service: nothing happens, silently.
// Holding waits a short, bounded time for the answer (the first byte follows at once); releasing
// does not wait.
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
    enum class Kind { None, Portal, ScreenSaver };

    void releaseNow();

    QString m_reason;
    int m_holds = 0;
    Kind m_kind = Kind::None;
    QString m_request;     // portal: the request object to close
    QString m_screenSaver; // fallback: the object path that answered
    uint m_cookie = 0;
    quint64 m_serial = 0;
    std::unique_ptr<QDBusPendingCall> m_releasing;
};
