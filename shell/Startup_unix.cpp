#include "shell/Startup.h"

#include "shell/SessionBusProbe.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstring>

bool waylandReachable()
{
    // The compositor's socket, as libwayland finds it: an absolute WAYLAND_DISPLAY, or that name
    // under XDG_RUNTIME_DIR.
    const QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty())
        return false;
    QByteArray path = name;
    if (!name.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return false;
        path = runtime + '/' + name;
    }
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (std::size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    // Non-blocking: a compositor that has stopped taking connections (its queue full) would hold
    // a blocking connect, and the program, for ever; one that cannot take ours cannot run us either.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    // A socket file left by a compositor that has gone refuses the connection.
    const bool reached = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return reached;
}

bool waylandPluginInstalled(const QByteArray &name)
{
    // qt6-wayland's two plugins; any other Wayland variant is left to Qt.
    const QString platforms = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/");
    if (name == "wayland")
        return QFileInfo::exists(platforms + QStringLiteral("libqwayland-generic.so"));
    if (name == "wayland-egl")
        return QFileInfo::exists(platforms + QStringLiteral("libqwayland-egl.so"));
    return true;
}

bool x11Reachable()
{
    // The connection Qt's xcb plugin would make, authorisation included; a DISPLAY left over from a
    // closed session fails here instead of aborting inside Qt.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const bool reached = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return reached;
}

namespace {
// Whether Qt's platform of that name can start here; true for those we cannot tell about
// (offscreen, minimal, vnc...), which are Qt's to judge.
bool platformCanStart(const QByteArray &name)
{
    if (name == "xcb")
        return x11Reachable();
    if (name.startsWith("wayland"))
        return waylandReachable() && waylandPluginInstalled(name);
    return true;
}
}

bool choosePlatform()
{
    // The user's own choice, in Qt's syntax: "name[:options]", or several of them separated by ';',
    // tried in turn. The ones that cannot start here are dropped, as Qt would abort on them.
    if (const QByteArray given = qgetenv("QT_QPA_PLATFORM"); !given.trimmed().isEmpty()) {
        QList<QByteArray> kept;
        for (const QByteArray &entry : given.split(';')) {
            const qsizetype colon = entry.indexOf(':');
            const QByteArray name = (colon < 0 ? entry : entry.left(colon)).trimmed().toLower();
            if (!name.isEmpty() && platformCanStart(name))
                kept << entry;
        }
        if (kept.isEmpty())
            return false;
        qputenv("QT_QPA_PLATFORM", kept.join(';'));
        return true;
    }
    if (waylandReachable() && waylandPluginInstalled("wayland")) {
        qputenv("QT_QPA_PLATFORM", "wayland");
        return true;
    }
    if (x11Reachable()) {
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
    // Where libdbus will look: the address given, else the user's bus under XDG_RUNTIME_DIR.
    QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty()) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty() || ::access((runtime + "/bus").constData(), F_OK) != 0)
            return;
        address = "unix:path=" + runtime + "/bus";
    }
    if (!sessionBusSilent(address, SessionBusBudgetMs))
        return;
    // Qt's accessibility bridge and the suspend inhibitor would wait on it, the bridge before the
    // window shows: an address that fails at once makes them do without. A path under /dev/null
    // can never be created.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null/no-session-bus");
    qunsetenv("AT_SPI_BUS_ADDRESS");
}

QByteArrayList commandLineArguments(int argc, char *argv[])
{
    // The bytes themselves: a name that is not valid UTF-8 would not survive a QString.
    QByteArrayList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QByteArray(argv[i]);
    return arguments;
}

bool printToConsole(const QString &out, const QString &err)
{
    std::fputs(out.toUtf8().constData(), stdout);
    std::fputs(err.toUtf8().constData(), stderr);
    return true;
}

// Qt's default style on Linux (Fusion, or the desktop's) is kept.
void applySystemLook() {}

void installFrenchTranslation(QApplication &app)
{
    auto *translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    else
        delete translator;
}
