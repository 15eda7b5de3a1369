// libFuzzer target: any file, loaded as a sound, must give a well-formed result and no exception.
#include "sound/WaveLoader.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <cstdio>

namespace {
[[noreturn]] void fail(const char *why)
{
    std::fprintf(stderr, "invariant broken: %s\n", why);
    std::abort();
}

const QString &scratchPath()
{
    // The directory must be built before the path taken from it, and it lives until exit, so later
    // inputs overwrite the same file.
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("input.wav"));
    return path;
}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QFile out(scratchPath());
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail("cannot write the scratch file");
    out.write(reinterpret_cast<const char *>(data), qint64(size));
    // Closed first, so that the loader reads the whole input and not what is still buffered.
    out.close();

    WaveLoad load;
    try {
        load = loadWave(scratchPath());
    } catch (...) {
        // Read errors come back as effects and no stop is set here, so whatever gets this far
        // breaks the loader's contract.
        fail("exception left loadWave");
    }

    int boxes = 0;
    for (const Effect &e : load.effects) {
        if (e.text.isEmpty())
            fail("empty effect text");
        if (e.kind != Effect::Kind::MemoLine)
            ++boxes;
        // The addresses can be compared because e refers to the element in the list, not to a
        // copy.
        if (e.kind == Effect::Kind::ErrorBox && &e != &load.effects.back())
            fail("something came after an error");
    }
    // Two boxes are right in one case: a rate of 44100 gives the warning, then a failed read adds
    // the error box at the end.
    if (boxes > 1 && !(load.effects.size() >= 2 && load.effects.back().kind == Effect::Kind::ErrorBox))
        fail("more than one box without an error");
    // The longest road gives the path line, the rate warning, the mode line and a closing memory
    // line or error: four.
    if (load.effects.size() > 4)
        fail("too many effects");

    if (load.sound) {
        const CapturedSound &s = *load.sound;
        if (s.count < 0 || s.count > SoundSamplesMax)
            fail("count out of range");
        if (s.buffer[0] != 0)
            fail("index 0 written");
        // Samples fill 1..count, so the zeros start at count + 1; with a count of 0 the whole
        // buffer must be blank.
        for (std::size_t i = std::size_t(s.count) + 1; i < s.buffer.size(); ++i)
            if (s.buffer[i] != 0)
                fail("byte stored past the count");
        // The capture keeps at most one byte per input byte after the header.
        if (std::size_t(s.count) > size)
            fail("more samples than bytes");
        if (load.effects.empty() || load.effects.back().kind != Effect::Kind::MemoLine)
            fail("a loaded sound ends with its percentage line");
        if (soundImage(s.buffer, s.count).size() != SoundImageSize)
            fail("image size");
    } else if (!load.effects.empty() && load.effects.back().kind == Effect::Kind::MemoLine
               && load.effects.back().text.startsWith(QStringLiteral("Son wave"))) {
        fail("percentage line without a sound");
    }
    return 0;
}
