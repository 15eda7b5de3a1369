#pragma once

#include "atelier/Subcommands.h"
#include "loading/FileName.h"
#include "shell/ConsoleAnswer.h"

#include <QByteArrayList>
#include <QString>

// travomel-atelier [OPTION] [LISTE] | SOUS-COMMANDE ...: a subcommand to run without a window, or
// what to print, whether to go on, and the file to open once the window is up.
struct AtelierCommandLine : ConsoleAnswer
{
    const Subcommand *command = nullptr; // run it with `arguments`, no window
    QByteArrayList arguments;
    FileName file; // empty: none
};

// The arguments as the system gave them, without the program's own name. The first argument names
// the subcommand; otherwise options first, "--" ends them.
AtelierCommandLine parseAtelierCommandLine(const QByteArrayList &arguments);
