#include "shell/SignalCloser.h"

#include <QSocketNotifier>
#include <QWidget>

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

struct SignalCloser::Listener
{
    int fds[2] = {-1, -1}; // the handler writes to the first, the notifier reads the second
    QSocketNotifier *notifier = nullptr;
};

SignalCloser::SignalCloser(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    if (wakeFd.load() >= 0) {
        qWarning("SignalCloser: another one already listens; this one stays deaf");
        return;
    }
    auto listener = std::make_unique<Listener>();
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, listener->fds) != 0)
        return;
    // Both ends non-blocking: the handler must never block, nor the drain below.
    ::fcntl(listener->fds[0], F_SETFL, O_NONBLOCK);
    ::fcntl(listener->fds[1], F_SETFL, O_NONBLOCK);
    listener->notifier = new QSocketNotifier(listener->fds[1], QSocketNotifier::Read, this);
    const int readFd = listener->fds[1];
    connect(listener->notifier, &QSocketNotifier::activated, this, [this, readFd] {
        char buffer[16];
        while (::read(readFd, buffer, sizeof buffer) > 0) {
        }
        closeWindow();
    });
    wakeFd.store(listener->fds[0]);
    struct sigaction action = {};
    action.sa_handler = onUnixSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : Signals)
        ::sigaction(sig, &action, nullptr);
    m_listener = std::move(listener);
}

SignalCloser::~SignalCloser()
{
    if (!m_listener)
        return;
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    for (int sig : Signals)
        ::sigaction(sig, &action, nullptr);
    wakeFd.store(-1);
    delete m_listener->notifier;
    ::close(m_listener->fds[0]);
    ::close(m_listener->fds[1]);
}
