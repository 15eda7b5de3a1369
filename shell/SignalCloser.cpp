#include "SignalCloser.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int signalFds[2] = {-1, -1};

void onUnixSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here: wake the event loop.
    [[maybe_unused]] const ssize_t written = ::write(signalFds[0], &byte, 1);
}
}
#endif

SignalCloser::SignalCloser(QWidget *window)
    : QObject(window)
    , m_window(window)
{
#ifdef Q_OS_UNIX
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalFds) != 0)
        return;
    // Both ends non-blocking: the handler must never block, nor the drain below.
    ::fcntl(signalFds[0], F_SETFL, O_NONBLOCK);
    ::fcntl(signalFds[1], F_SETFL, O_NONBLOCK);
    m_notifier = new QSocketNotifier(signalFds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalCloser::onSignal);
    struct sigaction action = {};
    action.sa_handler = onUnixSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
#endif
}

SignalCloser::~SignalCloser()
{
#ifdef Q_OS_UNIX
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
#endif
}

void SignalCloser::onSignal()
{
#ifdef Q_OS_UNIX
    char buffer[16];
    while (::read(signalFds[1], buffer, sizeof buffer) > 0) {
    }
#endif
    // A modal box would keep the window from closing: answer it as a cancel first.
    while (QWidget *modal = QApplication::activeModalWidget()) {
        if (modal == m_window)
            break;
        modal->close();
        if (QApplication::activeModalWidget() == modal)
            break;
    }
    m_window->close();
}
