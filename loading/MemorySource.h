#pragma once

#include "loading/ByteSource.h"

#include <QByteArray>

// Bytes in memory read as a file: what a loader would make of a file before it is written.
class MemorySource final : public ByteSource
{
public:
    explicit MemorySource(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {
    }

    qint64 read(char *data, qint64 max, int &) override
    {
        const qint64 count = qMin(max, qint64(m_bytes.size()) - m_pos);
        std::copy_n(m_bytes.constData() + m_pos, count, data);
        m_pos += count;
        return count;
    }
    bool rewind(int &) override
    {
        m_pos = 0;
        return true;
    }
    qint64 size() const override { return m_bytes.size(); }

private:
    QByteArray m_bytes;
    qint64 m_pos = 0;
};

// A load's access that opens these bytes, whatever the name.
inline FileAccess memoryAccess(const QByteArray &bytes)
{
    return {[bytes](const QString &) { return std::make_unique<MemorySource>(bytes); }, nullptr};
}
