#include "shell/SignalCloser.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QWidget>

#include <atomic>
#include <functional>

#include <windows.h>

namespace {
// Whether a closer listens already: the session ends once for the process.
std::atomic<bool> listening{false};

// The system asks every top-level window whether the session may end (WM_QUERYENDSESSION), then
// tells it that it ends (WM_ENDSESSION); after that the process can be ended at any moment.
class SessionEndFilter final : public QAbstractNativeEventFilter
{
public:
    explicit SessionEndFilter(std::function<void()> onEnd)
        : m_onEnd(std::move(onEnd))
    {
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "windows_generic_MSG" || m_done)
            return false;
        const MSG *msg = static_cast<const MSG *>(message);
        const bool ending = msg->message == WM_QUERYENDSESSION || (msg->message == WM_ENDSESSION && msg->wParam);
        if (ending)
            end();
        return false; // Qt answers the system as it does by itself
    }

    void end()
    {
        if (m_done)
            return;
        m_done = true;
        m_onEnd();
    }

private:
    std::function<void()> m_onEnd;
    bool m_done = false;
};
}

struct SignalCloser::Listener
{
    std::unique_ptr<SessionEndFilter> filter;
};

SignalCloser::SignalCloser(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    if (listening.exchange(true)) {
        qWarning("SignalCloser: another one already listens; this one stays deaf");
        return;
    }
    // The window is closed while the message is handled, before the answer goes back: the
    // transfer has stopped and the port is closed when the system goes on.
    m_listener = std::make_unique<Listener>();
    m_listener->filter = std::make_unique<SessionEndFilter>([this] { closeWindow(); });
    QCoreApplication::instance()->installNativeEventFilter(m_listener->filter.get());
}

SignalCloser::~SignalCloser()
{
    if (!m_listener)
        return;
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeNativeEventFilter(m_listener->filter.get());
    listening.store(false);
}
