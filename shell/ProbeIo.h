#pragma once

#include <QByteArray>
#include <QElapsedTimer>

#include <functional>

// The waits start-up's probes make before Qt starts (Unix). Each gives up at a deadline: a peer
// that takes a connection and then says nothing must not hold the program.

class Deadline
{
public:
    explicit Deadline(int ms);
    int left() const; // ms, 0 once past

private:
    QElapsedTimer m_clock;
    int m_ms;
};

// How a step ended: Done; Silent when the deadline came first; Failed on an error, a refusal or a
// hang-up, which the library behind Qt meets at once as well.
enum class Step { Done, Silent, Failed };

Step awaitDescriptor(int fd, short events, const Deadline &deadline);
Step sendAll(int fd, const QByteArray &bytes, const Deadline &deadline);
// Appends what the peer sends next (at least one byte). File descriptors passed along are closed.
Step receiveSome(int fd, QByteArray &into, const Deadline &deadline);

// A non-blocking stream socket connected to a Unix socket (in the abstract namespace if abstract),
// in fd; Failed when nothing listens there.
Step connectUnix(int &fd, const QByteArray &path, bool abstract, const Deadline &deadline);
// The same to a TCP host and port, trying its addresses in turn as libdbus does ("ipv4", "ipv6" or
// empty for family). The name is looked up on a thread of its own, so a silent DNS waits no longer
// than the deadline.
Step connectTcp(int &fd, const QByteArray &host, const QByteArray &port, const QByteArray &family,
                const Deadline &deadline);

// Runs trial in a child process, a copy of this one made before Qt starts, with its standard
// streams on /dev/null and no core file: true when it returned true within budgetMs. A child that
// aborts, crashes or overruns (it is killed) counts as false.
bool passesInChild(const std::function<bool()> &trial, int budgetMs);
