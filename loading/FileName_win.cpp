#include "loading/FileName.h"

#include <QFileInfo>

// Windows names are UTF-16 and QString holds them whole: the name shown is the name opened. The
// native form is its UTF-8, which is what the command line hands over.
FileName::FileName(const QString &path)
    : m_shown(path)
    , m_native(path.toUtf8())
{
}

FileName FileName::fromNative(const QByteArray &bytes)
{
    return FileName(QString::fromUtf8(bytes));
}

FileName FileName::chosen(const QString &path)
{
    return FileName(path);
}

FileName FileName::absolute() const
{
    if (isEmpty())
        return *this;
    return FileName(QFileInfo(m_shown).absoluteFilePath());
}

QList<UnlistedFile> unlistedFilesIn(const QString &)
{
    return {};
}
