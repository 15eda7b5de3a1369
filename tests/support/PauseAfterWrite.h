#pragma once

#include "link/PacedSender.h"

#include <functional>

// Runs action from the event loop inside the pause after the pacer's nth write from now (the first
// is 1): the moment a test wants to act in the middle of a transfer, however late a poll of the
// line would notice it on a busy machine. eachWrite, if given, still sees every write. Takes the
// pacer's write observer for itself.
void inPauseAfterWrite(PacedSender *pacer, int n, std::function<void()> action,
                       PacedSender::WriteObserver eachWrite = {});
