#include "shell/SignalCloser.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#ifdef Q_OS_UNIX
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Where the handler wakes the listening closer; -1 while none listens.
std::atomic<int> wakeFd{-1};
constexpr int Signals[] = {SIGTERM, SIGINT, SIGHUP};

void onUnixSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here: wake the event loop.
    if (const int fd = wakeFd.load(); fd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
}
}
#endif

SignalCloser::SignalCloser(QWidget *window)
    : QObject(window)
    , m_window(window)
{
#ifdef Q_OS_UNIX
    if (wakeFd.load() >= 0) {
        qWarning("SignalCloser: another one already listens; this one stays deaf");
        return;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_fds) != 0) {
        m_fds[0] = m_fds[1] = -1;
        return;
    }
    // Both ends non-blocking: the handler must never block, nor the drain below.
    ::fcntl(m_fds[0], F_SETFL, O_NONBLOCK);
    ::fcntl(m_fds[1], F_SETFL, O_NONBLOCK);
    m_notifier = new QSocketNotifier(m_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalCloser::onSignal);
    wakeFd.store(m_fds[0]);
    struct sigaction action = {};
    action.sa_handler = onUnixSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : Signals)
        ::sigaction(sig, &action, nullptr);
#endif
}

SignalCloser::~SignalCloser()
{
#ifdef Q_OS_UNIX
    if (!m_notifier)
        return;
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    for (int sig : Signals)
        ::sigaction(sig, &action, nullptr);
    wakeFd.store(-1);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(m_fds[0]);
    ::close(m_fds[1]);
#endif
}

void SignalCloser::onSignal()
{
#ifdef Q_OS_UNIX
    char buffer[16];
    while (::read(m_fds[1], buffer, sizeof buffer) > 0) {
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
