#pragma once

#include "link/PortClaim.h"

#include <QStringList>

// lockFolders: where serial programs leave their lock files (LCK..ttyS0). The program looks in
// /run/lock and /var/lock; tests give a folder of their own.
std::unique_ptr<PortClaim> makePortClaim(const QStringList &lockFolders);
