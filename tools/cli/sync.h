#pragma once

// sync: a folder on the cartridge made to hold what a local folder holds.

#include "commandtable.h"

// Its row in the command table.
CommandInfo syncCommand();
