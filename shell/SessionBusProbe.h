#pragma once

#include <QByteArray>

// How long start-up gives the session bus to answer before it does without it.
constexpr int SessionBusBudgetMs = 1000;

// Whether the session bus at a D-Bus address takes a connection and then says nothing: the first
// Unix socket the address names that accepts a connection gets what libdbus would send (the
// EXTERNAL authentication, then Hello), and must answer within budgetMs in all. False when it
// answers, refuses, or cannot be reached at all (libdbus then fails at once too), and for the
// transports not looked at here (tcp...), which are left to libdbus.
bool sessionBusSilent(const QByteArray &address, int budgetMs);
