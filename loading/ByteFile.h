#pragma once

#include "loading/ByteSource.h"
#include "loading/FileName.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

// A file read one byte at a time, with the old run-time library's rules: an end-of-file test between
// reads, "I/O error 103." on a file that failed to open (anything but a regular file counts as
// such), "Read beyond end of file." on a read past the end and "I/O error N." when the system
// reports error N on a read or a rewind, all raised as IoError. Reads go through a buffer, never
// one system call per byte.
class ByteFile
{
public:
    struct IoError : std::runtime_error
    {
        using std::runtime_error::runtime_error;
    };
    // Raised at a buffer fill once the access's stop flag is set; not an I/O error.
    struct Stopped
    {
    };

    explicit ByteFile(FileAccess access = {});
    ~ByteFile();
    ByteFile(const ByteFile &) = delete;
    ByteFile &operator=(const ByteFile &) = delete;

    // Like the library's Reset with checking off: a failure is only seen at the next operation.
    void open(const FileName &name);
    void close();
    bool isOpen() const { return bool(m_source); }

    // Inline while the buffer holds bytes (a buffered byte implies an open file), so a scan through
    // a large file costs no call per byte.
    // eof() throws IoError if the file is not open; read() if not open or at the end.
    bool eof() { return m_pos < m_len ? false : eofSlow(); }
    std::uint8_t read() { return m_pos < m_len ? std::uint8_t(m_buffer[m_pos++]) : readSlow(); }
    void skip(int count); // count reads, each of which may throw
    // Up to max bytes at once into data: fewer only at the end of the file. Throws as read().
    qint64 readInto(char *data, qint64 max);
    void rewind();        // start again from the first byte
    qint64 size() const;  // -1 if not open
    qint64 left() const;  // bytes not read yet; -1 if not open

    static const char *const NotOpenText;
    static const char *const PastEndText;
    static QString systemErrorText(int error); // "I/O error N."

private:
    bool eofSlow();
    std::uint8_t readSlow();
    bool fill();
    void requireOpen() const;

    FileAccess m_access;
    std::unique_ptr<ByteSource> m_source;
    std::vector<char> m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_len = 0;
    qint64 m_fetched = 0; // bytes the source has handed over since the first byte
    bool m_atEnd = false;
};
