#include "shell/BusyLoad.h"

#include <QApplication>
#include <QCursor>

BusyLoad::BusyLoad(LoadRunner *runner, const QList<QWidget *> &controls)
    : m_runner(runner)
{
    for (QWidget *control : controls)
        m_controls.append(control);
}

void BusyLoad::wait()
{
    if (!m_runner->isRunning())
        return;
    // The window's own focus widget: right after the file dialog the window may not be active yet.
    QWidget *window = m_controls.isEmpty() || !m_controls.first() ? nullptr : m_controls.first()->window();
    QPointer<QWidget> focused = window ? window->focusWidget() : nullptr;
    QList<bool> wasEnabled;
    for (const QPointer<QWidget> &control : std::as_const(m_controls)) {
        wasEnabled.append(control && control->isEnabled());
        if (control)
            control->setEnabled(false);
    }
    QApplication::setOverrideCursor(Qt::BusyCursor);

    // The loop sleeps until an event comes; the load's end is one.
    while (m_runner->isRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    QApplication::restoreOverrideCursor();
    for (int i = 0; i < m_controls.size(); ++i) {
        if (m_controls[i])
            m_controls[i]->setEnabled(wasEnabled[i]);
    }
    // Greying the focused button moved the focus on; a keyboard user expects it back.
    if (focused && focused->isEnabled() && window->focusWidget() != focused)
        focused->setFocus(Qt::OtherFocusReason);
}
