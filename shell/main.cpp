#include "SignalCloser.h"
#include "Startup.h"
#include "Unit1.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (!displayAvailable()) {
        std::fputs("travomel : aucun affichage graphique (ni DISPLAY ni WAYLAND_DISPLAY) ; "
                   "lancez le programme depuis une session de bureau.\n",
                   stderr);
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TRAVOMEL"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.Travomel"));
    installFrenchTranslation(app);

    TForm1 Form1;
    SignalCloser signalCloser(&Form1);
    Form1.show();
    return QApplication::exec();
}
