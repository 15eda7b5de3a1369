// A second program on the start-up library, as the workshop will be: it starts as travomel does,
// and what start-up prints begins with its own name.
#include "shell/Startup.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    Startup startup("travomel-atelier", argc, argv);
    if (const std::optional<int> status = startup.beforeApplication(ConsoleAnswer()))
        return *status;
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("TRAVOMEL-ATELIER"));
    if (const std::optional<int> status = startup.withApplication(app))
        return *status;
    QWidget window;
    window.setWindowTitle(QStringLiteral("Travomel atelier"));
    window.show();
    return QApplication::exec();
}
