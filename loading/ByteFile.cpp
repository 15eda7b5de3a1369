/*
 * Serves a file byte by byte from a buffer of 64 KiB that fill() loads from the source. The bytes
 * from m_pos up to m_len are still unread; when the two meet, the inline eof() and read() pass to
 * the slow forms, which first check that a source is open and then refill. Opening, closing and
 * rewinding all empty this window.
 */
#include "loading/ByteFile.h"

#include "loading/RegularFile.h"

#include <algorithm>

namespace {
constexpr std::size_t BufferSize = 64 * 1024;
}

const char *const ByteFile::NotOpenText = "I/O error 103.";
const char *const ByteFile::PastEndText = "Read beyond end of file.";

QString ByteFile::systemErrorText(int error)
{
    return QStringLiteral("I/O error %1.").arg(error);
}

ByteFile::ByteFile(FileAccess access)
    : m_access(std::move(access))
{
}

ByteFile::~ByteFile() = default;

void ByteFile::open(const FileName &name)
{
    // Emptying the buffer first matters even if the open fails: the inline read() looks at the
    // buffer alone and would go on serving the old file.
    close();
    m_source = m_access.open ? m_access.open(name.shown()) : openRegularSource(name);
    if (m_source)
        m_buffer.resize(BufferSize);
}

void ByteFile::close()
{
    m_source.reset();
    m_pos = m_len = 0;
    m_fetched = 0;
    m_atEnd = false;
}

void ByteFile::requireOpen() const
{
    if (!m_source)
        throw IoError(NotOpenText);
}

bool ByteFile::fill()
{
    if (m_pos < m_len)
        return true;
    m_pos = m_len = 0;
    if (m_atEnd)
        return false;
    // Checked just before the source is asked, so bytes already buffered are still served after a
    // stop.
    if (m_access.stop && m_access.stop->load(std::memory_order_relaxed))
        throw Stopped();
    int error = 0;
    const qint64 got = m_source->read(m_buffer.data(), qint64(m_buffer.size()), error);
    if (got < 0)
        throw IoError(systemErrorText(error).toStdString());
    m_len = std::size_t(got);
    m_fetched += got;
    // An empty read is remembered, so later calls return false without asking the source again
    // until a rewind or a new open.
    m_atEnd = got == 0;
    return m_len > 0;
}

bool ByteFile::eofSlow()
{
    requireOpen();
    return !fill();
}

std::uint8_t ByteFile::readSlow()
{
    requireOpen();
    if (!fill())
        throw IoError(PastEndText);
    return std::uint8_t(m_buffer[m_pos++]);
}

void ByteFile::skip(int count)
{
    for (int i = 0; i < count; ++i)
        read();
}

qint64 ByteFile::readInto(char *data, qint64 max)
{
    requireOpen();
    qint64 done = 0;
    // With an empty buffer and a source that fills it whole, a max of 100000 copies 65536 bytes,
    // then 34464.
    while (done < max && fill()) {
        const qint64 count = qMin(max - done, qint64(m_len - m_pos));
        std::copy_n(m_buffer.data() + m_pos, count, data + done);
        m_pos += std::size_t(count);
        done += count;
    }
    return done;
}

void ByteFile::rewind()
{
    requireOpen();
    m_pos = m_len = 0;
    m_fetched = 0;
    m_atEnd = false;
    int error = 0;
    if (!m_source->rewind(error))
        throw IoError(systemErrorText(error).toStdString());
}

qint64 ByteFile::size() const
{
    return m_source ? m_source->size() : -1;
}

qint64 ByteFile::left() const
{
    // What the buffer still holds plus what the file has past it.
    return m_source ? m_source->size() - m_fetched + qint64(m_len - m_pos) : -1;
}
