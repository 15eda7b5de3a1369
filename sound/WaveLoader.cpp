#include "WaveLoader.h"

#include "ByteFile.h"

WaveLoad loadWave(const QString &path)
{
    WaveLoad load;
    ByteFile file;
    file.open(path);
    try {
        // TODO: header walk and capture.
        file.eof();
    } catch (const ByteFile::IoError &e) {
        load.effects.push_back(errorBox(QString::fromLatin1(e.what())));
    }
    return load;
}
