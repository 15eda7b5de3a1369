// Run by tst_startup under an ordinary account: starts a positions upload on the device given as
// argument and prints the texts of the boxes it showed, one per line.
#include "shell/Unit1.h"
#include "tests/support/Modals.h"
#include "tests/support/WindowRig.h"

#include <QApplication>
#include <QTest>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    WindowRig rig;
    rig.com1Path = QString::fromLocal8Bit(argv[1]);
    if (!rig.showActive())
        return 3;
    rig.fakePositionsLoaded(20);
    BoxRecorder boxes;
    rig.button("sdposcmd")->click();
    // Closing the port discards what the far end has not read yet: give it time first.
    QTest::qWait(300);
    for (const QString &text : boxes.texts())
        std::printf("%s\n", text.toUtf8().constData());
    return 0;
}
