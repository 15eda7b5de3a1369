#pragma once

#include "loading/FileName.h"
#include "shell/ConsoleAnswer.h"

#include <QByteArrayList>
#include <QList>
#include <QString>

#include <optional>

// travomel [OPTION] [FICHIER]: what to print, whether to go on, and the file to load once the window
// is up. Read before anything else, so --help and --version work without a display or a port.
struct CommandLine : ConsoleAnswer
{
    FileName file;      // empty: none
};

// The arguments as the system gave them, without the program's own name. "--" ends the options.
CommandLine parseCommandLine(const QByteArrayList &arguments);

enum class FileKind { Sound, Positions, Other };
// By extension, in any case: .wav is a sound, .txt a positions list.
FileKind fileKindOf(const QString &path);

// The options every program of the project takes, read the same way: options first, wherever they
// stand ("travomel a.txt --help" still helps); after "--" every argument is a file, whatever it
// starts with. An answer when an option ends the program (-h/--help with help, -v/--version,
// an unknown option: "<program> : option inconnue « X » (voir <program> --help)", exit 2), else the
// files named.
struct ProgramOptions
{
    std::optional<ConsoleAnswer> answer;
    QList<FileName> files;
};
ProgramOptions readProgramOptions(const QByteArrayList &arguments, const char *program, const QString &help);
