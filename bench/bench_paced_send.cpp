// 300 one-byte paced writes at the real tick over a pty, no window: the intervals between arrivals on
// the far end and from each write's return to the next write, the total against 300 × 70 ms, and what
// the waiting costs in CPU. bench_paced_window does the same through the shown window.
#include "link/PacedSender.h"
#include "tests/support/PtyDevice.h"
#include "link/SerialLink.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {
// The clock id picks whose time is read: the whole process, with the pty reader in it, or the
// calling thread alone. A reading means something only as the difference of two.
double cpuSeconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

struct Spread
{
    double min, median, max;
};

// Takes its own copy, so the sort leaves the caller's series in order of time. The series must not
// be empty. The 299 gaps of 300 writes are odd in number, so the median is gaps[149] itself.
Spread spread(std::vector<double> gaps)
{
    std::sort(gaps.begin(), gaps.end());
    const size_t n = gaps.size();
    const double median = n % 2 ? gaps[n / 2] : (gaps[n / 2 - 1] + gaps[n / 2]) / 2;
    return {gaps.front(), median, gaps.back()};
}
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    constexpr int Writes = 300;
    PtyDevice pty;
    if (!pty.isValid()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    SerialLink link;
    // Any port name asked for leads to the pty. This has to be set before activate() opens the
    // port.
    link.setPathResolver([&](const QString &) { return pty.path(); });
    PacedSender sender(&link);
    if (!link.activate()) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(pty.path()));
        return 1;
    }

    // The sender's own write times: the program's schedule, free of the far-end reader's jitter.
    std::vector<PtyDevice::Clock::time_point> started, returned;
    sender.setWriteObserver([&](auto begin, auto end) {
        started.push_back(begin);
        returned.push_back(end);
    });
    QElapsedTimer wall;
    const double cpuStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double threadStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    wall.start();
    // The byte values repeat after 256 writes; only the number and times of the bytes are used
    // below.
    for (int k = 0; k < Writes; ++k)
        sender.SendPaced(QByteArray(1, char(k)));
    const double wallMs = wall.nsecsElapsed() / 1e6;
    const double cpuMs = (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart) * 1000;
    const double senderMs = (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - threadStart) * 1000;

    // The last bytes may still be on their way when the loop ends. The indexing of arrivals below
    // also relies on this check.
    if (!pty.waitFor(Writes, 1000)) {
        std::fprintf(stderr, "only %d of %d bytes arrived\n", int(pty.received().size()), Writes);
        return 1;
    }
    const auto arrivals = pty.arrivals();
    std::vector<double> arrivalGaps, writeGaps;
    using Ms = std::chrono::duration<double, std::milli>;
    // Starts at 1 because a gap needs a predecessor. The write gap runs from the previous return
    // to this start, so time spent inside a write is not counted as pause.
    for (int i = 1; i < Writes; ++i) {
        arrivalGaps.push_back(Ms(arrivals[i].at - arrivals[i - 1].at).count());
        writeGaps.push_back(Ms(started[i] - returned[i - 1]).count());
    }
    const Spread far = spread(arrivalGaps);
    const Spread own = spread(writeGaps);
    // Two ticks for each write: at 70 ms a write, 300 writes make 21000 ms.
    const double nominal = Writes * 2.0 * PacedSender::TickMs;
    const double cpuPercent = cpuMs * 100 / wallMs;

    std::printf("paced writes        %d at %d ms ticks\n", Writes, PacedSender::TickMs);
    std::printf("                    min        median     max     (targets: program min >= 70.0, far median <= 70.08)\n");
    std::printf("arrivals (far end)  %-10.3f %-10.3f %.3f ms\n", far.min, far.median, far.max);
    std::printf("writes (program)    %-10.3f %-10.3f %.3f ms\n", own.min, own.median, own.max);
    std::printf("total               %.1f ms against %.0f ms (+%.2f %%)\n", wallMs, nominal,
                (wallMs - nominal) * 100 / nominal);
    std::printf("CPU, process        %.1f ms = %.3f %% of one core (target <= 0.5; includes the pty reader)\n",
                cpuMs, cpuPercent);
    std::printf("CPU, sender thread  %.1f ms = %.3f %% of one core\n", senderMs, senderMs * 100 / wallMs);
    // The program's own gaps are held to a strict minimum, the far end only to a median, since the
    // reader's jitter shifts single arrivals. Exit code 2 means a missed target, 1 a run that
    // could not be measured.
    const bool met = own.min >= 70.0 && far.median <= 70.08 && cpuPercent <= 0.5;
    std::printf("%s\n", met ? "targets met" : "targets MISSED");
    return met ? 0 : 2;
}
