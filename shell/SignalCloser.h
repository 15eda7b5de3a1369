#pragma once

#include <QObject>

#include <memory>

class QWidget;

// Turns the system's requests to end into a normal close of the window, so a running transfer
// stops and the port is closed before the program exits: SIGTERM, SIGINT and SIGHUP on Unix, the
// session ending (log-off, shutdown) on Windows. A process has one set of handlers: while one closer
// listens, another made beside it stays deaf (isListening() false) and touches nothing.
class SignalCloser : public QObject
{
    Q_OBJECT

public:
    explicit SignalCloser(QWidget *window);
    ~SignalCloser() override;

    bool isListening() const { return bool(m_listener); }

private:
    struct Listener; // the system's layer

    // As the close box: a modal box is answered as a cancel first, then the window closes.
    void closeWindow();

    QWidget *m_window;
    std::unique_ptr<Listener> m_listener;
};
