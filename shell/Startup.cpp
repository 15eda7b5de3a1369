#include "shell/Startup.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
#define TRAVOMEL_CHOOSE_PLATFORM 1
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstring>
#endif

const char *const NoDisplayText =
    "travomel : aucun affichage graphique (ni X11 ni Wayland) ; "
    "lancez le programme depuis une session de bureau.\n";

#ifdef TRAVOMEL_CHOOSE_PLATFORM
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
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // A socket file left by a compositor that has gone refuses the connection.
    const bool reached = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return reached;
}

bool waylandPluginInstalled()
{
    const QString platforms = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/");
    return QFileInfo::exists(platforms + QStringLiteral("libqwayland-generic.so"));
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

bool choosePlatform()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    if (waylandReachable() && waylandPluginInstalled()) {
        qputenv("QT_QPA_PLATFORM", "wayland");
        return true;
    }
    if (x11Reachable()) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        return true;
    }
    return false;
}
#else
bool waylandReachable() { return false; }
bool waylandPluginInstalled() { return false; }
bool x11Reachable() { return false; }
bool choosePlatform() { return true; }
#endif

void installFrenchTranslation(QApplication &app)
{
    auto *translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    else
        delete translator;
}
