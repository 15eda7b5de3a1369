// Renders the window's three pages to PNG files for the README (see scripts/screenshots).
#include "link/SerialLink.h"
#include "session/DeviceSession.h"
#include "shell/Startup.h"
#include "shell/Unit1.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TRAVOMEL"));
    installFrenchTranslation(app);
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(outDir);

    TForm1 form;
    // A picture needs no device: keep the window away from the machine's serial ports.
    form.findChild<DeviceSession *>()->link()->setPathResolver([](const QString &) { return QString(); });
    form.show();
    QTest::qWait(200);

    auto *pages = form.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    // Choosing the last page would end the program.
    pages->blockSignals(true);
    const char *names[] = {"page-prog.png", "page-aide.png", "page-quitter.png"};
    for (int i = 0; i < 3; ++i) {
        pages->setCurrentIndex(i);
        QTest::qWait(100);
        if (!form.grab().save(outDir + QLatin1Char('/') + QLatin1String(names[i])))
            return 1;
    }
    return 0;
}
