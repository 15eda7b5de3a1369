#pragma once

#include <QByteArrayList>
#include <QString>

#include <vector>

// What a subcommand hands back: the text for standard output and error, and the exit code.
struct CommandOutcome
{
    int exitCode = 0;
    QString out;
    QString err;
};

// One subcommand per page of the window, run with the arguments after its name. A page adds its
// own here, beside its page in AtelierPages.cpp.
struct Subcommand
{
    const char *name;      // as typed: "positions"
    const char *summary;   // one line for the atelier's --help
    CommandOutcome (*run)(const QByteArrayList &arguments);
};

const std::vector<Subcommand> &subcommands();
const Subcommand *findSubcommand(const QByteArray &name);
