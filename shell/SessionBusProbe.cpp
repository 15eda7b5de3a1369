#include "shell/SessionBusProbe.h"

#include "shell/ProbeIo.h"

#include <QCryptographicHash>
#include <QList>
#include <QRandomGenerator>

#include <optional>
#include <utility>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// One entry of an address, "method:key=value,key=value", its values unescaped.
struct Entry
{
    QByteArray method;
    QList<std::pair<QByteArray, QByteArray>> pairs;

    bool has(const char *key) const
    {
        for (const auto &pair : pairs) {
            if (pair.first == key)
                return true;
        }
        return false;
    }
    QByteArray value(const char *key) const
    {
        for (const auto &pair : pairs) {
            if (pair.first == key)
                return pair.second; // the first, as libdbus reads it
        }
        return {};
    }
};

bool unescape(const QByteArray &text, QByteArray &into)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            into.append(text[i]);
            continue;
        }
        const QByteArray digits = text.mid(i + 1, 2);
        bool ok = digits.size() == 2 && std::isxdigit(uchar(digits[0])) && std::isxdigit(uchar(digits[1]));
        if (!ok)
            return false;
        into.append(char(digits.toUInt(&ok, 16)));
        i += 2;
    }
    return true;
}

// libdbus's reading of an address: entries separated by ';' (one may end it); any fault and it
// takes none of them.
std::optional<QList<Entry>> parseAddress(QByteArray address)
{
    if (address.endsWith(';'))
        address.chop(1);
    if (address.isEmpty())
        return std::nullopt;
    QList<Entry> entries;
    for (const QByteArray &text : address.split(';')) {
        const qsizetype colon = text.indexOf(':');
        if (colon <= 0)
            return std::nullopt;
        Entry entry;
        entry.method = text.left(colon);
        const QByteArray rest = text.mid(colon + 1);
        if (!rest.isEmpty()) {
            for (const QByteArray &pair : rest.split(',')) {
                const qsizetype equals = pair.indexOf('=');
                QByteArray value;
                if (equals <= 0 || equals == pair.size() - 1 || !unescape(pair.mid(equals + 1), value))
                    return std::nullopt;
                entry.pairs.append({pair.left(equals), value});
            }
        }
        entries << entry;
    }
    return entries;
}

// The bus's side of the conversation, read as it comes.
class Conversation
{
public:
    Conversation(int fd, const Deadline &deadline)
        : m_fd(fd)
        , m_deadline(deadline)
    {
    }
    Step send(const QByteArray &bytes) { return sendAll(m_fd, bytes, m_deadline); }
    // An authentication line, without its CR LF.
    Step line(QByteArray &text)
    {
        for (;;) {
            const qsizetype end = m_buffer.indexOf("\r\n");
            if (end >= 0) {
                text = m_buffer.left(end);
                m_buffer.remove(0, end + 2);
                return Step::Done;
            }
            if (m_buffer.size() > 16384) // libdbus's own limit on a line
                return Step::Failed;
            if (const Step step = receiveSome(m_fd, m_buffer, m_deadline); step != Step::Done)
                return step;
        }
    }
    Step fill(qsizetype size)
    {
        while (m_buffer.size() < size) {
            if (const Step step = receiveSome(m_fd, m_buffer, m_deadline); step != Step::Done)
                return step;
        }
        return Step::Done;
    }
    // Reads size bytes without keeping them.
    Step skip(quint64 size)
    {
        while (size > 0) {
            if (m_buffer.isEmpty()) {
                if (const Step step = receiveSome(m_fd, m_buffer, m_deadline); step != Step::Done)
                    return step;
            }
            const qsizetype taken = qsizetype(qMin<quint64>(size, quint64(m_buffer.size())));
            m_buffer.remove(0, taken);
            size -= quint64(taken);
        }
        return Step::Done;
    }
    const QByteArray &buffer() const { return m_buffer; }
    void drop(qsizetype size) { m_buffer.remove(0, size); }

private:
    int m_fd;
    const Deadline &m_deadline;
    QByteArray m_buffer;
};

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
// with no body, serial 1.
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

quint32 wordAt(const QByteArray &bytes, qsizetype at, bool little)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i) {
        const quint32 byte = uchar(bytes[at + (little ? 3 - i : i)]);
        value = (value << 8) | byte;
    }
    return value;
}

// The REPLY_SERIAL field of a message's header fields (which start 8-aligned), or 0.
quint32 replySerial(const QByteArray &fields, bool little)
{
    qsizetype at = 0;
    const auto alignTo = [&at](qsizetype to) { at = (at + to - 1) / to * to; };
    while (true) {
        alignTo(8);
        if (at + 3 > fields.size())
            return 0;
        const char code = fields[at];
        const int signatureSize = uchar(fields[at + 1]);
        if (signatureSize != 1 || at + 4 > fields.size())
            return 0;
        const char type = fields[at + 2];
        at += 4; // code, signature length, the signature and its NUL
        switch (type) {
        case 'u':
        case 'h':
            alignTo(4);
            if (at + 4 > fields.size())
                return 0;
            if (code == 5 && type == 'u')
                return wordAt(fields, at, little);
            at += 4;
            break;
        case 's':
        case 'o':
            alignTo(4);
            if (at + 4 > fields.size())
                return 0;
            at += 4 + qsizetype(wordAt(fields, at, little)) + 1;
            break;
        case 'g':
            if (at + 1 > fields.size())
                return 0;
            at += 1 + uchar(fields[at]) + 1;
            break;
        default:
            return 0;
        }
    }
}

// Messages until the reply to Hello (a return or an error for serial 1), each read to its end.
Step awaitHelloReply(Conversation &bus)
{
    // A header's fields are a few dozen bytes; libdbus refuses a message over 128 MiB.
    constexpr quint32 LargestFields = 64 * 1024;
    constexpr quint32 LargestBody = 128 * 1024 * 1024;
    for (;;) {
        if (const Step step = bus.fill(16); step != Step::Done)
            return step;
        const char order = bus.buffer()[0];
        if (order != 'l' && order != 'B')
            return Step::Failed;
        const bool little = order == 'l';
        const int type = uchar(bus.buffer()[1]);
        const quint32 body = wordAt(bus.buffer(), 4, little);
        const quint32 fields = wordAt(bus.buffer(), 12, little);
        if (fields > LargestFields || body > LargestBody)
            return Step::Failed;
        const qsizetype headerEnd = 16 + qsizetype((fields + 7) / 8 * 8);
        if (const Step step = bus.fill(headerEnd); step != Step::Done)
            return step;
        const bool reply = (type == 2 || type == 3) && replySerial(bus.buffer().mid(16, fields), little) == 1;
        bus.drop(headerEnd);
        if (const Step step = bus.skip(body); step != Step::Done)
            return step;
        if (reply)
            return Step::Done;
    }
}

QByteArray homeFolder()
{
    const QByteArray home = qgetenv("HOME");
    if (!home.isEmpty())
        return home;
    const passwd *user = ::getpwuid(::getuid());
    return user && user->pw_dir ? QByteArray(user->pw_dir) : QByteArray();
}

// The cookie of that id in ~/.dbus-keyrings/context, as libdbus reads it: the folder ours alone,
// the context a plain name (it comes from the bus: no way out of the folder).
QByteArray keyringCookie(const QByteArray &context, const QByteArray &id)
{
    if (context.isEmpty())
        return {};
    for (const char c : context) {
        if (c <= ' ' || c > '~' || c == '/' || c == '\\' || c == '.')
            return {};
    }
    const QByteArray folder = homeFolder() + "/.dbus-keyrings";
    struct stat status;
    if (::lstat(folder.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid()
        || (status.st_mode & 077) != 0)
        return {};
    const int fd = ::open((folder + '/' + context).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray text;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        char buffer[4096];
        ssize_t got;
        while (text.size() < 64 * 1024 && (got = ::read(fd, buffer, sizeof buffer)) > 0)
            text.append(buffer, got);
    }
    ::close(fd);
    for (const QByteArray &line : text.split('\n')) {
        const QByteArrayList words = line.simplified().split(' ');
        if (words.size() == 3 && words[0] == id)
            return words[2];
    }
    return {};
}

// The answer to the bus's DBUS_COOKIE_SHA1 challenge "context id challenge".
QByteArray cookieAnswer(const QByteArray &challenge)
{
    const QByteArrayList words = challenge.split(' ');
    const QByteArray cookie = words.size() == 3 ? keyringCookie(words[0], words[1]) : QByteArray();
    if (cookie.isEmpty())
        return "ERROR \"Don't have the requested cookie ID\"\r\n";
    quint32 random[4];
    QRandomGenerator::system()->fillRange(random);
    const QByteArray ours = QByteArray(reinterpret_cast<const char *>(random), sizeof random).toHex();
    const QByteArray digest = QCryptographicHash::hash(words[2] + ':' + ours + ':' + cookie, QCryptographicHash::Sha1);
    return "DATA " + (ours + ' ' + digest.toHex()).toHex() + "\r\n";
}

// libdbus's client side: the mechanisms it knows, in its order, each with its first words.
Step authenticate(Conversation &bus, bool unixSocket)
{
    const QByteArray uid = QByteArray::number(qulonglong(::getuid())).toHex();
    const auto auth = [&uid](const QByteArray &mechanism) {
        const QByteArray initial = mechanism == "ANONYMOUS" ? QByteArray("start-up probe").toHex() : uid;
        return "AUTH " + mechanism + ' ' + initial + "\r\n";
    };
    const QByteArrayList known = {"EXTERNAL", "DBUS_COOKIE_SHA1", "ANONYMOUS"};
    QByteArray current = "EXTERNAL";
    QByteArrayList next;
    bool offered = false;
    if (const Step step = bus.send(QByteArray(1, '\0') + auth(current)); step != Step::Done)
        return step;
    for (;;) {
        QByteArray line;
        if (const Step step = bus.line(line); step != Step::Done)
            return step;
        if (line.startsWith("OK "))
            break;
        Step step = Step::Failed;
        if (line.startsWith("REJECTED")) {
            // The first refusal lists what the bus takes: those libdbus knows are tried in turn.
            if (!offered) {
                for (const QByteArray &name : line.mid(8).simplified().split(' ')) {
                    if (known.contains(name) && name != current && !next.contains(name))
                        next << name;
                }
                offered = true;
            }
            if (next.isEmpty())
                return Step::Failed; // libdbus gives up at once as well
            current = next.takeFirst();
            step = bus.send(auth(current));
        } else if (line.startsWith("DATA ") && current == "DBUS_COOKIE_SHA1") {
            step = bus.send(cookieAnswer(QByteArray::fromHex(line.mid(5))));
        }
        if (step != Step::Done)
            return step;
    }
    if (unixSocket) {
        QByteArray line;
        if (const Step step = bus.send("NEGOTIATE_UNIX_FD\r\n"); step != Step::Done)
            return step;
        if (const Step step = bus.line(line); step != Step::Done)
            return step;
        if (line != "AGREE_UNIX_FD" && !line.startsWith("ERROR"))
            return Step::Failed;
    }
    return bus.send("BEGIN\r\n" + helloMessage());
}

QByteArray machineId()
{
    for (const char *path : {"/var/lib/dbus/machine-id", "/etc/machine-id"}) {
        if (FILE *file = std::fopen(path, "re")) {
            char text[64] = {};
            const bool read = std::fgets(text, sizeof text, file) != nullptr;
            std::fclose(file);
            const QByteArray id = QByteArray(text).trimmed();
            if (read && id.size() == 32 && QByteArray::fromHex(id).toHex() == id.toLower())
                return id;
        }
    }
    return {};
}

// dbus-launch --autolaunch, as libdbus runs it: its first word (up to a NUL) is the bus address.
Step autolaunch(QByteArray &address, const Deadline &deadline)
{
    const QByteArray machine = machineId();
    if (qEnvironmentVariableIsEmpty("DISPLAY") || machine.isEmpty())
        return Step::Failed;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return Step::Failed;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(out[0]);
        ::close(out[1]);
        return Step::Failed;
    }
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(out[1], 1);
        ::dup2(null, 2);
        ::closefrom(3);
        char program[] = "dbus-launch", option[] = "--autolaunch", binary[] = "--binary-syntax",
             closeStderr[] = "--close-stderr";
        QByteArray id = machine;
        char *argv[] = {program, option, id.data(), binary, closeStderr, nullptr};
        ::execv("/usr/bin/dbus-launch", argv);
        ::execvp(program, argv);
        ::_exit(1);
    }
    ::close(out[1]);
    QByteArray said;
    bool ended = false;
    while (!ended) {
        if (awaitDescriptor(out[0], POLLIN, deadline) == Step::Silent)
            break;
        char buffer[512];
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        if (got > 0)
            said.append(buffer, got);
        else if (got == 0 || errno != EINTR)
            ended = true;
    }
    ::close(out[0]);
    if (!ended)
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!ended)
        return Step::Silent;
    address = said.left(said.indexOf('\0')).trimmed();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && !address.isEmpty() ? Step::Done : Step::Failed;
}

// The 16 bytes a nonce-tcp bus expects before anything else.
QByteArray nonce(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray bytes;
    struct stat status;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        char buffer[16];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == sizeof buffer)
            bytes = QByteArray(buffer, got);
    }
    ::close(fd);
    return bytes;
}

SessionBusProbe probe(const QByteArray &address, const Deadline &deadline, bool mayLaunch)
{
    const std::optional<QList<Entry>> entries = parseAddress(address);
    if (!entries)
        return {};
    // libdbus tries the entries in turn until one connects.
    for (const Entry &entry : *entries) {
        int fd = -1;
        Step step = Step::Failed;
        const bool unixSocket = entry.method == "unix";
        if (unixSocket) {
            // tmpdir, dir and runtime name where a bus listens, not where a client connects.
            if (!entry.has("tmpdir") && entry.has("path") != entry.has("abstract")) {
                const bool abstract = entry.has("abstract");
                step = connectUnix(fd, entry.value(abstract ? "abstract" : "path"), abstract, deadline);
            }
        } else if (entry.method == "tcp" || entry.method == "nonce-tcp") {
            const bool withNonce = entry.method == "nonce-tcp";
            const QByteArray bytes = withNonce ? nonce(entry.value("noncefile")) : QByteArray();
            if (entry.has("port") && (!withNonce || !bytes.isEmpty())) {
                const QByteArray host = entry.has("host") ? entry.value("host") : QByteArray("localhost");
                step = connectTcp(fd, host, entry.value("port"), entry.value("family"), deadline);
                if (step == Step::Done && withNonce && (step = sendAll(fd, bytes, deadline)) != Step::Done) {
                    ::close(fd);
                    fd = -1;
                }
            }
        } else if (entry.method == "unixexec") {
            if (entry.has("path"))
                return {true, {}};
        } else if (entry.method == "autolaunch" && mayLaunch) {
            QByteArray launched;
            step = autolaunch(launched, deadline);
            if (step == Step::Done) {
                SessionBusProbe found = probe(launched, deadline, false);
                found.launched = launched;
                return found;
            }
        }
        if (step == Step::Failed)
            continue;
        if (step == Step::Silent)
            return {true, {}};
        // Connected: libdbus goes no further down the list, whatever the bus says.
        Conversation bus(fd, deadline);
        Step answered = authenticate(bus, unixSocket);
        if (answered == Step::Done)
            answered = awaitHelloReply(bus);
        ::close(fd);
        return {answered == Step::Silent, {}};
    }
    return {};
}

// libdbus's escaping of an address value: these bytes as they are, the others as %XX.
QByteArray escaped(const QByteArray &value)
{
    QByteArray text;
    for (const char c : value) {
        if (std::isalnum(uchar(c)) || QByteArray("-_/.\\*").contains(c))
            text.append(c);
        else
            text.append('%').append(QByteArray(1, c).toHex());
    }
    return text;
}
}

SessionBusProbe probeSessionBus(const QByteArray &address, int budgetMs)
{
    const Deadline deadline(budgetMs);
    return probe(address, deadline, true);
}

QByteArray defaultSessionBusAddress()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        const QByteArray path = runtime + "/bus";
        struct stat status;
        if (::lstat(path.constData(), &status) == 0 && status.st_uid == ::getuid() && S_ISSOCK(status.st_mode))
            return "unix:path=" + escaped(path);
    }
    return "autolaunch:";
}
