// What the program costs once the device has vanished in the middle of a sound upload: the pty's
// far end goes away after the tenth write, the window tells the user, and then nothing should keep
// turning over (a dead port's error repeats in a busy loop until the port is closed). CPU of the
// whole process over the half second after the box was answered. Run by hand, with
// QT_QPA_PLATFORM=offscreen.
#include "link/PacedSender.h"
#include "shell/Unit1.h"
#include "tests/support/Modals.h"
#include "tests/support/PauseAfterWrite.h"
#include "tests/support/WindowRig.h"

#include <QApplication>
#include <QTest>

#include <cstdio>
#include <ctime>

namespace {
double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    WindowRig rig;
    if (!rig.isValid() || !rig.showActive()) {
        std::fprintf(stderr, "no pseudo-terminal or no window\n");
        return 1;
    }
    rig.fakeSoundLoaded();
    BoxRecorder boxes;
    inPauseAfterWrite(&rig.pacer(), 10, [&] { rig.com1.hangUp(); });
    rig.button("envcmd")->click();
    if (boxes.boxes().size() != 2) {
        std::fprintf(stderr, "%d boxes, not the go-ahead and the lost port\n", int(boxes.boxes().size()));
        return 1;
    }
    const double before = processCpuSeconds();
    QTest::qWait(500);
    const double cpu = processCpuSeconds() - before;
    std::printf("after a lost port: %.1f ms of CPU in 500 ms idle (%.2f %% of one core; target < 20 %%)\n",
                cpu * 1000, cpu * 1000 / 5);
    return 0;
}
