// Engine internals that tests drive directly. Not for the program.
#pragma once

#include <cstdint>

// Frees the slots of deleted entries and their sectors, in memory only.
// Returns true when at least one slot was reclaimed.
bool romfs_garbage_collect();

// Writes both tables whole to flash; false when a sector function failed.
bool romfs_flush();

// Lowest sector that files may use: everything below holds the firmware and the tables.
uint32_t romfs_first_data_sector();

// One past the highest sector that exists on the flash and in the map table.
uint32_t romfs_sector_limit();
