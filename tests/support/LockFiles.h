#pragma once

#include <QByteArray>
#include <QString>

// Another serial program's lock file for the device at devicePath, as minicom leaves it: named
// LCK.. and the device's name, in dir, holding content. Its path.
QString writeForeignLock(const QString &dir, const QString &devicePath, const QByteArray &content);
// The UUCP layout: the pid in ten ASCII digits padded with spaces, then a newline.
QByteArray uucpLock(qint64 pid);
// A pid no program runs under any more: a child that has ended and been reaped.
qint64 endedPid();
