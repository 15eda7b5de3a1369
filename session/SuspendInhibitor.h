#pragma once

#include <QObject>
#include <QString>

#include <vector>

class QDBusPendingCall;
class QDBusPendingCallWatcher;

// Keeps the machine from suspending or going idle while a transfer runs: a sound upload lasts
// longer than a laptop's idle timer. Asks the desktop portal on the session bus, or the older
// ScreenSaver service where there is no portal. No bus, no service: nothing happens, silently.
// Holding waits a short, bounded time for the answers (the first byte follows at once); the
// questions stay asked after that, and an inhibition granted late is kept while the transfer runs,
// or given back at once if it has ended. Releasing does not wait.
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
    // Who is asked, in this order, until one grants or refuses for good.
    enum class Step { Portal, ScreenSaver, OldScreenSaver };

    static QString screenSaverPath(Step step);
    void ask(Step step);
    void answered(QDBusPendingCallWatcher *watcher);
    void granted(Kind kind, const QString &path, uint cookie);
    void giveBack();

    QString m_reason;
    int m_holds = 0;
    Step m_step = Step::Portal;
    QDBusPendingCallWatcher *m_asking = nullptr; // the question in flight, if any
    Kind m_kind = Kind::None;                    // what is held now
    QString m_path;                              // the portal's request, or the ScreenSaver path that granted
    uint m_cookie = 0;
    quint64 m_serial = 0;
    std::vector<QDBusPendingCall> m_releasing;
};
