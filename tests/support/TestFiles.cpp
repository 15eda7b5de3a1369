/*
 * Makes files on disk for tests and plays a byte source that fails at a chosen position. The
 * scripted source keeps one read position, which read() advances and a successful rewind() sets
 * back to zero.
 */
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

QString writeFile(const QString &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(dir).filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Only the tag is cleaned, the suffix is added as it is: "a:b/c" with ".txt" gives "a_b_c.txt".
QString fileNameOfTag(const char *tag, const char *suffix)
{
    QString name = QString::fromUtf8(tag);
    for (QChar &c : name)
        if (QStringLiteral("<>:\"/\\|?*").contains(c))
            c = QLatin1Char('_');
    return name + QLatin1String(suffix);
}

namespace hostile {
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
    // Checked before the end of the data, and failAt stays set after a rewind, so a second pass
    // fails at the same byte.
    if (m_failAt >= 0 && m_pos >= m_failAt) {
        error = m_readError;
        return -1;
    }
    // Small reads, so a failure can land after the first buffer fill, as on a disk.
    qint64 n = std::min<qint64>({max, 16, m_bytes.size() - m_pos});
    // Cuts the read so that it stops exactly at failAt. With 40 bytes, failAt 20 and max 64, the
    // reads give 16, then 4, then the error. Without a failure, the end of the data gives 0.
    if (m_failAt >= 0)
        n = std::min(n, m_failAt - m_pos);
    std::memcpy(data, m_bytes.constData() + m_pos, size_t(n));
    m_pos += n;
    return n;
}

bool ScriptedSource::rewind(int &error)
{
    // A failed rewind leaves the position where it was.
    if (m_rewindError) {
        error = m_rewindError;
        return false;
    }
    m_pos = 0;
    return true;
}
