#include "shell/SignalCloser.h"

#include <QApplication>
#include <QWidget>

void SignalCloser::closeWindow()
{
    // A modal box would keep the window from closing: answer it as a cancel first.
    while (QWidget *modal = QApplication::activeModalWidget()) {
        if (modal == m_window)
            break;
        modal->close();
        if (QApplication::activeModalWidget() == modal)
            break;
    }
    m_window->close();
}
