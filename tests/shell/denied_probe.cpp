// Run by tst_startup under an ordinary account: starts a positions upload on the device given as
// argument and prints the texts of the boxes that followed the go-ahead, one per line.
#include "tests/support/BoxRecorder.h"
#include "link/PacedSender.h"
#include "link/SerialLink.h"
#include "shell/Unit1.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    TForm1 form;
    form.SerialPortNG1()->setPathResolver([&](const QString &) { return path; });
    form.pacer()->timer()->setInterval(2);
    form.show();
    if (!QTest::qWaitForWindowActive(&form))
        return 3;
    auto *send = form.findChild<QPushButton *>(QStringLiteral("sdposcmd"));
    send->setProperty("Tag", 20);
    send->setEnabled(true);
    BoxRecorder boxes;
    send->click();
    // Closing the port discards what the far end has not read yet: give it time first.
    QTest::qWait(300);
    const QStringList texts = boxes.texts().mid(1);
    for (const QString &text : texts)
        std::printf("%s\n", text.toUtf8().constData());
    return 0;
}
