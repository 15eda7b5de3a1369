#pragma once

#include <QObject>

class QSocketNotifier;
class QWidget;

// Turns SIGTERM, SIGINT and SIGHUP into a normal close of the window, so a running transfer
// stops and the port is closed before the program exits. A process has one set of handlers: while
// one closer listens, another made beside it stays deaf (isListening() false) and touches nothing.
class SignalCloser : public QObject
{
    Q_OBJECT

public:
    explicit SignalCloser(QWidget *window);
    ~SignalCloser() override;

    bool isListening() const { return m_notifier != nullptr; }

private:
    void onSignal();

    QWidget *m_window;
    int m_fds[2] = {-1, -1}; // the handler writes to the first, the notifier reads the second
    QSocketNotifier *m_notifier = nullptr;
};
