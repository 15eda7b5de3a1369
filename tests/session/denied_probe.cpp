// Run by tst_devicesession under an ordinary account: prepares the device given as argument, prints
// what the session found, and when the port is ready sends it 21 bytes.
#include "link/PacedSender.h"
#include "link/SerialLink.h"
#include "session/DeviceSession.h"

#include <QCoreApplication>
#include <QTest>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    DeviceSession session({});
    session.link()->setPathResolver([&](const QString &) { return path; });
    session.pacer()->timer()->setInterval(2);
    const char *names[] = {"ready", "no port", "access denied", "wrong speed"};
    const DeviceSession::Readiness readiness = session.prepare();
    std::printf("%s\n", names[int(readiness)]);
    if (readiness == DeviceSession::Readiness::Ready) {
        session.send({}, QByteArray(21, 'p'));
        // Closing the port discards what the far end has not read yet: give it time first.
        QTest::qWait(300);
    }
    return 0;
}
