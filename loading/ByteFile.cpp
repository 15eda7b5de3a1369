#include "ByteFile.h"

namespace {
constexpr std::size_t BufferSize = 64 * 1024;
}

const char *const ByteFile::NotOpenText = "I/O error 103.";
const char *const ByteFile::PastEndText = "Read beyond end of file.";

void ByteFile::open(const QString &path)
{
    close();
    m_file.setFileName(path);
    if (m_file.open(QIODevice::ReadOnly))
        m_buffer.resize(BufferSize);
}

void ByteFile::close()
{
    if (m_file.isOpen())
        m_file.close();
    m_pos = m_len = 0;
}

void ByteFile::requireOpen() const
{
    if (!m_file.isOpen())
        throw IoError(NotOpenText);
}

bool ByteFile::fill()
{
    if (m_pos < m_len)
        return true;
    const qint64 got = m_file.read(m_buffer.data(), qint64(m_buffer.size()));
    m_pos = 0;
    m_len = got > 0 ? std::size_t(got) : 0;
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

void ByteFile::rewind()
{
    requireOpen();
    m_file.seek(0);
    m_pos = m_len = 0;
}

qint64 ByteFile::size() const
{
    return m_file.isOpen() ? m_file.size() : -1;
}

qint64 ByteFile::left() const
{
    // What the buffer still holds plus what the file has past it.
    return m_file.isOpen() ? m_file.size() - m_file.pos() + qint64(m_len - m_pos) : -1;
}
