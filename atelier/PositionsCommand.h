#pragma once

#include "atelier/Subcommands.h"

// travomel-atelier positions SOURCE [CHOICE] [OPTIONS] -o FILE: the Positions page for scripts.
// Exit codes: 0 written; 1 a source that cannot be read, or nothing fits; 2 bad usage.
CommandOutcome runPositionsCommand(const QByteArrayList &arguments);
