#include "tests/support/PtyDevice.h"
#include "link/SerialLink.h"
#include "shell/SignalCloser.h"
#include "shell/Startup.h"
#include "shell/Unit1.h"
#include "link/PacedSender.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void frenchStandardButtons();
    void signalsCloseTheWindow_data();
    void signalsCloseTheWindow();
    void refusedAccessIsExplained_data();
    void refusedAccessIsExplained();
};

void TestStartup::frenchStandardButtons()
{
    installFrenchTranslation(*qApp);
    const QList<QTranslator *> installed = qApp->findChildren<QTranslator *>();
    QCOMPARE(installed.size(), 1);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), QStringLiteral("?"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(box.button(QMessageBox::Ok)->text(), QStringLiteral("OK"));
    QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Annuler"));
    QApplication::removeTranslator(installed.first());
    delete installed.first();
}

void TestStartup::signalsCloseTheWindow_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("duringTransfer");

    QTest::newRow("SIGTERM") << SIGTERM << false;
    QTest::newRow("SIGINT") << SIGINT << false;
    QTest::newRow("SIGHUP") << SIGHUP << false;
    QTest::newRow("SIGTERM during a transfer") << SIGTERM << true;
}

void TestStartup::signalsCloseTheWindow()
{
    QFETCH(int, signal);
    QFETCH(bool, duringTransfer);

    PtyDevice pty;
    TForm1 form;
    form.SerialPortNG1()->setPathResolver([&](const QString &) { return pty.path(); });
    form.pacer()->timer()->setInterval(5);
    struct sigaction previous = {};
    sigaction(signal, nullptr, &previous);
    int bytesAtSignal = -1;
    {
        SignalCloser closer(&form);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QVERIFY(form.SerialPortNG1()->isActive());
        auto *send = form.findChild<QPushButton *>(QStringLiteral("sdposcmd"));
        if (duringTransfer) {
            send->setProperty("Tag", 1000);
            send->setEnabled(true);
            // The go-ahead box is answered; the signal comes once bytes flow.
            QTimer::singleShot(0, send, &QPushButton::click);
            auto *poll = new QTimer(&form);
            connect(poll, &QTimer::timeout, &form, [&, poll] {
                if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                    box->button(QMessageBox::Ok)->click();
                if (bytesAtSignal < 0 && pty.received().size() >= 5) {
                    poll->stop();
                    bytesAtSignal = int(pty.received().size());
                    ::raise(signal);
                }
            });
            poll->start(1);
        } else {
            QTimer::singleShot(10, [&] {
                bytesAtSignal = 0;
                ::raise(signal);
            });
        }
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, qApp, &QCoreApplication::quit);
        watchdog.start(5000);
        // The window closes the normal way, and with it the program's event loop ends.
        QApplication::exec();
        QVERIFY(watchdog.isActive());
    }
    QVERIFY(!form.isVisible());
    QVERIFY(!form.SerialPortNG1()->isActive());
    QTest::qWait(50);
    QCOMPARE(int(pty.received().size()), bytesAtSignal);
    // The closer put the default action back.
    struct sigaction now = {};
    sigaction(signal, nullptr, &now);
    QVERIFY(now.sa_handler == SIG_DFL);
    sigaction(signal, &previous, nullptr);
}

void TestStartup::refusedAccessIsExplained_data()
{
    QTest::addColumn<bool>("writable");

    QTest::newRow("no access") << false;
    QTest::newRow("access (control)") << true;
}

void TestStartup::refusedAccessIsExplained()
{
    QFETCH(bool, writable);

    PtyDevice pty;
    QStringList command{QStringLiteral(DENIED_PROBE), pty.path()};
    if (::geteuid() == 0) {
        // Root may open anything: run the probe under the "nobody" account.
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            QSKIP("running as root without setpriv: no way to try an account that lacks the right");
        command = QStringList{setpriv, QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                              QStringLiteral("--clear-groups"), QStringLiteral("--")} + command;
    }
    QVERIFY(::chmod(pty.path().toLocal8Bit().constData(), writable ? 0666 : 0) == 0);

    QProcess probe;
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(command.takeFirst(), command);
    QVERIFY(probe.waitForFinished(20000));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    const QString output = QString::fromUtf8(probe.readAllStandardOutput());
    if (writable) {
        QCOMPARE(output, QString());
        QVERIFY(pty.waitFor(21, 2000));
    } else {
        QCOMPARE(output, QStringLiteral("Impossible d'ouvrir le port COM1 !\n"
                                        "Accès refusé : ajoutez votre compte au groupe dialout.\n"));
        QCOMPARE(pty.received(), QByteArray());
    }
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
