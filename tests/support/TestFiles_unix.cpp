/*
 * Makes files, folders, FIFOs, sockets and symlinks for the tests. The native helpers pass the
 * path bytes on untouched and end the program on failure, while those in hostile take a QString
 * and answer failure with an empty path.
 */
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>

#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

void writeNativeFile(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool written = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    if (fd >= 0)
        ::close(fd);
    if (!written)
        qFatal("cannot write %s", path.constData());
}

void makeNativeFolder(const QByteArray &path)
{
    // An existing folder counts as a failure too, and missing parents are not made.
    if (::mkdir(path.constData(), 0755) != 0)
        qFatal("cannot make the folder %s", path.constData());
}

namespace hostile {
QString fifo(const QString &dir, const QString &name)
{
    const QString path = QDir(dir).filePath(name);
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
}

QString socket(const QString &dir, const QString &name)
{
    const QString path = QDir(dir).filePath(name);
    const QByteArray bytes = QFile::encodeName(path);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The path must leave room for a closing NUL, which the zeroed address supplies: with a
    // sun_path of 108 bytes, 107 still fit.
    if (size_t(bytes.size()) >= sizeof address.sun_path)
        return {};
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    // The :: is needed: a bare socket would name the function we are in.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd); // the socket file stays
    return bound ? path : QString();
}

QString symlink(const QString &target, const QString &dir, const QString &name)
{
    const QString path = QDir(dir).filePath(name);
    return QFile::link(target, path) ? path : QString();
}
}
