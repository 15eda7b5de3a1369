#pragma once

#include "atelier/Subcommands.h"
#include "loading/FileName.h"

#include <QByteArrayList>
#include <QString>

#include <functional>
#include <optional>

// How a subcommand reads its arguments, the same for every one: "--" ends the options, -h and --help
// answer with the help text, a word that is no option is the one source, a flag stands alone, any
// other option takes the next argument as its value.
struct SubcommandSyntax
{
    QString name;          // "travomel-atelier son", heading its usage errors
    const char *help;      // printed for -h and --help
    QString secondSource;  // the error for a second source: "un seul son à la fois"
    QByteArrayList flags;
    QByteArrayList withValue;
};

// An option and its value as the system gave it (empty for a flag): an error text, or empty.
using OptionReader = std::function<QString(const QByteArray &option, const QByteArray &raw)>;

// Walks the arguments into source and the reader; what to answer at once (the help, the first
// usage error), or nothing once they are all read.
std::optional<CommandOutcome> readArguments(const QByteArrayList &arguments, const SubcommandSyntax &syntax,
                                            FileName &source, const OptionReader &option);

// Exit code 2, the error on standard error with where to look.
CommandOutcome usageError(const QString &name, const QString &text);
