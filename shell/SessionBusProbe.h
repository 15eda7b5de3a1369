#pragma once

#include <QByteArray>

// How long start-up gives the session bus to answer before it does without it.
constexpr int SessionBusBudgetMs = 1000;

// What libdbus would meet at a session bus address (Unix), walked as libdbus walks it: the entries
// in turn until one connects, then the authentication (EXTERNAL, DBUS_COOKIE_SHA1, ANONYMOUS as
// the bus offers them; the Unix-descriptor negotiation on a Unix socket), then Hello, whose whole
// reply must come within the budget.
//   unix:path=, unix:abstract=      connected to and asked
//   tcp:, nonce-tcp:                likewise (the nonce file's 16 bytes sent first); the host is
//                                   looked up within the budget too
//   autolaunch:                     dbus-launch run as libdbus runs it (needs DISPLAY); the bus it
//                                   names is asked, and its address is handed over (launched)
//   unixexec:                       silent: judging it means running the program it names, which
//                                   libdbus would then run a second time
//   unix:tmpdir=/dir=/runtime=, launchd:, systemd:, unknown kinds
//                                   refused by libdbus on connecting: the next entry
// An address libdbus cannot parse, or whose entries all fail, fails at once: not silent.
struct SessionBusProbe
{
    bool silent = false;
    QByteArray launched; // the address autolaunch found, where libdbus should go instead
};

SessionBusProbe probeSessionBus(const QByteArray &address, int budgetMs = SessionBusBudgetMs);

// The address libdbus takes when DBUS_SESSION_BUS_ADDRESS is unset: the user's bus under
// XDG_RUNTIME_DIR when it is a socket of ours, else autolaunch.
QByteArray defaultSessionBusAddress();
