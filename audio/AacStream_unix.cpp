#include "audio/SampleStream.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QAudioFormat>
#include <QEventLoop>
#include <QIODevice>
#include <QTimer>

#include <cstring>

namespace {

// The file the loaders opened, as the device QAudioDecoder reads: no path of its own is ever opened.
class SourceDevice final : public QIODevice
{
public:
    explicit SourceDevice(std::unique_ptr<ByteSource> source)
        : m_source(std::move(source))
    {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_source->size(); }

    bool seek(qint64 pos) override
    {
        int error = 0;
        if (!QIODevice::seek(pos) || !m_source->seek(pos, error)) {
            m_error = m_error ? m_error : error;
            return false;
        }
        return true;
    }

    int error() const { return m_error; }

protected:
    qint64 readData(char *data, qint64 max) override
    {
        int error = 0;
        const qint64 got = m_source->read(data, max, error);
        if (got < 0 && !m_error)
            m_error = error;
        return got;
    }

    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::unique_ptr<ByteSource> m_source;
    int m_error = 0;
};

// The decoder pushes buffers through the event loop of its thread; read() pulls them one by one,
// running that loop until the next one comes. Off the main thread too: the loop exists before the
// decoder, so the decoder's bus watch goes to this thread's own context and not the main thread's,
// which may be waiting for us.
class AacStream final : public SampleStream
{
public:
    // No decoder answers in that long: it will not.
    static constexpr int SilenceMs = 30000;

    explicit AacStream(std::unique_ptr<ByteSource> source)
        : m_device(std::move(source))
    {
        m_info.container = AudioContainer::Aac;
        m_info.encoding = AudioEncoding::Compressed;
        m_failure.container = AudioContainer::Aac;
        // GStreamer's decoder negotiates nothing without a format; 48 kHz stereo holds what phones
        // record, and mixing stays ours.
        QAudioFormat format;
        format.setSampleFormat(QAudioFormat::Float);
        format.setChannelCount(2);
        format.setSampleRate(48000);
        m_decoder.setAudioFormat(format);
        m_decoder.setSourceDevice(&m_device);
        m_info.rate = format.sampleRate();
        m_info.channels = format.channelCount();

        m_silence.setSingleShot(true);
        m_silence.setInterval(SilenceMs);
        QObject::connect(&m_decoder, &QAudioDecoder::bufferReady, &m_loop, &QEventLoop::quit);
        QObject::connect(&m_decoder, &QAudioDecoder::finished, &m_loop, [this] {
            m_finished = true;
            m_loop.quit();
        });
        QObject::connect(&m_decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), &m_loop,
                         [this](QAudioDecoder::Error error) {
                             m_error = error;
                             m_loop.quit();
                         });
        QObject::connect(&m_silence, &QTimer::timeout, &m_loop, [this] {
            m_timedOut = true;
            m_loop.quit();
        });
    }

    ~AacStream() override { m_decoder.stop(); }

    // Waits for the first buffer: what the file is only shows then. False with m_failure set.
    bool start()
    {
        if (!m_decoder.isSupported()) {
            m_failure.error = AudioError::Unsupported;
            return false;
        }
        m_decoder.start();
        return fetch() || m_finished;
    }

    qint64 read(float *out, qint64 frames) override
    {
        qint64 done = 0;
        while (done < frames) {
            if (m_offset == m_buffer.size() && !fetch())
                break;
            const qint64 take = std::min<qint64>(frames - done, (m_buffer.size() - m_offset) / m_info.channels);
            std::memcpy(out + done * m_info.channels, m_buffer.constData() + m_offset,
                        size_t(take * m_info.channels) * sizeof(float));
            m_offset += take * m_info.channels;
            done += take;
        }
        if (done == 0 && m_failed)
            return -1;
        return done;
    }

    bool seek(qint64) override { return false; }
    bool endsEarly(qint64) const override { return false; }

private:
    // The next buffer into m_buffer; false at the end or on a failure (m_failed, m_failure).
    bool fetch()
    {
        m_buffer.clear();
        m_offset = 0;
        if (m_failed)
            return false;
        m_silence.start();
        while (!m_decoder.bufferAvailable() && !m_finished && m_error == QAudioDecoder::NoError && !m_timedOut)
            m_loop.exec();
        m_silence.stop();
        if (m_decoder.bufferAvailable()) {
            const QAudioBuffer buffer = m_decoder.read();
            if (buffer.format().sampleFormat() != QAudioFormat::Float
                || buffer.format().channelCount() != m_info.channels) {
                m_failed = true;
                m_failure.error = AudioError::Unsupported;
                return false;
            }
            const float *data = buffer.constData<float>();
            m_buffer = QVector<float>(data, data + buffer.sampleCount());
            if (!m_buffer.isEmpty())
                return true;
            return fetch();
        }
        if (m_finished && m_error == QAudioDecoder::NoError)
            return false;
        m_failed = true;
        if (m_device.error()) {
            m_failure.error = AudioError::ReadError;
            m_failure.systemError = m_device.error();
        } else {
            // A file the decoder makes no sense of and a system without an AAC decoder look the
            // same from here; either way this is not a sound we can read.
            m_failure.error = AudioError::Unsupported;
        }
        return false;
    }

    QEventLoop m_loop; // before the decoder: see above
    SourceDevice m_device;
    QAudioDecoder m_decoder;
    QTimer m_silence;
    QVector<float> m_buffer;
    qsizetype m_offset = 0;
    bool m_finished = false;
    bool m_timedOut = false;
    bool m_failed = false;
    QAudioDecoder::Error m_error = QAudioDecoder::NoError;
};

} // namespace

std::unique_ptr<SampleStream> openAacStream(std::unique_ptr<ByteSource> source, AudioFailure &failure)
{
    auto stream = std::make_unique<AacStream>(std::move(source));
    if (!stream->start()) {
        failure = stream->failure();
        return nullptr;
    }
    return stream;
}
