#include "PositionsLoader.h"

#include "ByteFile.h"

PositionsLoad loadPositions(const QString &path)
{
    PositionsLoad load;
    ByteFile file;
    file.open(path);
    try {
        // TODO: marker search, listing and capture.
        file.eof();
    } catch (const ByteFile::IoError &e) {
        load.effects.push_back(errorBox(QString::fromLatin1(e.what())));
    }
    return load;
}
