#include "shell/CommandLine.h"
#include "shell/SignalCloser.h"
#include "shell/Startup.h"
#include "shell/Unit1.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    reopenClosedStandardDescriptors();
    // The bytes themselves: a name that is not valid UTF-8 would not survive a QString.
    QByteArrayList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QByteArray(argv[i]);
    const CommandLine commandLine = parseCommandLine(arguments);
    std::fputs(commandLine.out.toUtf8().constData(), stdout);
    std::fputs(commandLine.err.toUtf8().constData(), stderr);
    if (commandLine.exit)
        return commandLine.exitCode;

    if (!choosePlatform()) {
        std::fputs(NoDisplayText, stderr);
        return 1;
    }
    leaveOutSilentSessionBus();
    // Qt reads no option of its own: the command line has been read, and a file named after "--"
    // ("-style.txt") is not Qt's.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("TRAVOMEL"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.Travomel"));
    installFrenchTranslation(app);

    TForm1 Form1;
    SignalCloser signalCloser(&Form1);
    Form1.show();
    if (!commandLine.file.isEmpty())
        Form1.openFileOnceShown(commandLine.file);
    return QApplication::exec();
}
