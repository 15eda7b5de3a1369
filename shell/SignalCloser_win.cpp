#include "shell/SignalCloser.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QSessionManager>
#include <QWidget>

#include <atomic>

#include <windows.h>

// The system asks every top-level window whether the session may end (WM_QUERYENDSESSION), then
// tells it that it ends (WM_ENDSESSION); once that is answered the process can be ended at any
// moment. Qt turns the first into commitDataRequest and the second into aboutToQuit, each after
// the window procedure is done with the window; the window is closed there, never from inside
// the message filter, which runs while Qt still holds on to the window it is for.

namespace {
// Whether a closer listens already: the session ends once for the process.
std::atomic<bool> listening{false};

// Only tells an ending session's aboutToQuit from the program's own quitting.
class SessionEndFilter final : public QAbstractNativeEventFilter
{
public:
    bool ending = false;

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type == "windows_generic_MSG") {
            const MSG *msg = static_cast<const MSG *>(message);
            if (msg->message == WM_ENDSESSION && msg->wParam)
                ending = true;
        }
        return false;
    }
};
}

struct SignalCloser::Listener
{
    SessionEndFilter filter;
    bool closed = false;
};

SignalCloser::SignalCloser(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    if (listening.exchange(true)) {
        qWarning("SignalCloser: another one already listens; this one stays deaf");
        return;
    }
    m_listener = std::make_unique<Listener>();
    Listener *listener = m_listener.get();
    QCoreApplication::instance()->installNativeEventFilter(&listener->filter);
    // The transfer stops and the port closes before the answer goes back to the system.
    const auto end = [this, listener] {
        if (listener->closed)
            return;
        listener->closed = true;
        closeWindow();
    };
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, end);
    // A session ended without the question (forced), or with another program's answer first.
    connect(qGuiApp, &QGuiApplication::aboutToQuit, this, [listener, end] {
        if (listener->filter.ending)
            end();
    });
}

SignalCloser::~SignalCloser()
{
    if (!m_listener)
        return;
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeNativeEventFilter(&m_listener->filter);
    listening.store(false);
}
