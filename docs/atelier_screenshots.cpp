// Renders the workshop's Positions page to PNG files for the README (see scripts/screenshots):
// the national list around a place, and the same list along a GPX route.
//   atelier_screenshots LISTS_FOLDER OUT_FOLDER    (LISTS_FOLDER from tests/lists/make_lists.py)
#include "atelier/AtelierWindow.h"
#include "atelier/PositionsPage.h"
#include "shell/Startup.h"
#include "tests/support/Modals.h"

#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

namespace {
bool readInto(PositionsPage *page, const QString &path)
{
    QSignalSpy ended(page, &PositionsPage::readEnded);
    page->open(path);
    return ended.wait(20000);
}
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    installFrenchTranslation(app);
    if (argc != 3)
        return 2;
    const QDir lists(QString::fromLocal8Bit(argv[1]));
    const QString outDir = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(outDir);

    AtelierWindow window;
    window.resize(1000, 700);
    window.show();
    QTest::qWait(200);
    auto *page = window.findChild<PositionsPage *>();
    if (!readInto(page, lists.filePath(QStringLiteral("radars.csv"))))
        return 1;
    // The README's steps: the centre typed, a radius of 60 km.
    window.findChild<QLineEdit *>(QStringLiteral("centreEdit"))->setText(QStringLiteral("45.7640, 4.8357"));
    window.findChild<QDoubleSpinBox *>(QStringLiteral("radiusSpin"))->setValue(60);
    window.findChild<QRadioButton *>(QStringLiteral("aroundRadio"))->setChecked(true);
    QTest::qWait(200);
    if (!window.grab().save(outDir + QStringLiteral("/atelier-positions.png")))
        return 1;

    // The route, chosen through its dialog, 1 km either side.
    window.findChild<QDoubleSpinBox *>(QStringLiteral("widthSpin"))->setValue(1);
    chooseInNextFileDialog(lists.filePath(QStringLiteral("trajet.gpx")));
    window.findChild<QPushButton *>(QStringLiteral("routeButton"))->click();
    QTest::qWait(500);
    if (!window.findChild<QRadioButton *>(QStringLiteral("alongRadio"))->isChecked()
        || !window.grab().save(outDir + QStringLiteral("/atelier-trajet.png")))
        return 1;
    return 0;
}
