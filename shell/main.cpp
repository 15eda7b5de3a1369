#include "shell/CommandLine.h"
#include "shell/SignalCloser.h"
#include "shell/Startup.h"
#include "shell/Unit1.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

int main(int argc, char *argv[])
{
    reopenClosedStandardDescriptors();
    const CommandLine commandLine = parseCommandLine(commandLineArguments(argc, argv));
    // Printed before anything else, so --help and --version need no display; where the program has
    // no console to print to, the answer waits for a box.
    const bool printed = printToConsole(commandLine.out, commandLine.err);
    if (commandLine.exit && printed)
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
    applySystemLook();
    installFrenchTranslation(app);

    if (!printed) {
        const bool failed = commandLine.exitCode != 0 || !commandLine.err.isEmpty();
        QMessageBox box(failed ? QMessageBox::Critical : QMessageBox::NoIcon, QStringLiteral("TRAVOMEL"),
                        (commandLine.out + commandLine.err).trimmed(), QMessageBox::Ok);
        box.exec();
        if (commandLine.exit)
            return commandLine.exitCode;
    }

    TForm1 Form1;
    SignalCloser signalCloser(&Form1);
    Form1.show();
    if (!commandLine.file.isEmpty())
        Form1.openFileOnceShown(commandLine.file);
    return QApplication::exec();
}
