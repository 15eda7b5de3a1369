/*
 * Asks the desktop over the session bus not to suspend or go idle, trying the portal first and the
 * ScreenSaver service second, and later takes the request back. hold() and release() keep a count:
 * the first hold asks, and the last release calls releaseNow(). m_kind says which service has to
 * be told, and so whether m_request or the pair m_cookie and m_screenSaver applies. Asking blocks
 * for a bounded time; giving back is asynchronous, and only the destructor waits for it.
 */
#include "session/SuspendInhibitor.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QVariantMap>

namespace {
const QString Portal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString ScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
// Bits of the portal's flags argument, joined with OR: 4 and 8 are sent as 12.
constexpr uint InhibitSuspend = 4;
constexpr uint InhibitIdle = 8;
// All the answers together may hold up the first byte this long, at most.
constexpr int HoldBudgetMs = 300;
constexpr int ReleaseTimeoutMs = 1000;

// Without an address, libdbus would try to launch a bus of its own (and wait for it).
bool sessionBusExpected()
{
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    // With no address set, the bus socket is looked for in its usual place: /run/user/1000 gives
    // /run/user/1000/bus.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

// Tells silence from refusal: after a timeout the service may still grant the request, after
// another error it has not.
bool isTimeout(const QDBusMessage &reply)
{
    const QDBusError::ErrorType type = QDBusError(reply).type();
    return type == QDBusError::NoReply || type == QDBusError::Timeout || type == QDBusError::TimedOut;
}
}

SuspendInhibitor::SuspendInhibitor(QString reason, QObject *parent)
    : QObject(parent)
    , m_reason(std::move(reason))
{
}

SuspendInhibitor::~SuspendInhibitor()
{
    // Nested holds share one inhibition, so however many are left, a single release settles them.
    if (m_holds > 0) {
        m_holds = 0;
        releaseNow();
    }
    // The program is ending: make sure the release has left before the connection goes.
    if (m_releasing && !m_releasing->isFinished())
        m_releasing->waitForFinished();
}

void SuspendInhibitor::hold()
{
    // The hold is counted even if nothing is granted below, so that each release() still has its
    // match; m_kind then stays None and there is nothing to give back.
    if (m_holds++ > 0)
        return;
    m_kind = Kind::None;
    if (!sessionBusExpected())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QElapsedTimer spent;
    spent.start();
    // All calls draw on one budget: if the portal took 120 ms, the next call gets 180. The floor
    // of 1 keeps the timeout positive, since QtDBus reads -1 as its own default.
    const auto left = [&] { return int(qMax<qint64>(HoldBudgetMs - spent.elapsed(), 1)); };

    // The portal names the request after our token, so it can be closed even if its answer
    // comes after we stopped waiting.
    const QString token = QStringLiteral("travomel%1").arg(++m_serial);
    // The portal builds the request path from the caller's bus name without its colon and with
    // dots as underscores: ":1.42" becomes "1_42", and the first path ends in
    // /request/1_42/travomel1.
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString predicted = PortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    QDBusMessage inhibit = QDBusMessage::createMethodCall(Portal, PortalPath, QStringLiteral("org.freedesktop.portal.Inhibit"),
                                                          QStringLiteral("Inhibit"));
    const QVariantMap options{{QStringLiteral("reason"), m_reason}, {QStringLiteral("handle_token"), token}};
    inhibit << QString() << uint(InhibitSuspend | InhibitIdle) << options;
    const QDBusMessage reply = bus.call(inhibit, QDBus::Block, left());
    // A timeout is treated as a grant, with the predicted path to close later, and the ScreenSaver
    // service is then not asked. Any other error falls through to it.
    if (reply.type() == QDBusMessage::ReplyMessage || isTimeout(reply)) {
        const QString path = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
            ? reply.arguments().constFirst().value<QDBusObjectPath>().path()
            : QString();
        m_request = path.isEmpty() ? predicted : path;
        m_kind = Kind::Portal;
        return;
    }

    for (const QString &path : {QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("/ScreenSaver")}) {
        if (spent.elapsed() >= HoldBudgetMs)
            return;
        QDBusMessage call = QDBusMessage::createMethodCall(ScreenSaver, path, ScreenSaver, QStringLiteral("Inhibit"));
        call << QStringLiteral("Travomel GPS") << m_reason;
        const QDBusMessage answer = bus.call(call, QDBus::Block, left());
        if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty()) {
            m_cookie = answer.arguments().constFirst().toUInt();
            m_screenSaver = path;
            m_kind = Kind::ScreenSaver;
            return;
        }
        const QDBusError::ErrorType type = QDBusError(answer).type();
        // Only an error saying that the object, method or interface is unknown makes the second
        // path worth trying.
        if (type != QDBusError::UnknownObject && type != QDBusError::UnknownMethod && type != QDBusError::UnknownInterface)
            return; // no such service, or it does not answer
    }
}

void SuspendInhibitor::release()
{
    // The test for zero comes first, so a release() without a hold() changes nothing and the count
    // cannot go negative.
    if (m_holds == 0 || --m_holds > 0)
        return;
    releaseNow();
}

void SuspendInhibitor::releaseNow()
{
    QDBusMessage call;
    switch (m_kind) {
    case Kind::None:
        return;
    case Kind::Portal:
        call = QDBusMessage::createMethodCall(Portal, m_request, QStringLiteral("org.freedesktop.portal.Request"),
                                              QStringLiteral("Close"));
        break;
    case Kind::ScreenSaver:
        call = QDBusMessage::createMethodCall(ScreenSaver, m_screenSaver, ScreenSaver, QStringLiteral("UnInhibit"));
        call << m_cookie;
        break;
    }
    // Cleared once the message is built, so the same inhibition is not given back twice.
    m_kind = Kind::None;
    m_releasing = std::make_unique<QDBusPendingCall>(QDBusConnection::sessionBus().asyncCall(call, ReleaseTimeoutMs));
}
