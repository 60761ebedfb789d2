#pragma once

#include "romfstransport.h"

// The one transport the engine's sector functions forward to; not owned.
void registerRomfsTransport(RomfsTransport *transport);
RomfsTransport *currentRomfsTransport();

// The engine's three sector functions: each forwards to the registered transport with no error
// string and returns nonzero on success; with nothing registered they return 0 and touch nothing.
int romfs_flash_sector_erase(uint32_t offset);
int romfs_flash_sector_write(uint32_t offset, const uint8_t *data);
int romfs_flash_sector_read(uint32_t offset, uint8_t *buffer, uint32_t length);
