#pragma once

#include <functional>

// The one way a test acts in the middle of a handler that runs its own wait (a box's exec(), a
// transfer's pauses): action runs once, from the event loop, as soon as condition holds (looked at
// every millisecond). A condition still false after timeoutMs fails the running test, saying what
// it waited for, and closes whatever modal window is up, so the handler ends instead of hanging.
// A test that ended before then is left alone.
void whenTrue(const char *what, std::function<bool()> condition, std::function<void()> action,
              int timeoutMs = 10000);

// Waits until condition holds (looked at every millisecond), turning the event loop meanwhile. One
// still false after timeoutMs fails the running test, saying what it waited for; the answer is
// whether it held, for a caller that cannot go on without it.
bool waitUntil(const char *what, const std::function<bool()> &condition, int timeoutMs = 10000);
// The same without turning the event loop: the caller, standing in a handler's pause, holds the
// handler there meanwhile. For what comes from outside the loop (a pty's reader thread).
bool holdUntil(const char *what, const std::function<bool()> &condition, int timeoutMs = 10000);

// Runs the application's own event loop, as main() does, until the program ends it by itself.
// guardMs only guards against a hang: a loop still running then is quit, and the answer is false.
bool runsToItsEnd(int guardMs);
