/*
 * Writes a shell script into a bin folder and puts that folder ahead of the saved PATH, so a
 * program looked up by name is found there first; the destructor restores the saved value.
 */
#include "tests/support/StandInMain.h"

#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>

StandInMain::StandInMain(const QString &dir)
    : m_args(QDir(dir).filePath(QStringLiteral("args.txt")))
    , m_path(qgetenv("PATH"))
{
    const QString bin = QDir(dir).filePath(QStringLiteral("bin"));
    // printf repeats its format for each argument, and > replaces the file, so only the latest run
    // is kept.
    const QString script = writeFile(bin, QStringLiteral("travomel"),
                                     QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\n").arg(m_args).toUtf8());
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", QFile::encodeName(bin) + ':' + m_path);
}

StandInMain::~StandInMain()
{
    qputenv("PATH", m_path);
}

QString StandInMain::arguments() const
{
    QFile file(m_args);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
