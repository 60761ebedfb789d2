// Engine internals shared by the engine's own units and driven directly by tests. Not for the program.
#pragma once

#include <cstdint>

struct romfs_list_entry;

// Frees the slots of deleted entries and their sectors, in memory only.
// Returns true when at least one slot was reclaimed.
bool romfs_garbage_collect();

// Writes both tables whole to flash; false when a sector function failed.
bool romfs_flush();

// Lowest sector that files may use: everything below holds the firmware and the tables.
uint32_t romfs_first_data_sector();

// One past the highest sector that exists on the flash and in the map table.
uint32_t romfs_sector_limit();

// List slots of the mounted volume; 0 when nothing is mounted.
uint32_t romfs_slot_count();

// Rebuilds the directory registry from the live directory entries of the list table.
void romfs_dir_index_rebuild();

// The entry formatting lays down in reserved slot 0, 1 or 2 for the mounted geometry;
// false for any other slot.
bool romfs_reserved_entry(uint32_t slot, romfs_list_entry *entry);

// The deferred table write: enter before changing the tables, then either commit (which
// writes them when the outermost bracket leaves; ROMFS_ERR_OPERATION when that write fails)
// or just leave when nothing changed.
void romfs_flush_enter();
bool romfs_flush_leave();
uint32_t romfs_commit_tables();
