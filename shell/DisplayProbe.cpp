#include "shell/DisplayProbe.h"

#include "shell/ProbeIo.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QScreen>

#include <cstring>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {
// The wire format: a message is the object's id, then its size (header included, a multiple of 4)
// in the high half of a word and the opcode in the low half, in the host's byte order.
void appendRequest(QByteArray &to, quint32 object, quint16 opcode, quint32 newId)
{
    const quint32 words[3] = {object, (quint32(12) << 16) | opcode, newId};
    to.append(reinterpret_cast<const char *>(words), sizeof words);
}

constexpr quint32 DisplayObject = 1;   // wl_display, always object 1
constexpr quint32 Callback = 3;        // our wl_display.sync's wl_callback
constexpr quint16 SyncRequest = 0;     // wl_display.sync
constexpr quint16 RegistryRequest = 1; // wl_display.get_registry
constexpr quint16 ErrorEvent = 0;      // wl_display.error
constexpr quint16 DoneEvent = 0;       // wl_callback.done
constexpr quint32 LargestMessage = 64 * 1024;
}

bool waylandAnswers(int budgetMs)
{
    const Deadline deadline(budgetMs);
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
    int fd = -1;
    // A socket file left by a compositor that has gone refuses the connection.
    if (connectUnix(fd, path, false, deadline) != Step::Done)
        return false;
    // What a client asks first: the registry (object 2), then a sync (object 3) whose done event
    // comes once the compositor has answered everything before it.
    QByteArray requests;
    appendRequest(requests, DisplayObject, RegistryRequest, 2);
    appendRequest(requests, DisplayObject, SyncRequest, Callback);
    Step step = sendAll(fd, requests, deadline);
    QByteArray received;
    bool done = false;
    while (step == Step::Done && !done) {
        step = receiveSome(fd, received, deadline);
        qsizetype at = 0;
        while (step == Step::Done && !done && received.size() - at >= 8) {
            quint32 header[2];
            std::memcpy(header, received.constData() + at, sizeof header);
            const quint32 size = header[1] >> 16;
            const quint16 opcode = header[1] & 0xFFFF;
            // libwayland drops a connection that sends less than a header, or out of step.
            if (size < 8 || size % 4 != 0 || size > LargestMessage) {
                step = Step::Failed;
                break;
            }
            if (received.size() - at < qsizetype(size))
                break;
            if (header[0] == DisplayObject && opcode == ErrorEvent)
                step = Step::Failed;
            else if (header[0] == Callback && opcode == DoneEvent)
                done = true;
            at += size;
        }
        received.remove(0, at);
    }
    ::close(fd);
    return done;
}

bool waylandPluginInstalled(const QByteArray &name)
{
    // qt6-wayland's two plugins; any other Wayland variant is tried out as any other platform.
    const QString platforms = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/");
    if (name == "wayland")
        return QFileInfo::exists(platforms + QStringLiteral("libqwayland-generic.so"));
    if (name == "wayland-egl")
        return QFileInfo::exists(platforms + QStringLiteral("libqwayland-egl.so"));
    return true;
}

bool x11Answers(int budgetMs)
{
    // A DISPLAY left over from a closed session fails here instead of aborting inside Qt; one
    // whose server takes the connection and never answers is given up at the deadline.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    return passesInChild([] {
        xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
        const bool reached = xcb_connection_has_error(connection) == 0;
        xcb_disconnect(connection);
        return reached;
    }, budgetMs);
}

namespace {
// Qt ends the process on a fatal message; in the trial that is a plain "no".
void fatalEndsTrial(QtMsgType type, const QMessageLogContext &, const QString &)
{
    if (type == QtFatalMsg)
        ::_exit(1);
}
}

bool platformStarts(const QByteArray &entry, int budgetMs)
{
    return passesInChild([&entry] {
        qputenv("QT_QPA_PLATFORM", entry);
        qInstallMessageHandler(fatalEndsTrial);
        int argc = 1;
        char name[] = "platform-trial";
        char *argv[] = {name, nullptr};
        bool screen = false;
        {
            // Taken down before the verdict: a platform that switched a console to graphics mode
            // puts it back before the program takes it in turn.
            QGuiApplication app(argc, argv);
            screen = QGuiApplication::primaryScreen() != nullptr;
        }
        return screen;
    }, budgetMs);
}
