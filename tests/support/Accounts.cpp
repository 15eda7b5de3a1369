/*
 * Builds a command line that drops root's rights before the command starts, then runs it and
 * collects its success and standard output. An empty list passed from the first step to the second
 * means that nothing can be run.
 */
#include "tests/support/Accounts.h"

#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

QStringList asOrdinaryAccount(const QStringList &command)
{
    if (::geteuid() != 0)
        return command;
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        return {};
    return QStringList{setpriv, QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                       QStringLiteral("--clear-groups"), QStringLiteral("--")}
           + command;
}

AccountRun runAsOrdinaryAccount(const QStringList &command)
{
    QStringList argv = asOrdinaryAccount(command);
    AccountRun run;
    run.possible = !argv.isEmpty();
    if (!run.possible)
        return run;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // start() takes the list by reference, so it sees only the arguments left once takeFirst() has
    // removed the program, whichever of the two is evaluated first.
    process.start(argv.takeFirst(), argv);
    // Only a guard against a hang.
    run.succeeded = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
                    && process.exitCode() == 0;
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    return run;
}
