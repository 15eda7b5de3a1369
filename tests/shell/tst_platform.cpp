/*
 * Checks two decisions, which platform plugin can start and whether the session bus would leave
 * its caller waiting, against real sockets and servers. initTestCase() sets the scene once for all
 * rows: an X server, a display number nobody serves, sockets that listen, sockets left behind, and
 * a D-Bus daemon where there is one. The rows name these by short words or address patterns, which
 * choice() turns into environment variables and silentBus() into bus addresses. Rows share the
 * scene, so none may alter it.
 */
#include "shell/SessionBusProbe.h"
#include "shell/Startup.h"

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
// for a running compositor, closed for one that has gone and left its socket file behind.
int makeSocket(const QByteArray &path, bool listening)
{
    // The result is the descriptor of a listening socket, open until the caller closes it, 0 for
    // one closed on purpose, or -1 on failure.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // Cut to fit with one byte to spare: the structure starts zeroed, so a NUL follows the path.
    const std::size_t size = std::min(std::size_t(path.size()), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path, path.constData(), size);
    // A file path counts its closing NUL; an abstract name does not, since each byte within the
    // length belongs to the name. Ten bytes of file path add 11 to the offset, ten bytes beginning
    // with a NUL add 10.
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + size + (path.startsWith('\0') ? 0 : 1));
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr *>(&address), length) != 0)
        return -1;
    // Never accepted: room for every case's connection.
    if (listening && ::listen(fd, 64) != 0)
        return -1;
    // Closing does not remove the bound file: a connection to it is refused, while a path never
    // bound is not found.
    if (!listening) {
        ::close(fd);
        return 0;
    }
    return fd;
}
}

class TestPlatform : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void choice_data();
    void choice();
    void silentBus_data();
    void silentBus();

private:
    QProcess m_xvfb;
    QProcess m_bus;
    // Empty where no dbus-daemon gave an address; silentBus() then skips the row that needs it.
    QByteArray m_busAddress;
    QByteArray m_display;
    QByteArray m_staleDisplay;
    QTemporaryDir m_runtime;
    int m_compositor = -1;
};

void TestPlatform::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    // Xvfb picks a free display itself and tells which on its standard output.
    m_xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                          QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                          // No reset between the cases' connections.
                                          QStringLiteral("-noreset")});
    // A skip here skips the whole class, the bus tests included.
    if (!m_xvfb.waitForStarted())
        QSKIP("Xvfb is not installed (Debian package xvfb)");
    // One read may bring only part of the line, hence the loop. It ends on a full line, or when 20
    // s pass without output or the server exits.
    while (!m_xvfb.canReadLine() && m_xvfb.waitForReadyRead(20000)) {
    }
    // For the output "99" this is ":99"; with no output it is ":" alone, which the next check
    // catches.
    m_display = ':' + m_xvfb.readLine().trimmed();
    QVERIFY2(m_display.size() > 1, "Xvfb gave no display number");
    // A display number nobody serves: no socket, no lock file.
    for (int n = 90; n < 200 && m_staleDisplay.isEmpty(); ++n) {
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))
            && !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            m_staleDisplay = ':' + QByteArray::number(n);
    }
    const QByteArray runtime = QFile::encodeName(m_runtime.path());
    // choice() puts "wayland-" before the row's word, so "live" and "gone" meet these two sockets;
    // "absent" has none.
    m_compositor = makeSocket(runtime + "/wayland-live", true);
    QVERIFY(m_compositor >= 0);
    QVERIFY(makeSocket(runtime + "/wayland-gone", false) == 0);
    // A session bus that takes connections and never says a word: nothing accepts them.
    QVERIFY(makeSocket(runtime + "/bus-silent", true) >= 0);
    // The leading NUL is added as a byte array, since it would end a string literal. The
    // descriptors of the silent sockets are not kept: they stay open, and listening, until the
    // process ends.
    QVERIFY(makeSocket(QByteArray(1, '\0') + runtime + "/bus-silent-abstract", true) >= 0);
    QVERIFY(makeSocket(runtime + "/bus-gone", false) == 0);
    // A real one, where there is dbus-daemon.
    m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                QStringLiteral("--print-address=1")});
    // --nofork keeps the daemon as the child process that cleanupTestCase() ends. A daemon that is
    // missing or mute is no failure here.
    if (m_bus.waitForStarted() && m_bus.waitForReadyRead(10000))
        m_busAddress = m_bus.readLine().trimmed();
}

// QtTest calls this even if initTestCase() skipped or failed, when there may be no compositor
// socket yet.
void TestPlatform::cleanupTestCase()
{
    if (m_compositor >= 0)
        ::close(m_compositor);
    m_xvfb.terminate();
    m_xvfb.waitForFinished();
    m_bus.terminate();
    m_bus.waitForFinished();
}

void TestPlatform::choice_data()
{
    QTest::addColumn<QByteArray>("platform"); // QT_QPA_PLATFORM before the choice
    QTest::addColumn<QByteArray>("wayland");  // WAYLAND_DISPLAY: "live", "gone", "absent" or none
    QTest::addColumn<QByteArray>("x11");      // DISPLAY: "xvfb", "stale" or none
    QTest::addColumn<QByteArray>("chosen");   // QT_QPA_PLATFORM after it; empty: no platform at all, and
                                              // then the program ends (whatever the variable says)

    QTest::newRow("nothing") << QByteArray() << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("stale DISPLAY") << QByteArray() << QByteArray() << QByteArray("stale") << QByteArray();
    QTest::newRow("Xvfb DISPLAY") << QByteArray() << QByteArray() << QByteArray("xvfb") << QByteArray("xcb");
    QTest::newRow("Wayland socket absent, Xvfb") << QByteArray() << QByteArray("absent") << QByteArray("xvfb")
                                                 << QByteArray("xcb");
    // The socket file exists here, so finding it cannot be enough: someone has to be listening.
    QTest::newRow("Wayland socket gone, Xvfb") << QByteArray() << QByteArray("gone") << QByteArray("xvfb")
                                               << QByteArray("xcb");
    QTest::newRow("Wayland socket absent, no X") << QByteArray() << QByteArray("absent") << QByteArray()
                                                 << QByteArray();
    // qt6-wayland is one of the test packages (scripts/packages.sh): its plugin is installed.
    QTest::newRow("Wayland session, Xvfb too") << QByteArray() << QByteArray("live") << QByteArray("xvfb")
                                               << QByteArray("wayland");
    QTest::newRow("Wayland session without X") << QByteArray() << QByteArray("live") << QByteArray()
                                               << QByteArray("wayland");
    QTest::newRow("explicit platform kept") << QByteArray("offscreen") << QByteArray("live")
                                            << QByteArray("stale") << QByteArray("offscreen");
    // Named by the user, a platform is kept only if it can start; Qt would abort on one that cannot.
    QTest::newRow("explicit wayland, compositor gone") << QByteArray("wayland") << QByteArray("gone")
                                                       << QByteArray("xvfb") << QByteArray();
    QTest::newRow("explicit wayland, compositor live") << QByteArray("wayland") << QByteArray("live")
                                                       << QByteArray() << QByteArray("wayland");
    QTest::newRow("explicit xcb, stale DISPLAY") << QByteArray("xcb") << QByteArray() << QByteArray("stale")
                                                 << QByteArray();
    QTest::newRow("explicit xcb, Xvfb") << QByteArray("xcb") << QByteArray("live") << QByteArray("xvfb")
                                        << QByteArray("xcb");
    // Only the entry that can start remains in the variable, not the list.
    QTest::newRow("a list: the one that can start") << QByteArray("wayland;xcb") << QByteArray("gone")
                                                    << QByteArray("xvfb") << QByteArray("xcb");
    QTest::newRow("a list, none can start") << QByteArray("wayland-egl;xcb") << QByteArray("absent")
                                            << QByteArray("stale") << QByteArray();
    // The options after the colon do not hide the name: xcb is ruled out by the stale display, and
    // offscreen is taken.
    QTest::newRow("options, then one we cannot tell about") << QByteArray("xcb:nograb;offscreen") << QByteArray()
                                                            << QByteArray("stale") << QByteArray("offscreen");
    QTest::newRow("options kept") << QByteArray("xcb:nograb") << QByteArray() << QByteArray("xvfb")
                                  << QByteArray("xcb:nograb");
}

void TestPlatform::choice()
{
    QFETCH(QByteArray, platform);
    QFETCH(QByteArray, wayland);
    QFETCH(QByteArray, x11);
    QFETCH(QByteArray, chosen);

    const QByteArray saved = qgetenv("QT_QPA_PLATFORM");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    if (platform.isEmpty())
        qunsetenv("QT_QPA_PLATFORM");
    else
        qputenv("QT_QPA_PLATFORM", platform);
    if (wayland.isEmpty())
        qunsetenv("WAYLAND_DISPLAY");
    else
        qputenv("WAYLAND_DISPLAY", "wayland-" + wayland);
    if (x11.isEmpty())
        qunsetenv("DISPLAY");
    else
        qputenv("DISPLAY", x11 == "xvfb" ? m_display : m_staleDisplay);

    const bool found = choosePlatform();
    // Read before the old value goes back, which in turn happens before the checks, because a
    // failed QCOMPARE leaves the function at once.
    const QByteArray after = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", saved);
    QCOMPARE(found, !chosen.isEmpty());
    if (found)
        QCOMPARE(after, chosen);
}

void TestPlatform::silentBus_data()
{
    QTest::addColumn<QByteArray>("address"); // %r: the runtime folder; "dbus-daemon": the real bus
    QTest::addColumn<bool>("silent");

    QTest::newRow("a bus that answers") << QByteArray("dbus-daemon") << false;
    QTest::newRow("takes connections, never answers") << QByteArray("unix:path=%r/bus-silent") << true;
    QTest::newRow("an abstract socket that never answers") << QByteArray("unix:abstract=%r/bus-silent-abstract") << true;
    // Silent means connected and left without an answer; a refused connection is an error at once,
    // so false is expected.
    QTest::newRow("nothing listens: fails at once anyway") << QByteArray("unix:path=%r/bus-gone") << false;
    QTest::newRow("no such socket") << QByteArray("unix:path=%r/no-bus") << false;
    QTest::newRow("a dead address, then a silent one") << QByteArray("unix:path=%r/no-bus;unix:path=%r/bus-silent")
                                                       << true;
    // %2d is the escape for a hyphen: decoded, this is the bus-silent socket again. The guid after
    // the comma is not part of the path.
    QTest::newRow("escaped path, guid") << QByteArray("unix:path=%r/bus%2dsilent,guid=0123456789abcdef") << true;
    QTest::newRow("a transport left to libdbus") << QByteArray("tcp:host=localhost,port=1") << false;
}

void TestPlatform::silentBus()
{
    QFETCH(QByteArray, address);
    QFETCH(bool, silent);
    if (address == "dbus-daemon") {
        if (m_busAddress.isEmpty())
            QSKIP("dbus-daemon is not installed");
        address = m_busAddress;
    }
    // Replaces each occurrence, as the row with two addresses needs; "%2d" stays for
    // sessionBusSilent() to decode.
    address.replace("%r", QFile::encodeName(m_runtime.path()));
    QCOMPARE(sessionBusSilent(address, SessionBusBudgetMs), silent);
}

// Without a GUI application no platform plugin is loaded, so QT_QPA_PLATFORM can change from row
// to row.
QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
