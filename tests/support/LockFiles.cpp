/*
 * Builds lock files as other serial programs leave them, with a live, dead or arbitrary pid.
 */
#include "tests/support/LockFiles.h"

#include "tests/support/TestFiles.h"

#include <QFileInfo>
#include <QProcess>

QString writeForeignLock(const QString &dir, const QString &devicePath, const QByteArray &content)
{
    return writeFile(dir, QStringLiteral("LCK..") + QFileInfo(devicePath).fileName(), content);
}

QByteArray uucpLock(qint64 pid)
{
    // Pid 1234 gives six spaces, the four digits and the newline.
    return QByteArray::number(pid).rightJustified(10, ' ') + '\n';
}

qint64 endedPid()
{
    QProcess child;
    child.start(QStringLiteral("true"), QStringList());
    if (!child.waitForStarted())
        return -1;
    // Read before waitForFinished(), after which processId() gives 0.
    const qint64 pid = child.processId();
    child.waitForFinished();
    return pid;
}
