#include "shell/Startup.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace {
// A Unix socket at path; listening, it stands for a running compositor, closed for one that has gone
// and left its socket file behind.
int makeSocket(const QByteArray &path, bool listening)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        return -1;
    if (listening && ::listen(fd, 1) != 0)
        return -1;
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

private:
    QProcess m_xvfb;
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
    if (!m_xvfb.waitForStarted())
        QSKIP("Xvfb is not installed (Debian package xvfb)");
    while (!m_xvfb.canReadLine() && m_xvfb.waitForReadyRead(20000)) {
    }
    m_display = ':' + m_xvfb.readLine().trimmed();
    QVERIFY2(m_display.size() > 1, "Xvfb gave no display number");
    // A display number nobody serves: no socket, no lock file.
    for (int n = 90; n < 200 && m_staleDisplay.isEmpty(); ++n) {
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))
            && !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            m_staleDisplay = ':' + QByteArray::number(n);
    }
    const QByteArray runtime = QFile::encodeName(m_runtime.path());
    m_compositor = makeSocket(runtime + "/wayland-live", true);
    QVERIFY(m_compositor >= 0);
    QVERIFY(makeSocket(runtime + "/wayland-gone", false) == 0);
}

void TestPlatform::cleanupTestCase()
{
    if (m_compositor >= 0)
        ::close(m_compositor);
    m_xvfb.terminate();
    m_xvfb.waitForFinished();
}

void TestPlatform::choice_data()
{
    QTest::addColumn<QByteArray>("platform"); // QT_QPA_PLATFORM before the choice
    QTest::addColumn<QByteArray>("wayland");  // WAYLAND_DISPLAY: "live", "gone", "absent" or none
    QTest::addColumn<QByteArray>("x11");      // DISPLAY: "xvfb", "stale" or none
    QTest::addColumn<QByteArray>("chosen");   // QT_QPA_PLATFORM after it; empty: no platform at all

    QTest::newRow("nothing") << QByteArray() << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("stale DISPLAY") << QByteArray() << QByteArray() << QByteArray("stale") << QByteArray();
    QTest::newRow("Xvfb DISPLAY") << QByteArray() << QByteArray() << QByteArray("xvfb") << QByteArray("xcb");
    QTest::newRow("Wayland socket absent, Xvfb") << QByteArray() << QByteArray("absent") << QByteArray("xvfb")
                                                 << QByteArray("xcb");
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
    const QByteArray after = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", saved);
    QCOMPARE(found, !chosen.isEmpty());
    QCOMPARE(after, chosen);
}

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
