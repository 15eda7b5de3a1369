#include "shell/CommandLine.h"
#include "shell/SignalCloser.h"
#include "shell/Startup.h"
#include "shell/Unit1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    Startup startup("travomel", argc, argv);
    const CommandLine commandLine = parseCommandLine(startup.arguments());
    if (const std::optional<int> status = startup.beforeApplication(commandLine))
        return *status;
    // Qt reads no option of its own: the command line has been read, and a file named after "--"
    // ("-style.txt") is not Qt's.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("TRAVOMEL"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.Travomel"));
    if (const std::optional<int> status = startup.withApplication(app))
        return *status;

    TForm1 Form1;
    SignalCloser signalCloser(&Form1);
    Form1.show();
    if (!commandLine.file.isEmpty())
        Form1.openFileOnceShown(commandLine.file);
    return QApplication::exec();
}
