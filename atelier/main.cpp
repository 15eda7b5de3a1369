#include "atelier/AtelierCommandLine.h"
#include "atelier/AtelierWindow.h"
#include "shell/SignalCloser.h"
#include "shell/Startup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    Startup startup("travomel-atelier", argc, argv);
    AtelierCommandLine line = parseAtelierCommandLine(startup.arguments());
    // A subcommand needs no display (scripts run it anywhere); its answer is the command line's.
    if (line.command) {
        const CommandOutcome outcome = line.command->run(line.arguments);
        line.exit = true;
        line.exitCode = outcome.exitCode;
        line.out = outcome.out;
        line.err = outcome.err;
    }
    if (const std::optional<int> status = startup.beforeApplication(line))
        return *status;
    // Qt reads no option of its own: the command line has been read.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QString::fromUtf8(AtelierTitle));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.Travomel.Atelier"));
    if (const std::optional<int> status = startup.withApplication(app))
        return *status;

    AtelierWindow window;
    SignalCloser signalCloser(&window);
    window.show();
    if (!line.file.isEmpty())
        window.openFileOnceShown(line.file);
    return QApplication::exec();
}
