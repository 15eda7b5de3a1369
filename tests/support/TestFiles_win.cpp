#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>

// Windows names are UTF-16: the native bytes are their UTF-8, as FileName has them.
void writeNativeFile(const QByteArray &path, const QByteArray &bytes)
{
    QFile file(QString::fromUtf8(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", path.constData());
}

void makeNativeFolder(const QByteArray &path)
{
    if (!QDir().mkpath(QString::fromUtf8(path)))
        qFatal("cannot make the folder %s", path.constData());
}

// No FIFOs nor Unix sockets here, and QFile::link makes a shortcut, not a symlink: each says so
// with an empty path, for the test to skip.
namespace hostile {
QString fifo(const QString &, const QString &) { return {}; }
QString socket(const QString &, const QString &) { return {}; }
QString symlink(const QString &, const QString &, const QString &) { return {}; }
}
