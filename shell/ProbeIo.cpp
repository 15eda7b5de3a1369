#include "shell/ProbeIo.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

Deadline::Deadline(int ms)
    : m_ms(ms)
{
    m_clock.start();
}

int Deadline::left() const
{
    return int(qMax<qint64>(m_ms - m_clock.elapsed(), 0));
}

Step awaitDescriptor(int fd, short events, const Deadline &deadline)
{
    for (;;) {
        pollfd watched{fd, events, 0};
        const int ready = ::poll(&watched, 1, deadline.left());
        if (ready > 0)
            return watched.revents & events ? Step::Done : Step::Failed;
        if (ready == 0)
            return Step::Silent;
        if (errno != EINTR)
            return Step::Failed;
    }
}

Step sendAll(int fd, const QByteArray &bytes, const Deadline &deadline)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL: a peer that hangs up must not end the program with SIGPIPE.
        const ssize_t sent = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (sent > 0) {
            done += sent;
        } else if (errno == EAGAIN || errno == EINTR) {
            if (const Step step = awaitDescriptor(fd, POLLOUT, deadline); step != Step::Done)
                return step;
        } else {
            return Step::Failed;
        }
    }
    return Step::Done;
}

Step receiveSome(int fd, QByteArray &into, const Deadline &deadline)
{
    for (;;) {
        if (const Step step = awaitDescriptor(fd, POLLIN, deadline); step != Step::Done)
            return step;
        char buffer[4096];
        iovec part{buffer, sizeof buffer};
        alignas(cmsghdr) char control[CMSG_SPACE(16 * sizeof(int))];
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
                continue;
            const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t i = 0; i < count; ++i) {
                int passed;
                std::memcpy(&passed, CMSG_DATA(c) + i * sizeof(int), sizeof passed);
                ::close(passed);
            }
        }
        if (got > 0) {
            into.append(buffer, got);
            return Step::Done;
        }
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        return Step::Failed;
    }
}

namespace {
// Waits for a non-blocking connect begun on fd.
Step connected(int fd, const Deadline &deadline)
{
    if (const Step step = awaitDescriptor(fd, POLLOUT, deadline); step != Step::Done)
        return step;
    int error = 0;
    socklen_t size = sizeof error;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
    return error == 0 ? Step::Done : Step::Failed;
}

Step closeUnlessDone(int &fd, Step step)
{
    if (step != Step::Done) {
        ::close(fd);
        fd = -1;
    }
    return step;
}
}

Step connectUnix(int &fd, const QByteArray &path, bool abstract, const Deadline &deadline)
{
    fd = -1;
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    if (path.isEmpty() || std::size_t(path.size()) + offset >= sizeof address.sun_path)
        return Step::Failed;
    std::memcpy(address.sun_path + offset, path.constData(), std::size_t(path.size()));
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + std::size_t(path.size()) + (abstract ? 0 : 1));
    // Non-blocking: a peer that has stopped taking connections (its queue full) would hold a
    // blocking connect for ever.
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return Step::Failed;
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), length) == 0)
            return Step::Done;
        if (errno == EINPROGRESS)
            return closeUnlessDone(fd, connected(fd, deadline));
        // A full backlog: a blocking connect would wait for room.
        if (errno == EAGAIN) {
            if (deadline.left() == 0)
                return closeUnlessDone(fd, Step::Silent);
            ::usleep(10000);
            continue;
        }
        if (errno != EINTR)
            return closeUnlessDone(fd, Step::Failed);
    }
}

namespace {
struct Lookup
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    addrinfo *result = nullptr;
    int error = 0;
};
}

Step connectTcp(int &fd, const QByteArray &host, const QByteArray &port, const QByteArray &family,
                const Deadline &deadline)
{
    fd = -1;
    addrinfo hints = {};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    if (family == "ipv4")
        hints.ai_family = AF_INET;
    else if (family == "ipv6")
        hints.ai_family = AF_INET6;
    else if (family.isEmpty())
        hints.ai_family = AF_UNSPEC;
    else
        return Step::Failed;

    // getaddrinfo() cannot be given a deadline: it runs on a thread that is left behind if the
    // name server is silent, and frees what it found if nobody waits for it any more.
    const auto lookup = std::make_shared<Lookup>();
    try {
        std::thread([lookup, host, port, hints] {
            addrinfo *result = nullptr;
            const int error = ::getaddrinfo(host.constData(), port.constData(), &hints, &result);
            const std::lock_guard<std::mutex> lock(lookup->mutex);
            if (lookup->abandoned) {
                if (result)
                    ::freeaddrinfo(result);
                return;
            }
            lookup->result = result;
            lookup->error = error;
            lookup->finished = true;
            lookup->done.notify_all();
        }).detach();
    } catch (const std::system_error &) {
        return Step::Failed;
    }
    addrinfo *found = nullptr;
    {
        std::unique_lock<std::mutex> lock(lookup->mutex);
        if (!lookup->done.wait_for(lock, std::chrono::milliseconds(deadline.left()), [&] { return lookup->finished; })) {
            lookup->abandoned = true;
            return Step::Silent;
        }
        if (lookup->error != 0)
            return Step::Failed;
        found = lookup->result;
    }
    Step step = Step::Failed;
    for (const addrinfo *candidate = found; candidate && step == Step::Failed; candidate = candidate->ai_next) {
        fd = ::socket(candidate->ai_family, candidate->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, candidate->ai_protocol);
        if (fd < 0)
            continue;
        if (::connect(fd, candidate->ai_addr, candidate->ai_addrlen) == 0)
            step = Step::Done;
        else
            step = errno == EINPROGRESS ? connected(fd, deadline) : Step::Failed;
        closeUnlessDone(fd, step);
    }
    ::freeaddrinfo(found);
    return step;
}

bool passesInChild(const std::function<bool()> &trial, int budgetMs)
{
    const Deadline deadline(budgetMs);
    int verdict[2];
    if (::pipe2(verdict, O_CLOEXEC) != 0)
        return false;
    // What is buffered would be written twice, once by each process.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(verdict[0]);
        ::close(verdict[1]);
        return false;
    }
    if (child == 0) {
        ::close(verdict[0]);
        // What the trial says on its way is not the user's to read, and a trial that aborts is no
        // crash to report.
        const int null = ::open("/dev/null", O_RDWR);
        for (int fd = 0; fd <= 2; ++fd)
            ::dup2(null, fd);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        const char passed = trial() ? 1 : 0;
        (void)!::write(verdict[1], &passed, 1);
        ::_exit(0);
    }
    ::close(verdict[1]);
    char passed = 0;
    bool answered = false;
    // The verdict, or end of file when the child ends without one.
    while (!answered && awaitDescriptor(verdict[0], POLLIN, deadline) == Step::Done) {
        const ssize_t got = ::read(verdict[0], &passed, 1);
        if (got >= 0 || errno != EINTR)
            answered = true;
        if (got <= 0)
            passed = 0;
    }
    ::close(verdict[0]);
    if (!answered)
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return answered && passed == 1;
}
