// travomel-ecoute: plays the WAVE image read on its standard input (see PlayerProgram_unix.h).
#include "preview/PlayerProgram_unix.h"
#include "preview/WaveImage.h"

#include <QAudioSink>
#include <QBuffer>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QSocketNotifier>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <unistd.h>

namespace {
bool readFully(char *data, qint64 size)
{
    // A pipe may deliver fewer bytes than asked, so reading goes on until the count is met; input
    // that closes earlier is a failure.
    while (size > 0) {
        const ssize_t got = ::read(STDIN_FILENO, data, size_t(std::min<qint64>(size, 1 << 20)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        size -= got;
    }
    return true;
}

// As long as its RIFF header says.
QByteArray readImage()
{
    QByteArray image(8, '\0');
    if (!readFully(image.data(), 8))
        return {};
    // The RIFF length leaves out the first 8 bytes: a 44-byte header with 100 bytes of samples
    // states 136, for 144 in all.
    const qint64 length = qFromLittleEndian<quint32>(image.constData() + 4);
    if (length + 8 > player::LargestImage)
        return {};
    image.resize(8 + length);
    if (!readFully(image.data() + 8, length))
        return {};
    return image;
}

void say(const char *line)
{
    // Written straight to the descriptor, with no stdio buffer to hold the line back from the
    // waiting preview.
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, line, strlen(line));
}
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // A failed read gives an empty image, which makePlayable() refuses, so both cases end in
    // ExitBadImage.
    const WaveCheck check = makePlayable(readImage());
    if (!check.wave)
        return player::ExitBadImage;
    const PlayableWave &wave = *check.wave;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return player::ExitNoOutput;

    QAudioFormat format;
    format.setSampleRate(wave.sampleRate);
    format.setChannelCount(wave.channels);
    format.setSampleFormat(wave.bitsPerSample == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    // The sink reads from the buffer and the buffer from samples; declared in this order, they are
    // destroyed in reverse, each before what it reads.
    QByteArray samples = wave.samples();
    QBuffer buffer(&samples);
    buffer.open(QIODevice::ReadOnly);
    QAudioSink sink(device, format);

    int status = 0;
    bool started = false;
    QObject::connect(&sink, &QAudioSink::stateChanged, &app, [&](QAudio::State state) {
        if (state == QAudio::ActiveState && !started) {
            started = true;
            say(player::StartedLine);
        } else if (state == QAudio::IdleState && buffer.atEnd()) {
            // Every sample handed over: the output still holds its buffer's worth to play.
            const qint64 bytesPerSecond = qint64(format.bytesPerFrame()) * format.sampleRate();
            // For 16-bit stereo at 44100 Hz, 176400 bytes a second, a 35280-byte buffer gives 200
            // ms, plus 500 of margin.
            QTimer::singleShot(int(sink.bufferSize() * 1000 / bytesPerSecond) + 500, &app, &QCoreApplication::quit);
        } else if (state == QAudio::StoppedState && sink.error() != QAudio::NoError) {
            // An error after the start still exits with 0, since the sound was already announced.
            status = started ? 0 : player::ExitNoOutput;
            QCoreApplication::quit();
        }
    });
    // The caller gone, or done with the sound.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input] {
        char byte;
        if (::read(STDIN_FILENO, &byte, 1) <= 0) {
            // A closed input stays readable, so the notifier would keep firing until the loop
            // ends.
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });

    sink.start(&buffer);
    // Checked here as well as in the handler, because quit() has no effect before exec() runs.
    if (sink.error() != QAudio::NoError)
        return player::ExitNoOutput;
    const int ended = QCoreApplication::exec();
    sink.stop();
    return status ? status : ended;
}
