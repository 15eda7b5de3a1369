/*
 * Keeps the subcommands in one table, built on the first call and kept until the program ends, so
 * the pointer findSubcommand() returns into it stays good; an unknown name gives null.
 */
#include "atelier/Subcommands.h"

#include "atelier/PositionsCommand.h"
#include "atelier/SoundCommand.h"

const std::vector<Subcommand> &subcommands()
{
    static const std::vector<Subcommand> all{
        {"positions", "prépare un fichier de positions à partir d'une liste de points", runPositionsCommand},
        {"son", "prépare le son du montage à partir d'un fichier son (WAV, MP3, FLAC, Ogg, M4A…)", runSoundCommand},
    };
    return all;
}

const Subcommand *findSubcommand(const QByteArray &name)
{
    for (const Subcommand &command : subcommands()) {
        if (name == command.name)
            return &command;
    }
    return nullptr;
}
