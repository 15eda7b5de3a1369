#include "atelier/MainProgram.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

QString findMainProgram()
{
    const QString name = QStringLiteral("travomel");
    const QString beside = QStandardPaths::findExecutable(name, {QCoreApplication::applicationDirPath()});
    return beside.isEmpty() ? QStandardPaths::findExecutable(name) : beside;
}

bool startMainProgram(const QString &program, const QString &file)
{
    // "--": a file whose name starts with '-' is not an option.
    return QProcess::startDetached(program, {QStringLiteral("--"), file});
}
