/*
 * Keeps file names usable on Unix when their bytes are not valid UTF-8, by holding the bytes for
 * the system beside a decoded text for the user. One folder scan finds such names, both for
 * listing them and for matching a name the user chose back to its bytes. Names that survive Qt's
 * encoding unchanged are left to Qt; the others are joined and passed on as bytes.
 */
#include "loading/FileName.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringList>

#include <cerrno>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool isUtf8(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes); // decoded here, when made a string
    return !utf8.hasError();
}

// Latin-1 gives every byte a character, so the fallback cannot fail: a lone byte E9 is shown as
// "é".
QString decodePart(const QByteArray &part)
{
    return isUtf8(part) ? QString::fromUtf8(part) : QString::fromLatin1(part);
}

// Each part on its own: a Latin-1 file in a folder whose name is UTF-8 shows both right.
QString decodeName(const QByteArray &bytes)
{
    QStringList parts;
    for (const QByteArray &part : bytes.split('/'))
        parts << decodePart(part);
    return parts.join(QLatin1Char('/'));
}

// The entries of folder whose names Qt skips (not valid UTF-8), by their own bytes; each handed to
// take with the folder's descriptor. Nothing when the folder cannot be read.
template <typename Take>
void forEachUndecodable(const QString &folder, Take take)
{
    // The descriptor handed to take belongs to this stream and is closed with it on return, so
    // take must not keep it.
    const std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(QFile::encodeName(folder).constData()), ::closedir);
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        if (!isUtf8(name))
            take(::dirfd(dir.get()), name);
    }
}

QByteArray inFolder(const QString &folder, const QByteArray &name)
{
    QByteArray path = QFile::encodeName(folder);
    // The root already ends in a slash: "/" and "a" give "/a", not "//a".
    if (!path.endsWith('/'))
        path += '/';
    return path + name;
}

QByteArray workingFolder()
{
    QByteArray folder(4096, '\0');
    // ERANGE means the buffer is too small, so it doubles, from 4096 to 8192 and so on. Any other
    // error gives an empty name, which absolute() takes as folder unknown.
    while (::getcwd(folder.data(), size_t(folder.size())) == nullptr) {
        if (errno != ERANGE)
            return {};
        folder.resize(folder.size() * 2);
    }
    folder.truncate(qsizetype(qstrlen(folder.constData())));
    return folder;
}
}

FileName::FileName(const QString &path)
    : m_shown(path)
    , m_native(QFile::encodeName(path))
{
}

FileName FileName::fromNative(const QByteArray &bytes)
{
    FileName name;
    name.m_native = bytes;
    name.m_shown = decodeName(bytes);
    return name;
}

FileName FileName::chosen(const QString &path)
{
    const FileName named(path);
    struct stat st = {};
    // lstat does not follow links, so a symlink whose target is gone still counts as a file of
    // that name.
    if (path.isEmpty() || ::lstat(named.m_native.constData(), &st) == 0)
        return named;
    const QFileInfo info(path);
    const QString folder = info.path();
    const QString file = info.fileName();
    QByteArray found;
    forEachUndecodable(folder, [&](int, const QByteArray &name) {
        // Should several names be shown alike, the first one listed is taken.
        if (found.isEmpty() && decodePart(name) == file)
            found = name;
    });
    return found.isEmpty() ? named : fromNative(inFolder(folder, found));
}

FileName FileName::absolute() const
{
    if (isEmpty())
        return *this;
    const bool rooted = m_native.startsWith('/');
    const QByteArray folder = rooted ? QByteArray() : workingFolder();
    // Ordinary means that encoding the text gives the same bytes back. With UTF-8 as Qt's
    // encoding, a byte E9 shown as "é" comes back as C3 A9, so that name is not. A relative name
    // also needs a working folder that passes the same test, as Qt would put it in front.
    const bool ordinary = QFile::encodeName(m_shown) == m_native
        && (rooted || QFile::encodeName(QFile::decodeName(folder)) == folder);
    if (ordinary)
        return FileName(QFileInfo(m_shown).absoluteFilePath());
    if (rooted || folder.isEmpty())
        return *this;
    return fromNative(folder + (folder.endsWith('/') ? "" : "/") + m_native);
}

QList<UnlistedFile> unlistedFilesIn(const QString &folder)
{
    QList<UnlistedFile> files;
    forEachUndecodable(folder, [&](int dirFd, const QByteArray &name) {
        struct stat st = {};
        // Looked up from the open folder, links followed: a link to a regular file is listed with
        // its target's size and time.
        if (::fstatat(dirFd, name.constData(), &st, 0) != 0 || !S_ISREG(st.st_mode))
            return;
        UnlistedFile file;
        file.name = FileName::fromNative(inFolder(folder, name));
        file.size = qint64(st.st_size);
        file.modified = QDateTime::fromSecsSinceEpoch(qint64(st.st_mtim.tv_sec)).addMSecs(st.st_mtim.tv_nsec / 1000000);
        files << file;
    });
    return files;
}
