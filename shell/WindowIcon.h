#pragma once

#include <QIcon>

// The desktop's icon for our id when its theme has one, else the copy built into the program.
QIcon travomelIcon();
