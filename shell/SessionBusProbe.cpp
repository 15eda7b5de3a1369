#include "shell/SessionBusProbe.h"

#include <QElapsedTimer>
#include <QList>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
enum class Step { Done, Silent, Failed };

class Deadline
{
public:
    explicit Deadline(int ms)
        : m_ms(ms)
    {
        m_clock.start();
    }
    int left() const { return int(qMax<qint64>(m_ms - m_clock.elapsed(), 0)); }

private:
    QElapsedTimer m_clock;
    int m_ms;
};

// Waits for events on fd until the deadline: Done, Silent when the time is up, Failed on an error
// or a hang-up with nothing to read.
Step await(int fd, short events, const Deadline &deadline)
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
        // MSG_NOSIGNAL: a bus that hangs up must not end the program with SIGPIPE.
        const ssize_t sent = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (sent > 0) {
            done += sent;
        } else if (errno == EAGAIN || errno == EINTR) {
            if (const Step step = await(fd, POLLOUT, deadline); step != Step::Done)
                return step;
        } else {
            return Step::Failed;
        }
    }
    return Step::Done;
}

// Some bytes from the bus, whatever they are.
Step receive(int fd, QByteArray &into, const Deadline &deadline)
{
    if (const Step step = await(fd, POLLIN, deadline); step != Step::Done)
        return step;
    char buffer[256];
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0)
        return Step::Failed;
    into.append(buffer, got);
    return Step::Done;
}

void align(QByteArray &message, int to)
{
    while (message.size() % to != 0)
        message.append('\0');
}

void appendUint32(QByteArray &message, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        message.append(char((value >> (8 * i)) & 0xFF)); // little-endian, as the message says
}

// org.freedesktop.DBus.Hello, the call libdbus makes first on a bus: a little-endian method call
// with no body.
QByteArray helloMessage()
{
    QByteArray fields;
    const auto field = [&fields](char code, char type, const QByteArray &value) {
        align(fields, 8);
        fields.append(code).append('\1').append(type).append('\0');
        align(fields, 4);
        appendUint32(fields, quint32(value.size()));
        fields.append(value).append('\0');
    };
    // The fields start at offset 16 of the message, a multiple of 8: aligned here as there.
    field(1, 'o', "/org/freedesktop/DBus");
    field(6, 's', "org.freedesktop.DBus");
    field(2, 's', "org.freedesktop.DBus");
    field(3, 's', "Hello");
    QByteArray message("l\1\0\1", 4);
    appendUint32(message, 0); // body length
    appendUint32(message, 1); // serial
    appendUint32(message, quint32(fields.size()));
    message.append(fields);
    align(message, 8);
    return message;
}

// What libdbus sends on a fresh connection, and whether the bus answers it.
Step handshake(int fd, const Deadline &deadline)
{
    const QByteArray uid = QByteArray::number(qulonglong(::getuid())).toHex();
    if (const Step step = sendAll(fd, QByteArray(1, '\0') + "AUTH EXTERNAL " + uid + "\r\n", deadline); step != Step::Done)
        return step;
    QByteArray line;
    while (!line.contains("\r\n")) {
        if (const Step step = receive(fd, line, deadline); step != Step::Done)
            return step;
    }
    if (!line.startsWith("OK "))
        return Step::Failed; // refused: libdbus gives up at once as well
    if (const Step step = sendAll(fd, "BEGIN\r\n" + helloMessage(), deadline); step != Step::Done)
        return step;
    QByteArray reply;
    return receive(fd, reply, deadline);
}

// Connects to a Unix socket: Done, Failed (nothing listens there: libdbus fails at once and tries
// the next address) or Silent (it does not take the connection in time).
Step connectUnix(int fd, const QByteArray &path, bool abstract, const Deadline &deadline)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    if (path.isEmpty() || std::size_t(path.size()) + offset >= sizeof address.sun_path)
        return Step::Failed;
    std::memcpy(address.sun_path + offset, path.constData(), std::size_t(path.size()));
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + std::size_t(path.size()) + (abstract ? 0 : 1));
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), length) == 0)
            return Step::Done;
        if (errno == EINPROGRESS) {
            if (const Step step = await(fd, POLLOUT, deadline); step != Step::Done)
                return step;
            int error = 0;
            socklen_t size = sizeof error;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
            return error == 0 ? Step::Done : Step::Failed;
        }
        // A full backlog: a blocking connect, libdbus's, would wait for room.
        if (errno == EAGAIN) {
            if (deadline.left() == 0)
                return Step::Silent;
            ::usleep(10000);
            continue;
        }
        if (errno != EINTR)
            return Step::Failed;
    }
}
}

bool sessionBusSilent(const QByteArray &address, int budgetMs)
{
    const Deadline deadline(budgetMs);
    // libdbus tries the addresses in turn until one connects.
    for (const QByteArray &entry : address.split(';')) {
        const int colon = entry.indexOf(':');
        if (colon < 0)
            continue;
        if (entry.left(colon) != "unix")
            return false; // not ours to judge
        QByteArray path;
        bool abstract = false;
        for (const QByteArray &pair : entry.mid(colon + 1).split(',')) {
            if (pair.startsWith("path=")) {
                path = QByteArray::fromPercentEncoding(pair.mid(5));
            } else if (pair.startsWith("abstract=")) {
                path = QByteArray::fromPercentEncoding(pair.mid(9));
                abstract = true;
            }
        }
        if (path.isEmpty())
            continue;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return false;
        const Step connected = connectUnix(fd, path, abstract, deadline);
        // Nothing listens there: the next address, as libdbus would.
        if (connected == Step::Failed) {
            ::close(fd);
            continue;
        }
        // Connected, libdbus goes no further down the list whatever the bus says.
        const Step answered = connected == Step::Done ? handshake(fd, deadline) : connected;
        ::close(fd);
        return answered == Step::Silent;
    }
    return false;
}
