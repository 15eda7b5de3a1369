#pragma once

#include "lists/PointList.h"
#include "loading/ByteSource.h"
#include "loading/FileName.h"

#include <QByteArray>
#include <QString>

#include <atomic>

// A source larger than this is refused before it is read: no list of points people hold comes
// near it, and a larger file would only cost memory.
constexpr qint64 MaxListBytes = 64LL * 1024 * 1024;

enum class ReadFailure {
    None,
    CannotRead,       // not a regular file, or the system failed a read: ioError says how
    TooLarge,         // over MaxListBytes
    NotAList,         // none of the formats read here
    DeclaresEntities, // XML whose DTD declares entities: refused before any is expanded
    NestedTooDeep,    // JSON nested deeper than its reader takes
    MalformedXml,     // a GPX or KML that is not well-formed XML: at line `where`
    MalformedJson,    // JSON that does not parse: at byte `where`
};

struct ListRead
{
    ReadFailure failure = ReadFailure::None;
    QString ioError; // CannotRead: as the loaders say it ("I/O error 103.")
    qint64 where = 0;
    PointList list; // when failure is None
};

// Reads a CSV, GPX, KML, GeoJSON or device positions file into its points, paths and the rows that
// gave none. The encoding is sniffed: UTF-8 with or without a byte-order mark, UTF-16 with one,
// else Windows-1252. progress, if given, counts thousandths of the work; the access's stop flag
// ends the read at its next check (ByteFile::Stopped).
ListRead readList(const FileName &name, const FileAccess &access = {}, std::atomic<int> *progress = nullptr);
// The same on bytes already in memory.
ListRead readListBytes(QByteArray bytes, const std::atomic<bool> *stop = nullptr,
                       std::atomic<int> *progress = nullptr);
