#pragma once

#include <QString>

#include <memory>

// What the system is told under SuspendInhibitor, which counts the holds: inhibit() at the first
// hold, uninhibit() at the last release, each once per inhibition.
class SuspendBackend
{
public:
    virtual ~SuspendBackend() = default;

    // May wait a short, bounded time for the system's answer, before the first byte.
    virtual void inhibit() = 0;
    // Does not wait; an inhibition granted after this is given back when it comes.
    virtual void uninhibit() = 0;
};

// reason: what the desktop shows, where it shows one.
std::unique_ptr<SuspendBackend> makeSuspendBackend(const QString &reason);
