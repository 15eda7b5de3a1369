#include "shell/Startup.h"

#include "shell/DisplayProbe.h"
#include "shell/SessionBusProbe.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Whether Qt's platform named by entry ("name[:options]") can start here: xcb and Wayland by their
// own probes, any other tried out in a child (a plugin missing, or one that finds no device).
bool platformCanStart(const QByteArray &entry)
{
    const qsizetype colon = entry.indexOf(':');
    const QByteArray name = (colon < 0 ? entry : entry.left(colon)).trimmed().toLower();
    if (name.isEmpty())
        return false;
    if (name == "xcb")
        return x11Answers();
    if (name.startsWith("wayland")) {
        if (!waylandAnswers() || !waylandPluginInstalled(name))
            return false;
        return name == "wayland" || name == "wayland-egl" || platformStarts(entry.trimmed());
    }
    return platformStarts(entry.trimmed());
}
}

bool choosePlatform()
{
    // The user's own choice, tried in turn; Qt itself moves on only from a plugin it cannot load,
    // and aborts on one that cannot start.
    if (const QByteArray given = qgetenv("QT_QPA_PLATFORM"); !given.trimmed().isEmpty()) {
        for (const QByteArray &entry : given.split(';')) {
            if (platformCanStart(entry)) {
                qputenv("QT_QPA_PLATFORM", entry.trimmed());
                return true;
            }
        }
        return false;
    }
    if (waylandPluginInstalled("wayland") && waylandAnswers()) {
        qputenv("QT_QPA_PLATFORM", "wayland");
        return true;
    }
    if (x11Answers()) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        return true;
    }
    return false;
}

void reopenClosedStandardDescriptors()
{
    // In order: each open() takes the lowest free number, which is then the one that was closed.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

void leaveOutSilentSessionBus()
{
    QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty())
        address = defaultSessionBusAddress();
    const SessionBusProbe bus = probeSessionBus(address);
    if (bus.silent) {
        // Qt's accessibility bridge and the suspend inhibitor would wait on it, the bridge before
        // the window shows: an address that fails at once makes them do without. A path under
        // /dev/null can never be created.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null/no-session-bus");
        qunsetenv("AT_SPI_BUS_ADDRESS");
    } else if (!bus.launched.isEmpty()) {
        // The bus autolaunch started or found: libdbus goes there rather than launch it again.
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.launched);
    }
}

QByteArrayList commandLineArguments(int argc, char *argv[])
{
    // The bytes themselves: a name that is not valid UTF-8 would not survive a QString.
    QByteArrayList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QByteArray(argv[i]);
    return arguments;
}

namespace {
// The text, flushed: a full disk says so only when the buffer goes out. 0, or errno.
int put(std::FILE *stream, const QString &text)
{
    if (text.isEmpty())
        return 0;
    errno = 0;
    const bool failed = std::fputs(text.toUtf8().constData(), stream) < 0 || std::fflush(stream) != 0;
    const int error = failed ? (errno != 0 ? errno : EIO) : 0;
    std::clearerr(stream);
    return error;
}
}

ConsolePrint printToConsole(const QString &out, const QString &err)
{
    ConsolePrint print;
    int error = put(stdout, out);
    if (const int onErr = put(stderr, err); error == 0)
        error = onErr;
    print.written = error == 0;
    print.diskFull = error == ENOSPC;
    print.systemError = error;
    return print;
}

// Qt's default style on Linux (Fusion, or the desktop's) is kept.
void applySystemLook() {}
