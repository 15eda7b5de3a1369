#pragma once

#include <QString>

// "Temps restant : 12 min 05 s" for the bytes still to send, each taking two 35 ms ticks.
QString timeLeftText(int bytesLeft);
