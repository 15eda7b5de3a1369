#pragma once

#include "shell/Unit1.h"
#include "tests/support/OffThePorts.h"
#include "tests/support/PtyDevice.h"

#include <QPushButton>
#include <QString>

#include <memory>

class DeviceSession;
class PacedSender;
class SerialLink;

// The window as the tests drive it: COM1 and COM2 on pseudo-terminals, the pause's tick as the test
// sets it, controls found by name. The COM names lead wherever com1Path and com2Path say when the
// port is opened (an empty path: no such port), so a test may move them at any time.
class WindowRig
{
public:
    explicit WindowRig(int tickMs = 2);
    ~WindowRig();
    WindowRig(const WindowRig &) = delete;
    WindowRig &operator=(const WindowRig &) = delete;

    bool isValid() const { return com1.isValid() && com2.isValid(); }
    TForm1 &form() const { return *m_form; }
    DeviceSession &session() const;
    SerialLink &link() const;
    PacedSender &pacer() const;
    void setTick(int ms);

    // Shown, and active: the window has then opened COM1 (when it can).
    bool showActive();
    // A window made afresh (the old one is gone), for what must be in place before it exists.
    void rebuild();

    template <typename T>
    T *find(const char *name) const
    {
        return m_form->findChild<T *>(QString::fromLatin1(name));
    }
    QPushButton *button(const char *name) const { return find<QPushButton>(name); }
    // What a loader leaves behind, without the loader: the sound's tag, or PositionsCount.
    void fakeSoundLoaded();
    void fakePositionsLoaded(int count);
    // One upload by the named send button, the go-ahead answered: what reached COM1 meanwhile, once
    // at least `bytes` of it have (a wait that gives up fails the test).
    QByteArray upload(const char *name, int bytes);

    PtyDevice com1, com2;
    QString com1Path, com2Path;

private:
    void pointPorts();

    std::unique_ptr<TForm1> m_form;
    int m_tickMs;
};
