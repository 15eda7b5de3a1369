// Any bytes as a positions file: the loader must never throw, never offer more than the device
// holds, and offer only the file's own bytes.
#include "positions/PositionsLoader.h"

#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {
// One scratch file per process, removed when the run ends.
struct ScratchFile
{
    // The process id in the name keeps fuzzers running side by side from overwriting each other's
    // input.
    QString path = QDir::temp().filePath(QStringLiteral("fuzz_positions_%1.txt").arg(::getpid()));
    ~ScratchFile() { QFile::remove(path); }
};

void check(bool ok, const char *what)
{
    // Aborting turns a broken rule into a crash, which libFuzzer reports together with the input
    // that caused it.
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Static, so one path serves the whole run and is removed at normal exit, not after each
    // input.
    static const ScratchFile scratch;
    const QString &path = scratch.path;
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        // The inner scope closes the file, and so flushes it, before the loader opens the same
        // path.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(input) != input.size())
            std::abort();
    }

    const PositionsLoad load = loadPositions(path);

    check(load.bytes.size() <= PositionsDeviceBytes, "at most the device's size");
    if (load.accepted) {
        // The count is the last index, not the size: 5 bytes give 4. An accepted load therefore
        // holds at least one byte.
        check(load.count == load.bytes.size() - 1 && load.count >= 0, "count is bytes - 1");
        // One line end is dropped at most: "12\r\n\r\n" is expected back as "12\r\n".
        QByteArray expected = input;
        if (expected.endsWith("\r\n"))
            expected.chop(2);
        check(load.bytes == expected, "the file less a final CR LF");
        check(load.effects.size() >= 2 && load.effects.back().text.startsWith(QStringLiteral("Fichier valide ")),
              "a listing ends with the count line");
    } else {
        check(load.count == 0 && load.bytes.isEmpty(), "nothing to send after a refusal");
        check(load.effects.size() == 1, "one message for a refusal");
    }
    for (const Effect &effect : load.effects)
        check(effect.kind != Effect::Kind::InfoBox, "the loader shows no information box");
    return 0;
}
