/*
 * Puts sound facts and failures into the French lines that the page and the command both show.
 * Small helpers write a duration, a channel count or a sample count, and longer lines are
 * assembled from them, so a figure reads the same in each. The functions keep no state: what they
 * say depends on their arguments and the device's constants.
 */
#include "atelier/SoundTexts.h"

#include "atelier/PositionsTexts.h"

#include <QLocale>

namespace {
// Six channels give "6 voies"; 1 and 2 have names of their own.
QString channelsName(int channels)
{
    switch (channels) {
    case 1:
        return QStringLiteral("mono");
    case 2:
        return QStringLiteral("stéréo");
    default:
        return QStringLiteral("%1 voies").arg(channels);
    }
}

QString samplesKept(const SoundSummary &summary)
{
    // arg fills the lowest-numbered marker left, so the rate goes in first and the next call fills
    // %2 to %4. French keeps the singular for 0 and 1, hence the test above 1.
    return QStringLiteral("%1 Hz, %2 échantillon%3, %4")
        .arg(summary.rate)
        .arg(grouped(summary.samples), summary.samples > 1 ? QStringLiteral("s") : QString(), seconds(summary.seconds));
}
}

QString seconds(double value)
{
    // The French locale writes a comma: 1.472 gives "1,47 s".
    return QLocale(QLocale::French).toString(value, 'f', 2) + QStringLiteral(" s");
}

QString soundFormatName(const SourceInfo &source)
{
    QString container;
    // A container that returns here is named without a sample size; the others go on to the
    // encoding, so 16-bit WAV gives "WAV 16 bits".
    switch (source.container) {
    case AudioContainer::Wav:
        container = QStringLiteral("WAV");
        break;
    case AudioContainer::Aiff:
        container = QStringLiteral("AIFF");
        break;
    case AudioContainer::Flac:
        container = QStringLiteral("FLAC");
        break;
    case AudioContainer::OggVorbis:
        return QStringLiteral("Ogg Vorbis");
    case AudioContainer::OggOpus:
        return QStringLiteral("Opus");
    case AudioContainer::Mp3:
        return QStringLiteral("MP3");
    case AudioContainer::Aac:
        return QStringLiteral("M4A (AAC)");
    case AudioContainer::Other:
        container = QStringLiteral("son");
        break;
    }
    switch (source.encoding) {
    case AudioEncoding::Pcm8:
        return container + QStringLiteral(" 8 bits");
    case AudioEncoding::Pcm16:
        return container + QStringLiteral(" 16 bits");
    case AudioEncoding::Pcm24:
        return container + QStringLiteral(" 24 bits");
    case AudioEncoding::Pcm32:
        return container + QStringLiteral(" 32 bits");
    case AudioEncoding::Float32:
        return container + QStringLiteral(" flottant 32 bits");
    case AudioEncoding::Float64:
        return container + QStringLiteral(" flottant 64 bits");
    // No size to add: a compressed sound in a WAV is just "WAV".
    case AudioEncoding::Compressed:
        break;
    }
    return container;
}

QString audioFailureText(const AudioFailure &failure, const QString &shown)
{
    switch (failure.error) {
    case AudioError::CannotOpen:
        return QStringLiteral("Impossible d'ouvrir « %1 » : il n'existe pas, n'est pas lisible, ou n'est pas un fichier ordinaire.").arg(shown);
    case AudioError::NotAudio:
        return QStringLiteral("« %1 » n'est pas un son que l'atelier sait lire (WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3 ou M4A).")
            .arg(shown);
    case AudioError::Unsupported:
        return QStringLiteral("« %1 » est un son %2, que l'atelier ne sait pas lire sur ce système : convertissez-le en WAV "
                              "ou en MP3, puis ouvrez le fichier converti.")
            .arg(shown, failure.container == AudioContainer::Aac ? QStringLiteral("M4A (AAC)") : QStringLiteral("compressé"));
    case AudioError::Truncated:
        return QStringLiteral("« %1 » est coupé : le son s'arrête avant la fin que son en-tête annonce (fichier incomplet).")
            .arg(shown);
    case AudioError::BadSamples:
        return QStringLiteral("« %1 » contient des échantillons qui ne sont pas des nombres : ce son est abîmé.").arg(shown);
    case AudioError::ReadError:
        return QStringLiteral("Erreur de lecture de « %1 » : %2.").arg(shown, qt_error_string(failure.systemError));
    case AudioError::NothingKept:
        return QStringLiteral("Rien à garder dans « %1 » : la partie choisie commence après la fin du son.").arg(shown);
    }
    // Each case above returns, so only a value outside them gets this empty text.
    return {};
}

// Used where the scan succeeded but gave no sample at a device rate, so there is no AudioFailure
// to word.
QString emptySoundText(const QString &shown)
{
    return QStringLiteral("« %1 » ne contient aucun son.").arg(shown);
}

QString soundSourceLine(const SourceInfo &source, const QString &shown)
{
    return QStringLiteral("Son : %1 — %2, %3 Hz, %4, %5")
        .arg(shown, soundFormatName(source))
        .arg(source.rate)
        .arg(channelsName(source.channels), seconds(source.seconds()));
}

QString soundKeptLine(const SoundSummary &summary)
{
    return QStringLiteral("Montage : %1 — %2% de la mémoire du montage").arg(samplesKept(summary)).arg(summary.percentOfMemory);
}

QString deviceMemoryLine()
{
    // The floating divisors keep the fraction: 11776 samples last 1.472 s at 8000 Hz, where whole
    // division would give 1.
    return QStringLiteral("Le montage garde %1 échantillons : %2 à 8000 Hz, %3 à 11025 Hz, %4 à 16000 Hz.")
        .arg(grouped(DeviceSamplesMax), seconds(DeviceSamplesMax / 8000.0), seconds(DeviceSamplesMax / 11025.0),
             seconds(DeviceSamplesMax / 16000.0));
}

QString rateChoice(int rate)
{
    return QStringLiteral("%1 Hz (%2 au plus)").arg(rate).arg(seconds(double(DeviceSamplesMax) / rate));
}

QString soundWrittenLine(const QString &shown, const SoundSummary &summary)
{
    // One call fills both markers, so a file name that holds "%2" stays as it is.
    return QStringLiteral("Écrit : %1 (%2)").arg(shown, samplesKept(summary));
}
