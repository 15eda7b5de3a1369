#pragma once

#include "loading/FileName.h"
#include "shell/ConsoleAnswer.h"

#include <QByteArrayList>
#include <QString>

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
