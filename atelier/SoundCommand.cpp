/*
 * Makes one sound file into the device's WAVE file from the command line, without a window. The
 * arguments are gathered in one struct and checked before a file is read; the source is then
 * scanned, a part chosen, the device's sound made from that part and saved. The lines to print
 * collect in one string along the way, so a failure after the scan still carries what was learnt
 * before it.
 */
#include "atelier/SoundCommand.h"

#include "atelier/SavedFile.h"
#include "atelier/SubcommandArguments.h"
#include "atelier/SoundTexts.h"
#include "audio/DeviceSound.h"
#include "audio/SoundScan.h"
#include "lists/Coordinates.h"
#include "loading/FileName.h"

#include <QCoreApplication>

#include <cmath>
#include <memory>
#include <optional>

namespace {
const QString Name = QStringLiteral("travomel-atelier son");

const char *const HelpText =
    "Usage : travomel-atelier son SON [OPTIONS] -o FICHIER\n"
    "Lit un son (WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3, et M4A où le système le décode), en garde au plus\n"
    "11 776 échantillons, le met en mono à la fréquence choisie et écrit le fichier WAVE 8 bits que Travomel GPS\n"
    "charge et envoie en entier.\n"
    "\n"
    "Options :\n"
    "  --frequence 8000|11025|16000  fréquence du fichier (8000 par défaut : 1,47 s au plus)\n"
    "  --debut S             début de la partie gardée, en secondes (par défaut : le premier son au-dessus du\n"
    "                        bruit de fond)\n"
    "  --duree S             durée de la partie gardée, en secondes (par défaut : tout ce qui tient)\n"
    "  --sans-normaliser     garde le niveau du son (sinon, le plus fort sans saturer)\n"
    "  -o FICHIER            le fichier WAVE à écrire\n"
    "  -h, --help            affiche cette aide et quitte\n"
    "\n"
    "Codes de sortie : 0 fichier écrit ; 1 son illisible, ou rien à garder ; 2 mauvais usage.\n";

struct Usage
{
    FileName source, output;
    int rate = DeviceRates.front();
    // Unset means the option was not given; a start of 0 is a real choice and skips
    // defaultSelection.
    std::optional<double> start, duration;
    bool normalise = true;
};

CommandOutcome usageError(const QString &text)
{
    return ::usageError(Name, text);
}

// Code 1 is for work that failed; out carries the lines gathered so far.
CommandOutcome failure(const QString &out, const QString &text)
{
    return {1, out, text + QLatin1Char('\n')};
}
}

CommandOutcome runSoundCommand(const QByteArrayList &arguments)
{
    Usage usage;
    const SubcommandSyntax syntax{Name, HelpText, QStringLiteral("un seul son à la fois"), {"--sans-normaliser"},
                                  {"--frequence", "--debut", "--duree", "-o"}};
    // Returns what is wrong with the option, or an empty string once it is stored.
    const auto option = [&usage](const QByteArray &argument, const QByteArray &raw) -> QString {
        const QString value = FileName::fromNative(raw).shown();
        if (argument == "--sans-normaliser") {
            usage.normalise = false;
        } else if (argument == "-o") {
            usage.output = FileName::fromNative(raw);
        } else if (argument == "--frequence") {
            bool ok = false;
            usage.rate = value.toInt(&ok);
            if (!ok || !isDeviceRate(usage.rate))
                return QStringLiteral("--frequence attend 8000, 11025 ou 16000");
        } else if (argument == "--debut") {
            usage.start = readNumber(value);
            // An infinite or not-a-number value would get past the comparison with 0, so isfinite
            // has to refuse it.
            if (!usage.start || *usage.start < 0 || !std::isfinite(*usage.start))
                return QStringLiteral("--debut attend un nombre de secondes, 0 ou plus");
        } else if (argument == "--duree") {
            usage.duration = readNumber(value);
            if (!usage.duration || *usage.duration <= 0 || !std::isfinite(*usage.duration))
                return QStringLiteral("--duree attend un nombre de secondes, plus que 0");
        }
        return {};
    };
    // A value here is a finished outcome, returned before a sound is read.
    if (std::optional<CommandOutcome> answer = readArguments(arguments, syntax, usage.source, option))
        return *answer;
    if (usage.source.isEmpty())
        return usageError(QStringLiteral("il manque le son à lire"));
    if (usage.output.isEmpty())
        return usageError(QStringLiteral("il manque le fichier à écrire (-o FICHIER)"));

    // The platform's AAC decoder runs on an event loop, which wants an application object; a
    // subcommand runs before the window's.
    std::unique_ptr<QCoreApplication> application;
    if (!QCoreApplication::instance()) {
        // QCoreApplication keeps referring to argc and argv for its whole life, so they must
        // outlive it.
        static int argc = 1;
        static char name[] = "travomel-atelier";
        static char *argv[] = {name, nullptr};
        application = std::make_unique<QCoreApplication>(argc, argv);
    }

    const QString shown = usage.source.displayed();
    const ScanResult read = scanSound(usage.source);
    if (!read.scan)
        return failure({}, audioFailureText(read.failure, shown));
    const SoundScan &scan = *read.scan;
    QString out = soundSourceLine(scan.source, shown) + QLatin1Char('\n');
    if (samplesAt(scan.source, usage.rate) == 0)
        return failure(out, emptySoundText(shown));

    // Without --duree, -1 tells selectionFromSeconds that no length was asked for.
    Selection selection = usage.start ? selectionFromSeconds(scan.source, usage.rate, *usage.start, usage.duration.value_or(-1))
                                      : defaultSelection(scan, usage.rate);
    // A duration alone can shorten the default part but not lengthen it: at 8000 Hz, 0.5 s makes
    // 4000 samples, while 5 s makes 40000 and leaves the default length, 11776 at most.
    if (!usage.start && usage.duration)
        selection.length = int(std::min<qint64>(selection.length, std::llround(*usage.duration * usage.rate)));
    // This works from the file's name again, not from the scan, so it can fail although the scan
    // succeeded.
    const SoundResult made = makeDeviceSound(usage.source, usage.rate, selection, usage.normalise);
    if (!made.sound)
        return failure(out, audioFailureText(made.failure, shown));
    // The figures come from the sound made, not from the part asked for.
    const SoundSummary summary = summarise(scan.source, *made.sound);
    out += soundKeptLine(summary) + QLatin1Char('\n');
    if (const QString error = saveWhole(usage.output.shown(), deviceWaveFile(made.sound->samples, made.sound->rate));
        !error.isEmpty())
        return failure(out, error);
    out += soundWrittenLine(usage.output.displayed(), summary) + QLatin1Char('\n');
    return {0, out, {}};
}
