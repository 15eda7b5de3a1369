#include "atelier/Subcommands.h"

#include "atelier/PositionsCommand.h"

const std::vector<Subcommand> &subcommands()
{
    static const std::vector<Subcommand> all{
        {"positions", "prépare un fichier de positions à partir d'une liste de points", runPositionsCommand},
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
