/*
 * Defines the no-display message, outside the per-system layers.
 */
#include "shell/Startup.h"

// Carries its own final newline.
const char *const NoDisplayText =
    "travomel : aucun affichage graphique (ni X11 ni Wayland) ; "
    "lancez le programme depuis une session de bureau.\n";
