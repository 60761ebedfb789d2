// Engine internals shared by the engine's own units and driven directly by tests. Not for the program.
#pragma once

#include <cstddef>
#include <cstdint>

#include "romfs.h"

struct romfs_list_entry;

// Facts of the on-flash format that the engine's units share (see docs/romfs-format.md).
namespace romfs_format_facts {
constexpr uint32_t kSectorSize = 4096;
constexpr uint32_t kEntrySize = 64;
constexpr uint16_t kNoSector = 0xFFFF;   // a free map entry
constexpr uint8_t kSlotFree = 0xFF;      // first name byte of a free slot
constexpr uint8_t kSlotDeleted = 0xFE;   // first name byte of a deleted slot
constexpr size_t kNameMax = ROMFS_NAME_MAX;
constexpr uint8_t kDirAttr = 0x18;
constexpr uint8_t kTypeDir = 3;
constexpr uint8_t kMaxDirId = 15;
} // namespace romfs_format_facts

// Frees the slots of deleted entries and their sectors, in memory only.
// Returns true when at least one slot was reclaimed.
bool romfs_garbage_collect();

// Writes the table sectors that changed (all of them without a shadow); false when a sector
// function failed.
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
