#pragma once

#include <QString>
#include <QStringList>

// command as an ordinary account runs it: as it stands for an ordinary user, under the "nobody"
// account (setpriv) for root, who may open anything. Empty where root has no setpriv.
QStringList asOrdinaryAccount(const QStringList &command);

// Runs command under an ordinary account and keeps what it printed on its standard output (its
// errors go to the test's own). For a check of rights, which root would pass anyway.
struct AccountRun
{
    bool possible = false; // false: root without setpriv, nothing was run
    bool succeeded = false; // it ran and ended with status 0
    QString output;
};
AccountRun runAsOrdinaryAccount(const QStringList &command);
