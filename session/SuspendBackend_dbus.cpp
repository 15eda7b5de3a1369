#include "session/SuspendBackend.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QVariantMap>

#include <algorithm>
#include <limits>
#include <vector>

namespace {
const QString Portal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString ScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
constexpr uint InhibitSuspend = 4;
constexpr uint InhibitIdle = 8;
// All the answers together may hold up the first byte this long, at most.
constexpr int HoldBudgetMs = 300;
constexpr int ReleaseTimeoutMs = 1000;
// A question is never given up: a service that answers late has granted an inhibition all the
// same, and only its answer tells what to give back.
constexpr int NoTimeout = std::numeric_limits<int>::max();

// Without an address, libdbus would try to launch a bus of its own (and wait for it).
bool sessionBusExpected()
{
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

// The questions and the answers on the session bus; the QObject parents the call watchers. Holding
// waits a short, bounded time for the answers; an inhibition granted late is kept while the
// transfer runs, or given back at once if it has ended; releasing does not wait.
class PortalInhibit : public QObject, public SuspendBackend
{
public:
    explicit PortalInhibit(QString reason)
        : m_reason(std::move(reason))
    {
    }
    ~PortalInhibit() override;

    void inhibit() override;
    void uninhibit() override;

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
    bool m_wanted = false; // between inhibit() and uninhibit()
    Step m_step = Step::Portal;
    QDBusPendingCallWatcher *m_asking = nullptr; // the question in flight, if any
    Kind m_kind = Kind::None;                    // what is held now
    QString m_path;                              // the portal's request, or the ScreenSaver path that granted
    uint m_cookie = 0;
    quint64 m_serial = 0;
    std::vector<QDBusPendingCall> m_releasing;
};
}

std::unique_ptr<SuspendBackend> makeSuspendBackend(const QString &reason)
{
    return std::make_unique<PortalInhibit>(reason);
}

PortalInhibit::~PortalInhibit()
{
    // The program is ending: make sure the releases have left before the connection goes. A
    // question still unanswered is settled by the service itself when our connection closes.
    for (QDBusPendingCall &call : m_releasing)
        call.waitForFinished();
}

void PortalInhibit::inhibit()
{
    m_wanted = true;
    // A question left from an earlier transfer is still the one to wait for.
    if (!m_asking) {
        if (!sessionBusExpected() || !QDBusConnection::sessionBus().isConnected())
            return;
        ask(Step::Portal);
    }
    // The answers arrive on QtDBus's own thread: watched here without running the event loop,
    // which would let the window act before the first byte.
    QElapsedTimer spent;
    spent.start();
    while (m_asking && spent.elapsed() < HoldBudgetMs) {
        if (m_asking->isFinished())
            answered(m_asking);
        else
            QThread::usleep(500);
    }
}

void PortalInhibit::uninhibit()
{
    m_wanted = false;
    giveBack();
}

QString PortalInhibit::screenSaverPath(Step step)
{
    // Desktops serve the service under the newer path, the older one, or both.
    return step == Step::ScreenSaver ? QStringLiteral("/org/freedesktop/ScreenSaver") : QStringLiteral("/ScreenSaver");
}

void PortalInhibit::ask(Step step)
{
    m_step = step;
    QDBusMessage call;
    if (step == Step::Portal) {
        call = QDBusMessage::createMethodCall(Portal, PortalPath, QStringLiteral("org.freedesktop.portal.Inhibit"),
                                              QStringLiteral("Inhibit"));
        const QVariantMap options{{QStringLiteral("reason"), m_reason},
                                  {QStringLiteral("handle_token"), QStringLiteral("travomel%1").arg(++m_serial)}};
        call << QString() << uint(InhibitSuspend | InhibitIdle) << options;
    } else {
        call = QDBusMessage::createMethodCall(ScreenSaver, screenSaverPath(step), ScreenSaver, QStringLiteral("Inhibit"));
        call << QStringLiteral("Travomel GPS") << m_reason;
    }
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, NoTimeout), this);
    m_asking = watcher;
    // Once hold() has stopped waiting, the answer comes through the event loop.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        if (watcher == m_asking)
            answered(watcher);
    });
}

void PortalInhibit::answered(QDBusPendingCallWatcher *watcher)
{
    const QDBusMessage reply = watcher->reply();
    m_asking = nullptr;
    watcher->deleteLater();
    const bool replied = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
    switch (m_step) {
    case Step::Portal:
        if (replied) {
            const QString request = reply.arguments().constFirst().value<QDBusObjectPath>().path();
            if (!request.isEmpty())
                granted(Kind::Portal, request, 0);
            return;
        }
        // No portal, or one that refuses (a sandbox without the right): the older service.
        ask(Step::ScreenSaver);
        return;
    case Step::ScreenSaver:
    case Step::OldScreenSaver:
        if (replied) {
            granted(Kind::ScreenSaver, screenSaverPath(m_step), reply.arguments().constFirst().toUInt());
            return;
        }
        if (m_step == Step::ScreenSaver) {
            const QDBusError::ErrorType type = QDBusError(reply).type();
            if (type == QDBusError::UnknownObject || type == QDBusError::UnknownMethod
                || type == QDBusError::UnknownInterface)
                ask(Step::OldScreenSaver);
        }
        return; // no such service
    }
}

void PortalInhibit::granted(Kind kind, const QString &path, uint cookie)
{
    m_kind = kind;
    m_path = path;
    m_cookie = cookie;
    // Granted after the transfer ended: nothing is to be kept awake any more.
    if (!m_wanted)
        giveBack();
}

void PortalInhibit::giveBack()
{
    QDBusMessage call;
    switch (m_kind) {
    case Kind::None:
        return;
    case Kind::Portal:
        call = QDBusMessage::createMethodCall(Portal, m_path, QStringLiteral("org.freedesktop.portal.Request"),
                                              QStringLiteral("Close"));
        break;
    case Kind::ScreenSaver:
        call = QDBusMessage::createMethodCall(ScreenSaver, m_path, ScreenSaver, QStringLiteral("UnInhibit"));
        call << m_cookie;
        break;
    }
    m_kind = Kind::None;
    m_releasing.erase(std::remove_if(m_releasing.begin(), m_releasing.end(),
                                     [](const QDBusPendingCall &pending) { return pending.isFinished(); }),
                      m_releasing.end());
    m_releasing.push_back(QDBusConnection::sessionBus().asyncCall(call, ReleaseTimeoutMs));
}
