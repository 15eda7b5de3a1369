#pragma once

#include <QByteArray>
#include <QString>

// Writes bytes to path whole or not at all (a file already there stays as it was on a failure).
// Empty on success, else why, in French.
QString saveWhole(const QString &path, const QByteArray &bytes);
