#pragma once

#include "romfstransport.h"

// The one transport the engine's sector functions forward to; not owned.
void registerRomfsTransport(RomfsTransport *transport);
RomfsTransport *currentRomfsTransport();
