// The end-to-end tests' sound output: a PulseAudio server of their own with a null sink taking 8-bit
// mono at 8 kHz (tests/support/SoundServer), whose monitor is recorded into a file. Prints the
// server's address for PULSE_SERVER, then records until its standard input closes.
//   sound_sink RECORDING.raw
#include "tests/support/SoundServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    SoundServer server;
    if (!server.isValid()) {
        std::printf("SKIPPED: %s\n", qPrintable(server.whyNot()));
        return 77;
    }
    QFile out(QString::fromLocal8Bit(argv[1]));
    if (!server.startRecording() || !out.open(QIODevice::WriteOnly))
        return 1;
    std::printf("%s\n", qPrintable(server.address()));
    std::fflush(stdout);
    qint64 written = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const QByteArray all = server.recorded();
        out.write(all.mid(written));
        out.flush();
        written = all.size();
    });
    tick.start(100);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char byte;
        if (::read(STDIN_FILENO, &byte, 1) <= 0)
            QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}
