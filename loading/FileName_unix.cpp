/*
 * Keeps a name's exact bytes for opening and derives a readable text from them for display.
 * absolute() goes through Qt only if encoding the text gives the same bytes back. Otherwise the
 * working folder's bytes are put in front by hand.
 */
#include "loading/FileName.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringList>

#include <cerrno>
#include <unistd.h>

namespace {
QString decodePart(const QByteArray &part)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(part);
    return utf8.hasError() ? QString::fromLatin1(part) : text;
}

// Each part on its own: a Latin-1 file in a folder whose name is UTF-8 shows both right.
QString decodeName(const QByteArray &bytes)
{
    QStringList parts;
    for (const QByteArray &part : bytes.split('/'))
        parts << decodePart(part);
    return parts.join(QLatin1Char('/'));
}

QByteArray workingFolder()
{
    QByteArray folder(4096, '\0');
    // ERANGE means the buffer is too small, so it doubles; other errors give an empty folder.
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

FileName FileName::absolute() const
{
    if (isEmpty())
        return *this;
    const bool rooted = m_native.startsWith('/');
    const QByteArray folder = rooted ? QByteArray() : workingFolder();
    // A lone Latin-1 byte E9 is shown as é, which a UTF-8 locale encodes as C3 A9: not ordinary.
    const bool ordinary = QFile::encodeName(m_shown) == m_native
        && (rooted || QFile::encodeName(QFile::decodeName(folder)) == folder);
    if (ordinary)
        return FileName(QFileInfo(m_shown).absoluteFilePath());
    // Without a known folder the name stays relative.
    if (rooted || folder.isEmpty())
        return *this;
    return fromNative(folder + (folder.endsWith('/') ? "" : "/") + m_native);
}
