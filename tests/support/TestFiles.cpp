#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

QString writeFile(const QString &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(dir).filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void writeNativeFile(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool written = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    if (fd >= 0)
        ::close(fd);
    if (!written)
        qFatal("cannot write %s", path.constData());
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
    if (size_t(bytes.size()) >= sizeof address.sun_path)
        return {};
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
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

QString sparse(const QString &dir, const QString &name, const QByteArray &head, qint64 size)
{
    const QString path = QDir(dir).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(head) != head.size() || !file.resize(size))
        return {};
    return path;
}
}

ScriptedSource::ScriptedSource(QByteArray bytes, qint64 failAt, int readError, int rewindError)
    : m_bytes(std::move(bytes))
    , m_failAt(failAt)
    , m_readError(readError)
    , m_rewindError(rewindError)
{
}

qint64 ScriptedSource::read(char *data, qint64 max, int &error)
{
    if (m_failAt >= 0 && m_pos >= m_failAt) {
        error = m_readError;
        return -1;
    }
    // Small reads, so a failure can land after the first buffer fill, as on a disk.
    qint64 n = std::min<qint64>({max, 16, m_bytes.size() - m_pos});
    if (m_failAt >= 0)
        n = std::min(n, m_failAt - m_pos);
    std::memcpy(data, m_bytes.constData() + m_pos, size_t(n));
    m_pos += n;
    return n;
}

bool ScriptedSource::rewind(int &error)
{
    if (m_rewindError) {
        error = m_rewindError;
        return false;
    }
    m_pos = 0;
    return true;
}
