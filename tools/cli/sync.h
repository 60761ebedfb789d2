#pragma once

// sync: a folder on the cartridge made to hold what a local folder holds.

#include "commands.h"
#include "options.h"

// Its entry in the command table.
CommandInfo syncCommand();
int runSync(CommandContext &c);
