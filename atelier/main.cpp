#include "atelier/AtelierCommandLine.h"
#include "atelier/AtelierWindow.h"
#include "shell/SignalCloser.h"
#include "shell/Startup.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace {
// What could not be printed, for a program started without a console (Windows, from the desktop).
int showInBox(int exitCode, const QString &out, const QString &err, char *argv0)
{
    int qtArgc = 1;
    char *qtArgv[] = {argv0, nullptr};
    QApplication app(qtArgc, qtArgv);
    applySystemLook();
    installFrenchTranslation(app);
    QMessageBox box(exitCode != 0 || !err.isEmpty() ? QMessageBox::Critical : QMessageBox::NoIcon,
                    QString::fromUtf8(AtelierTitle), (out + err).trimmed(), QMessageBox::Ok);
    box.exec();
    return exitCode;
}
}

int main(int argc, char *argv[])
{
    reopenClosedStandardDescriptors();
    const AtelierCommandLine line = parseAtelierCommandLine(commandLineArguments(argc, argv));
    // A subcommand works without a display: scripts run it anywhere.
    if (line.command) {
        const CommandOutcome outcome = line.command->run(line.arguments);
        if (printToConsole(outcome.out, outcome.err) || !choosePlatform())
            return outcome.exitCode;
        return showInBox(outcome.exitCode, outcome.out, outcome.err, argv[0]);
    }
    const bool printed = printToConsole(line.out, line.err);
    if (line.exit && printed)
        return line.exitCode;

    if (!choosePlatform()) {
        // The main program's line, under this program's name.
        const QString text = QString::fromUtf8(NoDisplayText).replace(QLatin1String("travomel :"), QLatin1String("travomel-atelier :"));
        std::fputs(text.toLocal8Bit().constData(), stderr);
        return 1;
    }
    if (!printed && line.exit)
        return showInBox(line.exitCode, line.out, line.err, argv[0]);
    leaveOutSilentSessionBus();
    // Qt reads no option of its own: the command line has been read.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("TRAVOMEL-ATELIER"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.Travomel.Atelier"));
    applySystemLook();
    installFrenchTranslation(app);

    AtelierWindow window;
    SignalCloser signalCloser(&window);
    window.show();
    if (!line.file.isEmpty())
        window.openFileOnceShown(line.file);
    return QApplication::exec();
}
