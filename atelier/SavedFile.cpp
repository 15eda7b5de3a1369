/*
 * Bytes go to QSaveFile's temporary file, which replaces the target only at commit; any failure
 * returns a sentence.
 */
#include "atelier/SavedFile.h"

#include <QSaveFile>

QString saveWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return QStringLiteral("Impossible d'écrire « %1 » : %2.").arg(path, file.errorString());
    return {};
}
