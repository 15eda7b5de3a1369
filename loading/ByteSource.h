#pragma once

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>

// Where ByteFile's bytes come from: a regular file in the program, anything a test wants in tests.
class ByteSource
{
public:
    virtual ~ByteSource() = default;

    // Up to max bytes into data: how many were read, 0 at the end of the file, or -1 with the
    // operating system's error number in error.
    virtual qint64 read(char *data, qint64 max, int &error) = 0;
    // Back to the first byte; false with error set when that fails.
    virtual bool rewind(int &error) = 0;
    // To byte pos (0..size()); false with error set when that fails. Here a rewind and reads, which
    // a source that is read straight through never needs; a file's source seeks as the system does,
    // for the decoders, which jump about in a file.
    virtual bool seek(qint64 pos, int &error);
    virtual qint64 size() const = 0;
};

// Null when the file cannot be opened. Gets the name as shown: a test's opener has no use for bytes.
using SourceOpener = std::function<std::unique_ptr<ByteSource>(const QString &path)>;

// How a load reaches its file. An empty opener means the file system, regular files only; once
// stop is set the load ends at its next buffer fill (ByteFile::Stopped).
struct FileAccess
{
    SourceOpener open;
    const std::atomic<bool> *stop = nullptr;
};
