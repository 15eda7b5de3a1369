/*
 * Makes the session's link resolve any port name to an empty path.
 */
#include "tests/support/OffThePorts.h"

#include "link/SerialLink.h"
#include "session/DeviceSession.h"
#include "shell/Unit1.h"

void keepOffThePorts(TForm1 &form)
{
    form.findChild<DeviceSession *>()->link()->setPathResolver([](const QString &) { return QString(); });
}
