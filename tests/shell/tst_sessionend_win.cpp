/*
 * Checks on Windows that the end of a user session closes a window through SignalCloser, once and
 * even while a message box is open. Each test shows plain windows, attaches a closer to one and
 * sends the two session-end messages itself, so no real log-off is needed. The last test also
 * checks that a closer's place is free again once it is destroyed.
 */
#include "shell/SignalCloser.h"
#include "tests/support/Wait.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <windows.h>

namespace {
// A window that counts how it was closed.
class Window : public QWidget
{
public:
    int closes = 0;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++closes;
        QWidget::closeEvent(event);
    }
};

// What the system sends every top-level window at log-off, then at the end of the session.
void endSession(QWidget *window)
{
    // SendMessageW returns only after the message has been handled, so a caller can check its
    // windows right after this function.
    const HWND hwnd = reinterpret_cast<HWND>(window->winId());
    ::SendMessageW(hwnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
    ::SendMessageW(hwnd, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
}
}

class TestSessionEnd : public QObject
{
    Q_OBJECT

private slots:
    void closesTheWindowOnce();
    void answersAnOpenBoxFirst();
    void oneCloserAtATime();
};

void TestSessionEnd::closesTheWindowOnce()
{
    Window window;
    SignalCloser closer(&window);
    QVERIFY(closer.isListening());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    endSession(&window);
    QVERIFY(!window.isVisible());
    QCOMPARE(window.closes, 1);
}

void TestSessionEnd::answersAnOpenBoxFirst()
{
    Window window;
    SignalCloser closer(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The box the window shows before a transfer, open when the user logs off.
    int answer = -1;
    QTimer::singleShot(0, &window, [&] {
        // This call blocks in its own event loop and returns a button value, never -1, so a
        // changed answer proves that the box was finished.
        answer = QMessageBox::information(&window, QStringLiteral("TRAVOMEL"),
                                          QStringLiteral("Allumez le montage en mode prog et attendez"));
    });
    // The messages go to the box's handle, yet the window behind it must close too.
    whenTrue("the box is up", [] { return QApplication::activeModalWidget() != nullptr; },
             [&] { endSession(QApplication::activeModalWidget()); });
    QVERIFY2(runsToItsEnd(10000), "the session's end did not close the window");
    QVERIFY(answer != -1);
    QVERIFY(!window.isVisible());
    QCOMPARE(window.closes, 1);
}

void TestSessionEnd::oneCloserAtATime()
{
    Window first, second;
    first.show();
    second.show();
    QVERIFY(QTest::qWaitForWindowExposed(&first));
    {
        SignalCloser listening(&first);
        QTest::ignoreMessage(QtWarningMsg, "SignalCloser: another one already listens; this one stays deaf");
        auto *deaf = new SignalCloser(&second);
        QVERIFY(!deaf->isListening());
        delete deaf;
        // The messages go to second, but the listening closer belongs to first, so first is the
        // one that closes.
        endSession(&second);
        QVERIFY(!first.isVisible());
        QVERIFY(second.isVisible());
    }
    SignalCloser next(&second);
    QVERIFY(next.isListening());
}

QTEST_MAIN(TestSessionEnd)
#include "tst_sessionend_win.moc"
