// Writes the sounds the workshop's end-to-end test opens, as people hold them, into a folder:
// klaxon.wav (16-bit stereo, 44.1 kHz) and klaxon.mp3 (the same through LAME), 3 s each, a horn's
// two notes after half a second of silence; lettre.wav, a letter under a sound's name.
//   sound_fixtures FOLDER
#include "tests/support/SoundFiles.h"

#include <QFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2)
        return 2;
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const Signal horn = [](qint64 frame, int channel) {
        const double t = double(frame) / 44100;
        if (t < 0.5)
            return 0.0;
        const double hz = t < 1.4 ? 440.0 : 349.2;
        // A few harmonics, the second channel a little softer.
        double v = 0;
        for (int k = 1; k <= 5; k += 2)
            v += std::sin(2 * M_PI * hz * k * t) / k;
        return (channel ? 0.35 : 0.4) * v;
    };
    const SoundShape wav{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 3 * 44100};
    const SoundShape mp3{SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2, 3 * 44100, 128};
    if (writeSound(dir, QStringLiteral("klaxon.wav"), wav, horn).isEmpty()
        || writeSound(dir, QStringLiteral("klaxon.mp3"), mp3, horn).isEmpty())
        return 1;
    QFile letter(dir + QStringLiteral("/lettre.wav"));
    if (!letter.open(QIODevice::WriteOnly) || letter.write("Bonjour,\nvoici le son promis.\n") < 0)
        return 1;
    std::puts("klaxon.wav klaxon.mp3 lettre.wav");
    return 0;
}
