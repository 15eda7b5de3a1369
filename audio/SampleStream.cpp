#include "audio/SampleStream.h"

#include "loading/RegularFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

namespace {

// libsndfile reads through these, so the file is the one the loaders would open, and never by a
// name of its own.
struct VirtualFile
{
    ByteSource *source = nullptr;
    qint64 pos = 0;
    int error = 0; // the first system error a read or a seek met
};

sf_count_t vfLength(void *user) { return static_cast<VirtualFile *>(user)->source->size(); }

sf_count_t vfSeek(sf_count_t offset, int whence, void *user)
{
    auto *f = static_cast<VirtualFile *>(user);
    const qint64 base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? f->source->size() : 0;
    const qint64 to = std::clamp<qint64>(base + offset, 0, f->source->size());
    int error = 0;
    if (!f->source->seek(to, error)) {
        if (!f->error)
            f->error = error;
        return -1;
    }
    f->pos = to;
    return to;
}

sf_count_t vfRead(void *ptr, sf_count_t count, void *user)
{
    auto *f = static_cast<VirtualFile *>(user);
    auto *out = static_cast<char *>(ptr);
    sf_count_t done = 0;
    // A source may hand over less than asked; libsndfile takes a short read for the end.
    while (done < count) {
        int error = 0;
        const qint64 got = f->source->read(out + done, count - done, error);
        if (got < 0) {
            if (!f->error)
                f->error = error;
            break;
        }
        if (got == 0)
            break;
        done += got;
    }
    f->pos += done;
    return done;
}

sf_count_t vfWrite(const void *, sf_count_t, void *) { return 0; }

sf_count_t vfTell(void *user) { return static_cast<VirtualFile *>(user)->pos; }

AudioContainer containerOf(int format)
{
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
        return AudioContainer::Wav;
    case SF_FORMAT_AIFF:
        return AudioContainer::Aiff;
    case SF_FORMAT_FLAC:
        return AudioContainer::Flac;
    case SF_FORMAT_OGG:
        return (format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS ? AudioContainer::OggOpus : AudioContainer::OggVorbis;
    case SF_FORMAT_MPEG:
        return AudioContainer::Mp3;
    default:
        return AudioContainer::Other;
    }
}

AudioEncoding encodingOf(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return AudioEncoding::Pcm8;
    case SF_FORMAT_PCM_16:
        return AudioEncoding::Pcm16;
    case SF_FORMAT_PCM_24:
        return AudioEncoding::Pcm24;
    case SF_FORMAT_PCM_32:
        return AudioEncoding::Pcm32;
    case SF_FORMAT_FLOAT:
        return AudioEncoding::Float32;
    case SF_FORMAT_DOUBLE:
        return AudioEncoding::Float64;
    default:
        return AudioEncoding::Compressed;
    }
}

int bytesPerSample(AudioEncoding encoding)
{
    switch (encoding) {
    case AudioEncoding::Pcm8:
        return 1;
    case AudioEncoding::Pcm16:
        return 2;
    case AudioEncoding::Pcm24:
        return 3;
    case AudioEncoding::Pcm32:
    case AudioEncoding::Float32:
        return 4;
    case AudioEncoding::Float64:
        return 8;
    case AudioEncoding::Compressed:
        break;
    }
    return 0;
}

class SndfileStream final : public SampleStream
{
public:
    SndfileStream(std::unique_ptr<ByteSource> source)
        : m_source(std::move(source))
    {
        m_file.source = m_source.get();
    }

    ~SndfileStream() override
    {
        if (m_sf)
            sf_close(m_sf);
    }

    // False with m_failure set.
    bool open()
    {
        SF_VIRTUAL_IO io = {vfLength, vfSeek, vfRead, vfWrite, vfTell};
        SF_INFO sf = {};
        m_sf = sf_open_virtual(&io, SFM_READ, &sf, &m_file);
        if (!m_sf) {
            m_failure = m_file.error ? AudioFailure{AudioError::ReadError, AudioContainer::Other, m_file.error}
                                     : AudioFailure{AudioError::NotAudio};
            return false;
        }
        m_info.container = containerOf(sf.format);
        m_info.encoding = encodingOf(sf.format);
        m_info.rate = sf.samplerate;
        m_info.channels = sf.channels;
        m_info.frames = sf.frames == SF_COUNT_MAX ? -1 : qint64(sf.frames);
        m_failure.container = m_info.container;
        // Rates no recorder makes are a header gone wrong; within these, no product of a rate and a
        // position overflows.
        if (m_info.rate < 1000 || m_info.rate > 1000000 || m_info.channels <= 0) {
            m_failure.error = AudioError::NotAudio;
            return false;
        }
        // An Ogg stream whose end cannot be found was cut short: libsndfile then reads nothing of it.
        if ((m_info.container == AudioContainer::OggVorbis || m_info.container == AudioContainer::OggOpus)
            && m_info.frames < 0) {
            m_failure.error = AudioError::Truncated;
            return false;
        }
        if (dataChunkCut() || oggEndMissing()) {
            m_failure.error = AudioError::Truncated;
            return false;
        }
        return true;
    }

    qint64 read(float *out, qint64 frames) override
    {
        const sf_count_t got = sf_readf_float(m_sf, out, frames);
        if (m_file.error) {
            m_failure.error = AudioError::ReadError;
            m_failure.systemError = m_file.error;
            return -1;
        }
        return qint64(got);
    }

    bool seek(qint64 frame) override
    {
        return sf_seek(m_sf, sf_count_t(frame), SEEK_SET) == sf_count_t(frame) && !m_file.error;
    }

    bool endsEarly(qint64 decoded) const override
    {
        if (m_info.frames < 0)
            return false;
        // Without a Xing header a length is an estimate from the first frame: one MPEG frame of slack.
        const qint64 slack = m_info.container == AudioContainer::Mp3 ? 1152 : 0;
        return decoded + slack < m_info.frames;
    }

private:
    // WAVE and AIFF shorten a data chunk that runs past the end of the file to what is there,
    // silently: the chunk's own length says it was cut. 0 and 0xFFFFFFFF are what streaming
    // writers leave, not a length.
    bool dataChunkCut() const
    {
        const int sampleBytes = bytesPerSample(m_info.encoding);
        const bool aiff = m_info.container == AudioContainer::Aiff;
        if (sampleBytes == 0 || (m_info.container != AudioContainer::Wav && !aiff) || m_info.frames < 0)
            return false;
        SF_CHUNK_INFO wanted = {};
        std::strcpy(wanted.id, aiff ? "SSND" : "data");
        wanted.id_size = 4;
        SF_CHUNK_ITERATOR *it = sf_get_chunk_iterator(m_sf, &wanted);
        SF_CHUNK_INFO found = {};
        if (!it || sf_get_chunk_size(it, &found) != SF_ERR_NO_ERROR)
            return false;
        const quint32 declared = found.datalen;
        if (declared == 0 || declared == 0xFFFFFFFFu)
            return false;
        const qint64 bytes = qint64(declared) - (aiff ? 8 : 0); // SSND: offset and block size first
        return bytes / (qint64(sampleBytes) * m_info.channels) > m_info.frames;
    }

    // Some libsndfile versions read an Ogg stream cut short up to the cut without a word; the last
    // page of a whole stream carries the end-of-stream flag, and is all there.
    bool oggEndMissing()
    {
        if (m_info.container != AudioContainer::OggVorbis && m_info.container != AudioContainer::OggOpus)
            return false;
        constexpr qint64 PageHeader = 27;
        constexpr qint64 LargestPage = PageHeader + 255 + 255 * 255;
        const qint64 size = m_source->size();
        const qint64 from = std::max<qint64>(0, size - LargestPage);
        QByteArray tail(qsizetype(size - from), '\0');
        int error = 0;
        qint64 have = 0;
        bool read = m_source->seek(from, error);
        while (read && have < tail.size()) {
            const qint64 got = m_source->read(tail.data() + have, tail.size() - have, error);
            if (got <= 0)
                break;
            have += got;
        }
        // Back where libsndfile left its reading.
        read = m_source->seek(m_file.pos, error) && read && have == tail.size();
        if (!read)
            return false; // a read error shows when the samples are read
        // From the end back; Qt reads a start of -1 as "from the end", so stop at 0 ourselves.
        for (qsizetype at = tail.lastIndexOf("OggS"); at >= 0; at = at > 0 ? tail.lastIndexOf("OggS", at - 1) : -1) {
            const auto byte = [&](qint64 i) { return quint8(tail[qsizetype(at + i)]); };
            if (at + PageHeader > tail.size() || byte(4) != 0)
                continue; // not a page header: the capture pattern within a packet
            const int segments = byte(26);
            if (at + PageHeader + segments > tail.size())
                return true;
            qint64 body = 0;
            for (int s = 0; s < segments; ++s)
                body += byte(PageHeader + s);
            const bool whole = at + PageHeader + segments + body <= tail.size();
            return !whole || (byte(5) & 0x04) == 0;
        }
        return true;
    }

    std::unique_ptr<ByteSource> m_source;
    VirtualFile m_file;
    SNDFILE *m_sf = nullptr;
};

// MP4 starts with an "ftyp" box; ADTS with a 12-bit sync and a layer of 0, which no MPEG audio
// stream has. libsndfile reads neither.
bool looksLikeAac(const QByteArray &head)
{
    if (head.size() >= 8 && head.mid(4, 4) == "ftyp")
        return true;
    return head.size() >= 2 && quint8(head[0]) == 0xFF && (quint8(head[1]) & 0xF6) == 0xF0;
}

QByteArray readHead(ByteSource &source, int &error)
{
    QByteArray head(12, '\0');
    qint64 have = 0;
    while (have < head.size()) {
        const qint64 got = source.read(head.data() + have, head.size() - have, error);
        if (got < 0)
            return {};
        if (got == 0)
            break;
        have += got;
    }
    head.truncate(qsizetype(have));
    return head;
}

} // namespace

OpenedStream openSampleStream(const FileName &name, const FileAccess &access)
{
    OpenedStream opened;
    std::unique_ptr<ByteSource> source = access.open ? access.open(name.shown()) : openRegularSource(name);
    if (!source) {
        opened.failure.error = AudioError::CannotOpen;
        return opened;
    }
    int error = 0;
    const QByteArray head = readHead(*source, error);
    if (error || !source->rewind(error)) {
        opened.failure = {AudioError::ReadError, AudioContainer::Other, error};
        return opened;
    }
    if (looksLikeAac(head)) {
        opened.stream = openAacStream(std::move(source), opened.failure);
        return opened;
    }
    auto stream = std::make_unique<SndfileStream>(std::move(source));
    if (!stream->open()) {
        opened.failure = stream->failure();
        return opened;
    }
    opened.stream = std::move(stream);
    return opened;
}
