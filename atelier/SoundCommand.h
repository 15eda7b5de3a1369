#pragma once

#include "atelier/Subcommands.h"

// travomel-atelier son SOURCE [--frequence 8000|11025|16000] [--debut S] [--duree S]
// [--sans-normaliser] -o FICHIER: the Son page without a window.
CommandOutcome runSoundCommand(const QByteArrayList &arguments);
