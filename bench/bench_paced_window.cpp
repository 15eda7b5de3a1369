// The pace of a positions upload run through the shown window, whose gauge paints as it goes: once
// offscreen and once on xcb (run it on a display with a window manager, e.g.
// python3 tests/support/sandbox.py display -- build/bench/bench_paced_window), side by side. Gaps at the far end
// of the pty and on the program's side (from a write's return to the next write), the total
// against n x 70 ms, CPU, and what a whole sound would take at that pace.
#include "link/PacedSender.h"
#include "shell/Unit1.h"
#include "tests/support/Modals.h"
#include "tests/support/Pace.h"
#include "tests/support/WindowRig.h"

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <numeric>
#include <vector>

namespace {
using Ms = std::chrono::duration<double, std::milli>;
// Measures the real tick's pace by sending a made-up positions file through the window, one byte
// per write, and comparing two display platforms. The program starts itself again with --child for
// each platform, one after the other, since Qt settles its platform when the application object is
// built. A child drives the window, times the writes and prints one RESULT line of name=value
// fields. The parent reads these back into a map by name and prints the table, so the names in the
// child's format and in the parent's rows must agree. The exit status is 0 for a good run, 1 when
// there are no figures and 2 when a write came early.
constexpr int DefaultWrites = 1300; // a 1.3 KB positions file
constexpr int SoundWrites = 1 + 11777; // "WAVE", then the image

double cpuSeconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

struct Spread
{
    double min, median, mean, max;
};

// Takes its own copy because it sorts. The vector must not be empty: front() and the median index
// both need an element. For {1, 2, 3, 10} the median is (2 + 3) / 2 = 2.5 and the mean 4.
Spread spread(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {v.front(), median, std::accumulate(v.begin(), v.end(), 0.0) / n, v.back()};
}

int child(int writes)
{
    WindowRig rig(PacedSender::TickMs);
    if (!rig.isValid()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    PtyDevice &pty = rig.com1;
    WriteLog log;
    // Room for every entry beforehand, so that the observer does not reallocate in the middle of a
    // timed gap.
    log.reserve(writes);
    // One less than the writes expected, as the transfer makes one write besides those of the
    // data: 1299 for 1300 writes.
    rig.fakePositionsLoaded(writes - 1);
    QPushButton *send = rig.button("sdposcmd");
    if (!rig.showActive()) {
        std::fprintf(stderr, "the window did not show\n");
        return 1;
    }
    QTest::qWait(300);

    // The go-ahead box is answered, then its helper is gone: nothing of the bench's own runs
    // during the transfer.
    answerNextBox(QMessageBox::Ok);
    double cpuStart = 0, threadStart = 0;
    QMetaObject::Connection first;
    // The CPU clocks are first read here, at the first write, so that showing the window and
    // answering the box are not counted.
    rig.pacer().setWriteObserver([&](auto started, auto returned) {
        if (log.empty()) {
            cpuStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
            threadStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        }
        log.push_back({started, returned});
    });
    // The click returns only once the transfer is over, so the box's answer and the observer have
    // to be in place before it, and the end time can be read straight after it.
    send->click();
    const auto end = PacedSender::Clock::now();
    const double cpuMs = (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart) * 1000;
    const double threadMs = (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - threadStart) * 1000;
    // A transfer that was cut short gives no RESULT line, only status 1. The last bytes may still
    // be on their way when the click returns, hence up to 2 s for them.
    if (int(log.size()) != writes || !pty.waitFor(writes, 2000)) {
        std::fprintf(stderr, "%d writes, %d bytes at the far end, of %d\n", int(log.size()),
                     int(pty.received().size()), writes);
        return 1;
    }
    const auto arrivals = pty.arrivals();
    std::vector<double> far, own;
    // n writes make n - 1 gaps. The far gap runs from arrival to arrival; the program's own gap
    // leaves out the time spent inside the write itself.
    for (int i = 1; i < writes; ++i) {
        far.push_back(Ms(arrivals[i].at - arrivals[i - 1].at).count());
        own.push_back(Ms(log[i].started - log[i - 1].returned).count());
    }
    const Spread f = spread(far), o = spread(own);
    const double totalMs = Ms(end - log.front().started).count();
    std::printf("RESULT platform=%s writes=%d far_min=%.3f far_median=%.3f far_mean=%.3f far_max=%.3f "
                "own_min=%.4f own_median=%.3f own_mean=%.3f own_max=%.3f total_ms=%.1f cpu_ms=%.1f ui_cpu_ms=%.1f\n",
                qPrintable(QGuiApplication::platformName()), writes, f.min, f.median, f.mean, f.max, o.min,
                o.median, o.mean, o.max, totalMs, cpuMs, threadMs);
    return 0;
}

// Returns the child's figures by name, or an empty map with error set. The child's stderr goes
// straight to the terminal, which leaves stdout for the RESULT line.
std::map<QString, double> runChild(const char *platform, int writes, QString *error)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(platform));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), QString::number(writes)});
    // No time limit: 1300 writes at 70 ms already take 91 s, and the default limit is 30 s.
    process.waitForFinished(-1);
    std::map<QString, double> figures;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("RESULT "))
            continue;
        // Skips the 7 characters of "RESULT ", then cuts each field at its equals sign:
        // "far_min=70.012" is kept as 70.012 under far_min. The platform's name is no number and
        // is kept as 0.
        for (const QByteArray &field : line.mid(7).split(' ')) {
            const int eq = field.indexOf('=');
            if (eq > 0)
                figures[QString::fromLatin1(field.left(eq))] = field.mid(eq + 1).toDouble();
        }
    }
    if (figures.empty())
        *error = QStringLiteral("%1: no figures (exit %2)").arg(QLatin1String(platform)).arg(process.exitCode());
    return figures;
}
}

int main(int argc, char *argv[])
{
    if (argc >= 2 && qstrcmp(argv[1], "--child") == 0) {
        QApplication app(argc, argv);
        // At least two writes, here and in the parent: a single one would leave no gap for
        // spread() to work on.
        return child(argc >= 3 ? std::max(2, atoi(argv[2])) : DefaultWrites);
    }
    QCoreApplication app(argc, argv);
    const int writes = argc >= 2 ? std::max(2, atoi(argv[1])) : DefaultWrites;
    // Checked before the offscreen run, which would otherwise take its full time before the xcb
    // one failed.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "no DISPLAY: run it under tests/support/sandbox.py display\n");
        return 1;
    }
    QString error;
    const auto off = runChild("offscreen", writes, &error);
    const auto x11 = runChild("xcb", writes, &error);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // The pause after the last write counts too, so n writes make n periods of two ticks, not n -
    // 1.
    const double nominal = (writes - 0) * 2.0 * PacedSender::TickMs;
    // The step is a whole division: 1299 / 100 gives 12 bytes for 1300 writes, and files under 100
    // bytes are held at 1.
    std::printf("%d one-byte writes through the window at the real tick (gauge: a new percentage every %d bytes)\n",
                writes, std::max(1, (writes - 1) / 100));
    std::printf("%-34s %14s %14s\n", "", "offscreen", "xcb + openbox");
    // Prints one figure for both platforms. at() throws on a name that the child did not print.
    const auto row = [&](const char *label, const char *key, const char *format) {
        char a[32], b[32];
        std::snprintf(a, sizeof a, format, off.at(QString::fromLatin1(key)));
        std::snprintf(b, sizeof b, format, x11.at(QString::fromLatin1(key)));
        std::printf("%-34s %14s %14s\n", label, a, b);
    };
    row("far end gap, min (ms)", "far_min", "%.3f");
    row("far end gap, median (ms)", "far_median", "%.3f");
    row("far end gap, mean (ms)", "far_mean", "%.3f");
    row("far end gap, max (ms)", "far_max", "%.3f");
    row("program side gap, min (ms)", "own_min", "%.4f");
    row("program side gap, median (ms)", "own_median", "%.3f");
    row("program side gap, max (ms)", "own_max", "%.3f");
    const auto derived = [&](const char *label, auto f, const char *format) {
        char a[32], b[32];
        std::snprintf(a, sizeof a, format, f(off));
        std::snprintf(b, sizeof b, format, f(x11));
        std::printf("%-34s %14s %14s\n", label, a, b);
    };
    // Signed, as a share of the nominal time: 91091 ms against 91000 ms shows as +0.100.
    derived("total against n x 70 ms (%)", [&](const auto &m) { return (m.at("total_ms") - nominal) * 100 / nominal; },
            "%+.3f");
    derived("CPU, whole process (% of a core)", [&](const auto &m) { return m.at("cpu_ms") * 100 / m.at("total_ms"); },
            "%.3f");
    derived("CPU, window thread (% of a core)", [&](const auto &m) { return m.at("ui_cpu_ms") * 100 / m.at("total_ms"); },
            "%.3f");
    // Every write of a sound is followed by the same pause: the far-end mean gap is what each costs.
    derived("full sound at this pace (s)", [&](const auto &m) { return SoundWrites * m.at("far_mean") / 1000; },
            "%.1f");
    // The same count with no lateness at all: 11778 writes at 70 ms come to 824.5 s.
    std::printf("%-34s %14.1f\n", "full sound, floor (s)", SoundWrites * 2.0 * PacedSender::TickMs / 1000);
    // Judged on the program's side, because far-end gaps also carry the pty's delays: a byte held
    // up on its way shortens the gap after it although no write was early. The limit is written
    // out here and does not follow TickMs.
    const bool early = off.at("own_min") < 70.0 || x11.at("own_min") < 70.0;
    std::printf("%s\n", early ? "a write came EARLY" : "no write early");
    return early ? 2 : 0;
}
