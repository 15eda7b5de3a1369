/*
 * Walks a subcommand's arguments once, left to right, handing each option to the caller's reader
 * as it comes and stopping at the first help request or error, so options before that point have
 * already reached the reader.
 */
#include "atelier/SubcommandArguments.h"

std::optional<CommandOutcome> readArguments(const QByteArrayList &arguments, const SubcommandSyntax &syntax,
                                            FileName &source, const OptionReader &option)
{
    bool optionsAhead = true;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QByteArray &argument = arguments[i];
        if (optionsAhead && argument == "--") {
            optionsAhead = false;
            continue;
        }
        if (optionsAhead && (argument == "-h" || argument == "--help"))
            return CommandOutcome{0, QString::fromUtf8(syntax.help), {}};
        // A lone "-" counts as a source, and after "--" so does "-x".
        if (!optionsAhead || !argument.startsWith('-') || argument == "-") {
            if (!source.isEmpty())
                return usageError(syntax.name, syntax.secondSource);
            source = FileName::fromNative(argument);
            continue;
        }
        QByteArray raw;
        if (!syntax.flags.contains(argument)) {
            if (!syntax.withValue.contains(argument))
                return usageError(syntax.name,
                                  QStringLiteral("option inconnue « %1 »").arg(FileName::fromNative(argument).displayed()));
            if (i + 1 >= arguments.size())
                return usageError(syntax.name, QStringLiteral("%1 demande une valeur").arg(QString::fromUtf8(argument)));
            // The next argument is taken whatever it looks like, so a value may start with "-".
            raw = arguments[++i];
        }
        if (const QString error = option(argument, raw); !error.isEmpty())
            return usageError(syntax.name, error);
    }
    return std::nullopt;
}

CommandOutcome usageError(const QString &name, const QString &text)
{
    // Both texts go in with one arg() call, so a "%1" inside text stays as it is.
    return {2, {}, QStringLiteral("%1 : %2 (voir %1 --help)\n").arg(name, text)};
}
