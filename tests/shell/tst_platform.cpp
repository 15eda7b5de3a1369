/*
 * Checks how the program copes with displays, compositors and session buses that answer, refuse,
 * stall or trickle, by setting environment variables and calling choosePlatform, waylandAnswers,
 * probeSessionBus and leaveOutSilentSessionBus. The set-up slot builds the surroundings once:
 * Xvfb, sockets that listen but are never served, scripted Python peers, dbus-daemon where it is
 * installed, and a fake dbus-launch. Their addresses go into a table of labels, which expand()
 * puts into the rows of the data slots. Each test slot then sets its variables through a local
 * Environment, makes one call and compares the outcome. The rows share these peers, so they rely
 * on the set-up having finished and on the clean-up coming last.
 */
#include "shell/DisplayProbe.h"
#include "shell/SessionBusProbe.h"
#include "shell/Startup.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {
// A Unix socket at path (in the abstract namespace if path starts with a NUL); listening, it stands
// for a peer that takes connections and never says a word, closed for one that has gone and left
// its socket file behind.
int makeSocket(const QByteArray &path, bool listening)
{
    // Gives the descriptor of a listening socket, 0 for one bound and closed again, and -1 on
    // failure. The 0 is only a sign of success, so callers test the closed kind with == 0 and the
    // listening kind with >= 0.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The copy stops one byte short of sun_path, so the zeroed structure always ends the path with
    // a NUL.
    const std::size_t size = std::min(std::size_t(path.size()), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path, path.constData(), size);
    // A path in the file system counts its closing NUL, while an abstract name is exactly the
    // bytes given, and one byte more would make it another name. With sun_path at offset 2,
    // "/tmp/x" gives 2 + 6 + 1 = 9, and a NUL followed by "/tmp/x" gives 2 + 7 + 0 = 9.
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + size + (path.startsWith('\0') ? 0 : 1));
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr *>(&address), length) != 0)
        return -1;
    // Never accepted: room for every case's connection.
    if (listening && ::listen(fd, 64) != 0)
        return -1;
    // Closing does not unlink the file, so a later connection finds the path and is refused at
    // once instead of waiting.
    if (!listening) {
        ::close(fd);
        return 0;
    }
    return fd;
}

// Sets or (empty value) removes an environment variable for one case, and puts it back after.
class Environment
{
public:
    // Restoring in the destructor covers the early returns too: QCOMPARE, QVERIFY and QSKIP leave
    // the test function on the spot. A null value marks a variable that was not set before, as
    // distinct from one set to an empty string.
    ~Environment()
    {
        for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
            if (it.value().isNull())
                qunsetenv(it.key().constData());
            else
                qputenv(it.key().constData(), it.value());
        }
    }
    void set(const char *name, const QByteArray &value)
    {
        // Only the first call for a name saves its value. A second one would otherwise record the
        // test's own value as the original.
        if (!m_saved.contains(name))
            m_saved.insert(name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray());
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

private:
    QMap<QByteArray, QByteArray> m_saved;
};

bool platformDevicesHere()
{
    // Where a framebuffer or a DRM device exists, linuxfb or eglfs may start for real.
    return QFile::exists(QStringLiteral("/dev/fb0")) || QFile::exists(QStringLiteral("/dev/dri"));
}
}

// Qt Test runs initTestCase first and cleanupTestCase last, and calls each test slot once for
// every row of the slot with the same name and "_data". The private members are what the set-up
// leaves for the rows; the test slots only read them.
class TestPlatform : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void choice_data();
    void choice();
    void compositor_data();
    void compositor();
    void sessionBus_data();
    void sessionBus();
    void leftOut_data();
    void leftOut();

private:
    QByteArray expand(QByteArray text) const;

    QProcess m_xvfb;
    QProcess m_bus;
    QProcess m_tcpBus;
    QProcess m_peers;
    // A label is entered only once its peer has given an address. A missing dbus-daemon therefore
    // shows as a label that expand() leaves in the text.
    QMap<QByteArray, QByteArray> m_addresses; // a peer's label ("{slow-hello}") to its address
    QByteArray m_display;
    QByteArray m_staleDisplay;
    QByteArray m_silentDisplay;
    // The lock file, then the socket file, of the silent display. Both lie in /tmp outside the
    // temporary folders, so cleanupTestCase has to remove them by name.
    QByteArray m_silentDisplayFiles[2];
    QTemporaryDir m_runtime;
    QTemporaryDir m_home;
    QByteArray m_savedHome;
    // In order: the silent bus by path, the silent bus by abstract name, the silent X display by
    // path, and the same display by abstract name. The descriptors must stay open while the cases
    // run, since a closed socket would refuse connections instead of staying silent. -1 marks one
    // not made.
    int m_silentSockets[4] = {-1, -1, -1, -1};
};

void TestPlatform::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    QVERIFY(m_home.isValid());
    const QByteArray runtime = QFile::encodeName(m_runtime.path());
    // The cookie bus writes its keyring there, and the probe reads it there, as libdbus does.
    m_savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(m_home.path()));

    // Xvfb picks a free display itself and tells which on its standard output.
    m_xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                          QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                          // No reset between the cases' connections.
                                          QStringLiteral("-noreset")});
    // A skip in the set-up skips all the test slots of the class.
    if (!m_xvfb.waitForStarted())
        QSKIP("Xvfb is not installed (Debian package xvfb)");
    // One read may bring only part of a line, so the wait goes on until a whole line is there. It
    // gives up when 20 seconds pass with nothing new or when Xvfb ends; the line is then empty,
    // m_display is just ":" and the size check below fails.
    while (!m_xvfb.canReadLine() && m_xvfb.waitForReadyRead(20000)) {
    }
    m_display = ':' + m_xvfb.readLine().trimmed();
    QVERIFY2(m_display.size() > 1, "Xvfb gave no display number");
    // Display numbers nobody serves (no socket, no lock file): one left so, one where a socket
    // takes connections and never answers, held by a lock of ours and the abstract socket so that
    // no X server takes it.
    for (int n = 90; n < 200 && m_silentDisplay.isEmpty(); ++n) {
        const QByteArray socket = "/tmp/.X11-unix/X" + QByteArray::number(n);
        const QByteArray lock = "/tmp/.X" + QByteArray::number(n) + "-lock";
        // Either file is enough to treat the number as taken. With 90 in use and 91 and 92 free,
        // 91 becomes the stale display and 92 the silent one.
        if (QFile::exists(QString::fromLatin1(socket)) || QFile::exists(QString::fromLatin1(lock)))
            continue;
        if (m_staleDisplay.isEmpty()) {
            m_staleDisplay = ':' + QByteArray::number(n);
            continue;
        }
        QFile lockFile(QString::fromLatin1(lock));
        // NewOnly fails if the file has appeared since the check above, so two processes cannot
        // both take the number; the search then goes on to the next.
        if (!lockFile.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            continue;
        // An X lock file holds the owner's process id, right-justified in ten columns, and a
        // newline: 4321 is written as six spaces and "4321". An X server that finds the id of a
        // living process leaves the lock alone, so this one holds while the test runs.
        lockFile.write(QByteArray::number(::getpid()).rightJustified(10, ' ') + '\n');
        lockFile.close();
        // Noted before the sockets are made, so the lock is removed even if the check on them
        // fails.
        m_silentDisplayFiles[0] = lock;
        m_silentSockets[2] = makeSocket(socket, true);
        m_silentSockets[3] = makeSocket('\0' + socket, true);
        QVERIFY(m_silentSockets[2] >= 0 && m_silentSockets[3] >= 0);
        // Noted only after both sockets are bound, because a failed bind can mean that the file at
        // this path belongs to another process.
        m_silentDisplayFiles[1] = socket;
        m_silentDisplay = ':' + QByteArray::number(n);
    }
    QVERIFY(!m_silentDisplay.isEmpty());

    m_silentSockets[0] = makeSocket(runtime + "/bus-silent", true);
    m_silentSockets[1] = makeSocket(QByteArray(1, '\0') + runtime + "/bus-silent-abstract", true);
    QVERIFY(m_silentSockets[0] >= 0 && m_silentSockets[1] >= 0);
    // Bound and closed at once, which leaves a socket file that nobody serves: the "gone"
    // compositor, and below it the bus where nothing listens.
    QVERIFY(makeSocket(runtime + "/wayland-gone", false) == 0);
    QVERIFY(makeSocket(runtime + "/bus-gone", false) == 0);
    // A runtime folder of its own, whose "bus" socket stands for the user's default session bus.
    // leftOut() points XDG_RUNTIME_DIR here for a silent bus and at "live" for one that answers.
    QVERIFY(QDir().mkpath(m_runtime.filePath(QStringLiteral("silent"))));
    QVERIFY(makeSocket(runtime + "/silent/bus", true) >= 0);

    // The peers that answer, stall or trickle, each behind a label.
    const QList<QByteArrayList> peers = {
        {"{wayland-live}", "compositor-at-once", runtime + "/wayland-live"},
        {"{wayland-bytewise}", "compositor-bytewise", runtime + "/wayland-bytewise"},
        {"{wayland-slow}", "compositor-slow", runtime + "/wayland-slow"},
        {"{wayland-error}", "compositor-error", runtime + "/wayland-error"},
        {"{wayland-silent}", "silent", runtime + "/wayland-silent"},
        {"{wayland-closing}", "closing", runtime + "/wayland-closing"},
        {"{slow-hello}", "bus-external-slow", runtime + "/bus-slow"},
        {"{bytewise-hello}", "bus-external-bytewise", runtime + "/bus-bytewise"},
        {"{tcp-silent}", "silent", "tcp"},
        {"{tcp-anonymous-stall}", "bus-anonymous-stall", "tcp"},
        {"{tcp-cookie-stall}", "bus-cookie-stall", "tcp"},
        {"{nonce-stall}", "bus-external-stall", "nonce-tcp"},
    };
    // After the script come pairs of arguments, a behaviour and a place. The place is a socket
    // path, or a word such as "tcp" where the peer's address is known only once it runs.
    QStringList arguments{QStringLiteral(FAKE_PEERS)};
    for (const QByteArrayList &peer : peers)
        arguments << QString::fromUtf8(peer[1]) << QString::fromUtf8(peer[2]);
    m_peers.start(QStringLiteral("python3"), arguments);
    QVERIFY2(m_peers.waitForStarted(), "python3 did not start");
    // Addresses are matched to labels by position alone: one line is read for each peer, in the
    // order of the arguments. The script and this list must keep the same order.
    for (const QByteArrayList &peer : peers) {
        while (!m_peers.canReadLine() && m_peers.waitForReadyRead(20000)) {
        }
        const QByteArray address = m_peers.readLine().trimmed();
        QVERIFY2(!address.isEmpty(), "the fake peers gave no address");
        m_addresses.insert(peer[0], address);
    }
    // No case may start before this line, which follows the last address.
    while (!m_peers.canReadLine() && m_peers.waitForReadyRead(20000)) {
    }
    QCOMPARE(m_peers.readLine().trimmed(), QByteArray("ready"));

    // Real buses, where there is dbus-daemon: one on a Unix socket, one on TCP taking ANONYMOUS.
    QVERIFY(QDir().mkpath(m_runtime.filePath(QStringLiteral("live"))));
    // dbus-daemon is optional, unlike python3: if it does not start, its label stays out of the
    // table and the cases that need it are skipped. Its socket is live/bus, so that a runtime
    // folder of "live" leads to it.
    m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                QStringLiteral("--print-address=1"),
                                                QStringLiteral("--address=unix:path=%1/live/bus").arg(m_runtime.path())});
    if (m_bus.waitForStarted() && m_bus.waitForReadyRead(10000))
        m_addresses.insert("{dbus-daemon}", m_bus.readLine().trimmed());
    // Port 0 lets the system pick a free port, so the address to use is the one the daemon prints,
    // not the one in this configuration.
    QFile config(m_home.filePath(QStringLiteral("tcp-bus.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                 "<busconfig><type>session</type><listen>tcp:host=127.0.0.1,port=0</listen>"
                 "<auth>ANONYMOUS</auth><allow_anonymous/>"
                 "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    // Closing writes out the buffered text before the daemon reads the file.
    config.close();
    m_tcpBus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config.fileName(),
                                                   QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (m_tcpBus.waitForStarted() && m_tcpBus.waitForReadyRead(10000))
        m_addresses.insert("{tcp-dbus-daemon}", m_tcpBus.readLine().trimmed());

    // dbus-launch as libdbus runs it (its arguments checked), doing what FAKE_LAUNCH says.
    QFile launcher(m_home.filePath(QStringLiteral("bin/dbus-launch")));
    QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral("bin"))));
    QVERIFY(launcher.open(QIODevice::WriteOnly));
    // A call with other arguments ends with status 3. "hang" replaces the shell by sleep, so the
    // process that was started is itself the one that never ends in time; "fail" prints nothing.
    // Any other value of FAKE_LAUNCH is printed as the bus address, ended by a NUL and followed by
    // binary data.
    launcher.write("#!/bin/sh\n"
                   "[ \"$1\" = --autolaunch ] && [ ${#2} -eq 32 ] && [ \"$3\" = --binary-syntax ] "
                   "&& [ \"$4\" = --close-stderr ] || exit 3\n"
                   "case $FAKE_LAUNCH in\n"
                   "hang) exec sleep 60 ;;\n"
                   "fail) exit 1 ;;\n"
                   "*) printf '%s\\0\\1\\0\\0\\0\\0\\0\\0\\0\\2\\0\\0\\0\\0\\0\\0\\0' \"$FAKE_LAUNCH\" ;;\n"
                   "esac\n");
    // Must be closed before it is run: the text has to be on disk, and Linux refuses to execute a
    // file that is still open for writing.
    launcher.close();
    QVERIFY(launcher.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

void TestPlatform::cleanupTestCase()
{
    // The set-up may have stopped half-way, so descriptors still at -1 and empty file names are
    // passed over.
    for (const int fd : m_silentSockets) {
        if (fd >= 0)
            ::close(fd);
    }
    for (const QByteArray &file : m_silentDisplayFiles) {
        if (!file.isEmpty())
            QFile::remove(QString::fromLatin1(file));
    }
    for (QProcess *process : {&m_xvfb, &m_bus, &m_tcpBus}) {
        process->terminate();
        process->waitForFinished();
    }
    // The peers get no signal; closing their standard input is what tells them to end.
    m_peers.closeWriteChannel();
    m_peers.waitForFinished();
    qputenv("HOME", m_savedHome);
}

// Replaces known labels first, then %r, and leaves the rest alone, including D-Bus escapes such as
// %2d. With a runtime folder of /tmp/a, "unix:path=%r/bus-gone" becomes
// "unix:path=/tmp/a/bus-gone". The braces belong to the key, so "{dbus-daemon}" does not match
// inside "{tcp-dbus-daemon}". Callers take a brace left in the result as a sign that the peer is
// not there.
QByteArray TestPlatform::expand(QByteArray text) const
{
    for (auto it = m_addresses.cbegin(); it != m_addresses.cend(); ++it)
        text.replace(it.key(), it.value());
    return text.replace("%r", QFile::encodeName(m_runtime.path()));
}

void TestPlatform::choice_data()
{
    QTest::addColumn<QByteArray>("platform"); // QT_QPA_PLATFORM before the choice
    QTest::addColumn<QByteArray>("wayland");  // WAYLAND_DISPLAY: "live", "silent", "closing", "gone",
                                              // "absent" or none
    QTest::addColumn<QByteArray>("x11");      // DISPLAY: "xvfb", "stale", "silent" or none
    // "devices" also expects no platform, and marks a row that holds only on a machine without a
    // framebuffer or DRM device.
    QTest::addColumn<QByteArray>("chosen");   // QT_QPA_PLATFORM after it; empty: no platform at all, and
                                              // then the program ends (whatever the variable says)

    QTest::newRow("nothing") << QByteArray() << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("stale DISPLAY") << QByteArray() << QByteArray() << QByteArray("stale") << QByteArray();
    QTest::newRow("an X display that never answers") << QByteArray() << QByteArray() << QByteArray("silent")
                                                     << QByteArray();
    QTest::newRow("Xvfb DISPLAY") << QByteArray() << QByteArray() << QByteArray("xvfb") << QByteArray("xcb");
    QTest::newRow("Wayland socket absent, Xvfb") << QByteArray() << QByteArray("absent") << QByteArray("xvfb")
                                                 << QByteArray("xcb");
    QTest::newRow("Wayland socket gone, Xvfb") << QByteArray() << QByteArray("gone") << QByteArray("xvfb")
                                               << QByteArray("xcb");
    QTest::newRow("a compositor that never answers, Xvfb") << QByteArray() << QByteArray("silent")
                                                           << QByteArray("xvfb") << QByteArray("xcb");
    QTest::newRow("a compositor that hangs up, Xvfb") << QByteArray() << QByteArray("closing") << QByteArray("xvfb")
                                                      << QByteArray("xcb");
    QTest::newRow("a compositor that never answers, no X") << QByteArray() << QByteArray("silent") << QByteArray()
                                                           << QByteArray();
    // qt6-wayland is one of the test packages (scripts/packages.sh): its plugin is installed.
    QTest::newRow("Wayland session, Xvfb too") << QByteArray() << QByteArray("live") << QByteArray("xvfb")
                                               << QByteArray("wayland");
    QTest::newRow("Wayland session without X") << QByteArray() << QByteArray("live") << QByteArray()
                                               << QByteArray("wayland");
    // Named by the user, the first platform that can start is taken; Qt would abort on one that
    // cannot, and hang on a display that never answers.
    QTest::newRow("explicit offscreen") << QByteArray("offscreen") << QByteArray("live") << QByteArray("stale")
                                        << QByteArray("offscreen");
    // Xvfb would do here, yet nothing is chosen: a platform named by the user is not replaced by
    // one the user did not name.
    QTest::newRow("explicit wayland, compositor gone") << QByteArray("wayland") << QByteArray("gone")
                                                       << QByteArray("xvfb") << QByteArray();
    QTest::newRow("explicit wayland, compositor silent") << QByteArray("wayland") << QByteArray("silent")
                                                         << QByteArray("xvfb") << QByteArray();
    QTest::newRow("explicit wayland, compositor live") << QByteArray("wayland") << QByteArray("live")
                                                       << QByteArray() << QByteArray("wayland");
    QTest::newRow("explicit xcb, stale DISPLAY") << QByteArray("xcb") << QByteArray() << QByteArray("stale")
                                                 << QByteArray();
    QTest::newRow("explicit xcb, Xvfb") << QByteArray("xcb") << QByteArray("live") << QByteArray("xvfb")
                                        << QByteArray("xcb");
    QTest::newRow("a list: the one that can start") << QByteArray("wayland;xcb") << QByteArray("gone")
                                                    << QByteArray("xvfb") << QByteArray("xcb");
    // Both entries can start, so the order of the list decides.
    QTest::newRow("a list: the first that can start") << QByteArray("offscreen;xcb") << QByteArray()
                                                      << QByteArray("xvfb") << QByteArray("offscreen");
    QTest::newRow("a list, none can start") << QByteArray("wayland-egl;xcb") << QByteArray("absent")
                                            << QByteArray("stale") << QByteArray();
    // The entry is judged as xcb, without its options; with a stale DISPLAY it is passed over for
    // offscreen.
    QTest::newRow("options, then another") << QByteArray("xcb:nograb;offscreen") << QByteArray()
                                           << QByteArray("stale") << QByteArray("offscreen");
    QTest::newRow("options kept") << QByteArray("xcb:nograb") << QByteArray() << QByteArray("xvfb")
                                  << QByteArray("xcb:nograb");
    QTest::newRow("no such plugin") << QByteArray("qwerty") << QByteArray() << QByteArray("xvfb") << QByteArray();
    QTest::newRow("xcb without X, then no such plugin") << QByteArray("xcb;qwerty") << QByteArray() << QByteArray()
                                                        << QByteArray();
    // An unknown name does not end the search, it only loses its turn.
    QTest::newRow("no such plugin, then xcb") << QByteArray("qwerty;xcb") << QByteArray() << QByteArray("xvfb")
                                              << QByteArray("xcb");
    // Plugins that are installed and cannot start here: no framebuffer, no DRM device, no EGL
    // window of their own.
    QTest::newRow("linuxfb") << QByteArray("linuxfb") << QByteArray() << QByteArray("xvfb") << QByteArray("devices");
    QTest::newRow("linuxfb, then xcb") << QByteArray("linuxfb;xcb") << QByteArray() << QByteArray("xvfb")
                                       << QByteArray("xcb");
    QTest::newRow("eglfs, then xcb") << QByteArray("eglfs;xcb") << QByteArray() << QByteArray("xvfb")
                                     << QByteArray("xcb");
    QTest::newRow("minimalegl") << QByteArray("minimalegl") << QByteArray() << QByteArray("xvfb")
                                << QByteArray("devices");
}

void TestPlatform::choice()
{
    QFETCH(QByteArray, platform);
    QFETCH(QByteArray, wayland);
    QFETCH(QByteArray, x11);
    QFETCH(QByteArray, chosen);

    // The names are looked at as well as the result, because "linuxfb;xcb" expects xcb and would
    // get linuxfb on a machine where that starts. "egl" matches eglfs and minimalegl, and also the
    // wayland-egl row.
    const bool deviceBound = chosen == "devices" || platform.contains("fb") || platform.contains("egl");
    if (deviceBound && platformDevicesHere())
        QSKIP("this machine has a framebuffer or a DRM device: the plugin might start");
    if (chosen == "devices")
        chosen.clear();
    Environment environment;
    // A WAYLAND_DISPLAY that is not an absolute path is looked up in this folder: "live" becomes
    // wayland-live there. No socket is ever made for "absent".
    environment.set("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    // Set even when the row is empty, so that the original is saved before choosePlatform changes
    // the variable.
    environment.set("QT_QPA_PLATFORM", platform);
    environment.set("WAYLAND_DISPLAY", wayland.isEmpty() ? QByteArray() : "wayland-" + wayland);
    environment.set("DISPLAY", x11 == "xvfb" ? m_display : x11 == "stale" ? m_staleDisplay
                               : x11 == "silent" ? m_silentDisplay : QByteArray());
    const bool found = choosePlatform();
    const QByteArray after = qgetenv("QT_QPA_PLATFORM");
    QCOMPARE(found, !chosen.isEmpty());
    if (found)
        QCOMPARE(after, chosen);
}

// It is not enough that something arrives: a reply that takes seconds and a reply that is an error
// both count as no answer, while one split into single bytes but quick to finish counts.
void TestPlatform::compositor_data()
{
    QTest::addColumn<QByteArray>("peer");
    QTest::addColumn<bool>("answers");

    QTest::newRow("answers at once") << QByteArray("{wayland-live}") << true;
    QTest::newRow("answers a byte at a time, quickly") << QByteArray("{wayland-bytewise}") << true;
    QTest::newRow("answers a byte at a time, for seconds") << QByteArray("{wayland-slow}") << false;
    QTest::newRow("answers with an error") << QByteArray("{wayland-error}") << false;
    QTest::newRow("never says a word") << QByteArray("{wayland-silent}") << false;
    QTest::newRow("hangs up") << QByteArray("{wayland-closing}") << false;
}

void TestPlatform::compositor()
{
    QFETCH(QByteArray, peer);
    QFETCH(bool, answers);

    Environment environment;
    // An absolute name, as libwayland takes it.
    environment.set("WAYLAND_DISPLAY", expand(peer).mid(int(qstrlen("unix:path="))));
    QCOMPARE(waylandAnswers(), answers);
}

void TestPlatform::sessionBus_data()
{
    QTest::addColumn<QByteArray>("address");  // %r: the runtime folder; {label}: a peer's address
    QTest::addColumn<QByteArray>("launch");   // what the fake dbus-launch does, if the case needs one
    // True where connecting could hang. A bus that refuses at once is false, just like one that
    // answers, since neither keeps the program waiting.
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QByteArray>("launched"); // the address autolaunch hands over

    const QByteArray none;
    QTest::newRow("a bus that answers") << QByteArray("{dbus-daemon}") << none << false << none;
    QTest::newRow("takes connections, never answers") << QByteArray("unix:path=%r/bus-silent") << none << true << none;
    QTest::newRow("an abstract socket that never answers") << QByteArray("unix:abstract=%r/bus-silent-abstract")
                                                           << none << true << none;
    QTest::newRow("nothing listens: fails at once anyway") << QByteArray("unix:path=%r/bus-gone") << none << false << none;
    QTest::newRow("no such socket") << QByteArray("unix:path=%r/no-bus") << none << false << none;
    // The first entry fails at once, so the outcome rests on the second.
    QTest::newRow("a dead address, then a silent one") << QByteArray("unix:path=%r/no-bus;unix:path=%r/bus-silent")
                                                       << none << true << none;
    // %2d is the escape for "-", so this is the bus-silent socket again; a probe that did not
    // decode it would find no socket and report false.
    QTest::newRow("escaped path, guid") << QByteArray("unix:path=%r/bus%2dsilent,guid=0123456789abcdef") << none
                                        << true << none;
    // The whole reply to Hello, not its first byte.
    QTest::newRow("Hello's reply trickled over seconds") << QByteArray("{slow-hello}") << none << true << none;
    QTest::newRow("Hello's reply a byte at a time, quickly") << QByteArray("{bytewise-hello}") << none << false << none;
    QTest::newRow("tcp: never answers") << QByteArray("{tcp-silent}") << none << true << none;
    QTest::newRow("tcp: nothing listens") << QByteArray("tcp:host=127.0.0.1,port=1") << none << false << none;
    QTest::newRow("tcp: a bus that answers (ANONYMOUS)") << QByteArray("{tcp-dbus-daemon}") << none << false << none;
    QTest::newRow("tcp: ANONYMOUS taken, then no Hello") << QByteArray("{tcp-anonymous-stall}") << none << true << none;
    QTest::newRow("tcp: DBUS_COOKIE_SHA1 taken, then no Hello") << QByteArray("{tcp-cookie-stall}") << none << true
                                                                << none;
    QTest::newRow("nonce-tcp: the nonce taken, then no Hello") << QByteArray("{nonce-stall}") << none << true << none;
    // Probing this kind would mean running the command, so it is reported as silent although
    // /bin/true ends at once.
    QTest::newRow("unixexec: not run twice, left out") << QByteArray("unixexec:path=/bin/true") << none << true << none;
    // Kinds libdbus refuses on connecting: it tries the next entry.
    QTest::newRow("listen-only and foreign kinds, then a silent one")
        << QByteArray("unix:tmpdir=/tmp;unix:runtime=yes;unix:path=/x,abstract=y;launchd:env=X;systemd:;nosuch:;"
                      "unix:path=%r/bus-silent")
        << none << true << none;
    // An address libdbus cannot read fails at once, whatever comes after the fault.
    QTest::newRow("a fault in the address") << QByteArray("garbage;unix:path=%r/bus-silent") << none << false << none;
    // "zz" is not a pair of hexadecimal digits, so the address is unreadable as a whole and the
    // silent socket it names is not waited for.
    QTest::newRow("a bad escape") << QByteArray("unix:path=%r/bus-silent%zz") << none << false << none;
    QTest::newRow("autolaunch: a bus that answers") << QByteArray("autolaunch:") << QByteArray("{dbus-daemon}")
                                                    << false << QByteArray("{dbus-daemon}");
    QTest::newRow("autolaunch: a silent bus") << QByteArray("autolaunch:") << QByteArray("unix:path=%r/bus-silent")
                                              << true << QByteArray("unix:path=%r/bus-silent");
    QTest::newRow("autolaunch: dbus-launch never ends") << QByteArray("autolaunch:") << QByteArray("hang") << true
                                                        << none;
    // The failed launch gives no address, so the search moves on to the silent socket and nothing
    // is reported as launched.
    QTest::newRow("autolaunch: dbus-launch fails") << QByteArray("autolaunch:;unix:path=%r/bus-silent")
                                                   << QByteArray("fail") << true << none;
}

void TestPlatform::sessionBus()
{
    QFETCH(QByteArray, address);
    QFETCH(QByteArray, launch);
    QFETCH(bool, silent);
    QFETCH(QByteArray, launched);

    address = expand(address);
    // A brace still there after expand() is a label without an address.
    if (address.contains('{'))
        QSKIP("dbus-daemon is not installed");
    Environment environment;
    if (!launch.isEmpty()) {
        if (QFile::exists(QStringLiteral("/usr/bin/dbus-launch")))
            QSKIP("dbus-launch is installed: libdbus runs it before one found on PATH");
        // The fake comes first on PATH; the system folders stay because the script needs sleep.
        environment.set("PATH", QFile::encodeName(m_home.filePath(QStringLiteral("bin"))) + ":/usr/bin:/bin");
        environment.set("FAKE_LAUNCH", expand(launch));
        // libdbus does not autolaunch without an X display, so the launcher would never be run.
        environment.set("DISPLAY", m_display);
    }
    const SessionBusProbe bus = probeSessionBus(address);
    QCOMPARE(bus.silent, silent);
    // Rows that launch nothing expect an empty address here.
    QCOMPARE(bus.launched, expand(launched));
}

void TestPlatform::leftOut_data()
{
    QTest::addColumn<QByteArray>("address"); // DBUS_SESSION_BUS_ADDRESS before; empty: unset
    QTest::addColumn<QByteArray>("runtime"); // XDG_RUNTIME_DIR, under the runtime folder
    QTest::addColumn<QByteArray>("after");   // DBUS_SESSION_BUS_ADDRESS after; empty: unset

    // /dev/null is not a folder, so no socket can exist below it and a connection to this address
    // fails at once.
    const QByteArray dead("unix:path=/dev/null/no-session-bus");
    QTest::newRow("a silent bus") << QByteArray("unix:path=%r/bus-silent") << QByteArray("live") << dead;
    // The runtime folder holds a silent bus here, so the row also shows that an address that is
    // set is the one probed, not the user's default.
    QTest::newRow("a bus that answers") << QByteArray("{dbus-daemon}") << QByteArray("silent")
                                        << QByteArray("{dbus-daemon}");
    QTest::newRow("unset: the user's bus, silent") << QByteArray() << QByteArray("silent") << dead;
    // A default bus that answers leaves the variable unset; its address is not filled in.
    QTest::newRow("unset: the user's bus, answers") << QByteArray() << QByteArray("live") << QByteArray();
}

void TestPlatform::leftOut()
{
    QFETCH(QByteArray, address);
    QFETCH(QByteArray, runtime);
    QFETCH(QByteArray, after);

    address = expand(address);
    after = expand(after);
    // The last condition skips the rows with a silent bus too, so the four run together or not at
    // all.
    if (address.contains('{') || after.contains('{') || !m_addresses.contains("{dbus-daemon}"))
        QSKIP("dbus-daemon is not installed");
    Environment environment;
    // Going through Environment even for an unset address saves the original, so what
    // leaveOutSilentSessionBus writes is undone after the row.
    environment.set("DBUS_SESSION_BUS_ADDRESS", address);
    environment.set("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()) + '/' + runtime);
    // Only whether the variable survives is checked, so any value will do.
    environment.set("AT_SPI_BUS_ADDRESS", "unix:path=/nowhere");
    leaveOutSilentSessionBus();
    QCOMPARE(qgetenv("DBUS_SESSION_BUS_ADDRESS"), after);
    // The accessibility bus is reached through the session bus: left out with it.
    QCOMPARE(qEnvironmentVariableIsSet("AT_SPI_BUS_ADDRESS"), after != "unix:path=/dev/null/no-session-bus");
}

// No application object is made: a QGuiApplication would load a platform plugin by itself, before
// choosePlatform had its say.
QTEST_APPLESS_MAIN(TestPlatform)
#include "tst_platform.moc"
