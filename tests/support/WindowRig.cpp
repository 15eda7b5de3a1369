/*
 * Drives the real form against two pseudo-terminals in place of the COM ports. The session, link
 * and pacer are looked up through the current form on each call, so they follow it across
 * rebuild(); references taken earlier do not survive that.
 */
#include "tests/support/WindowRig.h"

#include "link/PacedSender.h"
#include "link/SerialLink.h"
#include "session/DeviceSession.h"
#include "shell/Unit1.h"
#include "tests/support/Modals.h"
#include "tests/support/Wait.h"

#include <QTest>

WindowRig::WindowRig(int tickMs)
    : com1Path(com1.path())
    , com2Path(com2.path())
    , m_form(std::make_unique<TForm1>())
    , m_tickMs(tickMs)
{
    pointPorts();
}

WindowRig::~WindowRig() = default;

DeviceSession &WindowRig::session() const
{
    return *m_form->findChild<DeviceSession *>();
}

SerialLink &WindowRig::link() const
{
    return *session().link();
}

PacedSender &WindowRig::pacer() const
{
    return *session().pacer();
}

void WindowRig::setTick(int ms)
{
    m_tickMs = ms;
    pacer().timer()->setInterval(ms);
}

void WindowRig::pointPorts()
{
    // The paths are read when a name is resolved, so a changed com1Path or com2Path counts from
    // the next lookup. Any name but COM2 leads to COM1.
    link().setPathResolver([this](const QString &name) { return name == QLatin1String("COM2") ? com2Path : com1Path; });
    setTick(m_tickMs);
}

bool WindowRig::showActive()
{
    m_form->show();
    return QTest::qWaitForWindowActive(m_form.get());
}

void WindowRig::rebuild()
{
    // The old form goes before the new one is built; plain assignment would have both alive for a
    // moment.
    m_form.reset();
    m_form = std::make_unique<TForm1>();
    pointPorts();
}

void WindowRig::fakeSoundLoaded()
{
    button("envcmd")->setProperty("Tag", 1);
    button("envcmd")->setEnabled(true);
}

void WindowRig::fakePositionsLoaded(int count)
{
    button("sdposcmd")->setProperty("Tag", count);
    button("sdposcmd")->setEnabled(true);
}

QByteArray WindowRig::upload(const char *name, int bytes)
{
    const int before = com1.count();
    answerNextBox(QMessageBox::Ok);
    button(name)->click();
    // With 50 bytes there before and 100 asked for, this waits for 150, and the result starts at
    // byte 50.
    holdUntil("the upload's bytes at COM1's far end", [&] { return com1.count() >= before + bytes; });
    QTest::qWait(20); // what would follow them
    return com1.received().mid(before);
}
