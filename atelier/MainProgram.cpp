/*
 * Finds the GPS program and starts it detached on a saved file, turning each failure into a
 * sentence for the page. openInMainProgram() chains the two steps, and its empty return means the
 * program was launched, not that it has loaded the file.
 */
#include "atelier/MainProgram.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>

QString findMainProgram()
{
    const QString name = QStringLiteral("travomel");
    // Given a folder list, findExecutable() looks only there; without one it searches the PATH,
    // hence the two calls.
    const QString beside = QStandardPaths::findExecutable(name, {QCoreApplication::applicationDirPath()});
    return beside.isEmpty() ? QStandardPaths::findExecutable(name) : beside;
}

bool startMainProgram(const QString &program, const QString &file)
{
    // "--": a file whose name starts with '-' is not an option.
    return QProcess::startDetached(program, {QStringLiteral("--"), file});
}

QString openInMainProgram(const QString &file)
{
    const QString program = findMainProgram();
    if (program.isEmpty())
        return QStringLiteral("Travomel GPS est introuvable, ni à côté de l'atelier ni dans le PATH. Le fichier est "
                              "enregistré : %1")
            .arg(QDir::toNativeSeparators(file));
    if (!startMainProgram(program, file))
        return QStringLiteral("Travomel GPS (%1) n'a pas pu être lancé.").arg(QDir::toNativeSeparators(program));
    return {};
}

QString mainProgramOpensText(const QString &file)
{
    return QStringLiteral("Travomel GPS ouvre %1 : allumez le montage en mode prog, puis « Envoyer ».")
        .arg(QDir::toNativeSeparators(file));
}
