#pragma once

#include <QIcon>

// The desktop's icon for the program's id when its theme has one, else the copy built into the
// program (the resources' icons/).
QIcon travomelIcon();
// The workshop's, of the same family.
QIcon atelierIcon();
