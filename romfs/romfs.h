// romfs/romfs.h — the engine's public interface (C++; plain structs and free functions)
//
// One ROMFS volume is mounted at a time and kept in globals. The engine allocates
// nothing: the caller owns the two table buffers, the file and directory records
// and the 4096-byte io buffers. It reaches the flash only through the three sector
// functions at the bottom, which whoever links the engine supplies.
#pragma once

#include <cstdint>

struct romfs_list_entry {            // exactly 64 bytes, the on-flash layout
    uint8_t  name[54];
    uint8_t  attr;
    uint8_t  dir_ids;
    uint32_t start;
    uint32_t size;
};
static_assert(sizeof(romfs_list_entry) == 64);

struct romfs_file {
    uint32_t open_mode;
    romfs_list_entry entry;
    uint32_t index;
    uint32_t sector;
    uint32_t offset;
    uint32_t position;
    uint32_t status;
    uint8_t *io_buffer;
    uint8_t  parent_id;
    uint8_t  own_id;
    uint32_t tail;
    bool     tail_loaded;
};

struct romfs_dir {
    uint8_t  id;
    uint32_t index;
};

enum : uint32_t {   // status codes 0..12 with the names of the status table
    ROMFS_NOERR, ROMFS_ERR_NO_IO_BUFFER, ROMFS_ERR_NO_ENTRY, ROMFS_ERR_NO_FREE_ENTRIES,
    ROMFS_ERR_NO_SPACE, ROMFS_ERR_FILE_EXISTS, ROMFS_ERR_TOO_LONG, ROMFS_ERR_BUFFER_TOO_SMALL,
    ROMFS_ERR_EOF, ROMFS_ERR_OPERATION, ROMFS_ERR_DIR_LIMIT, ROMFS_ERR_INVALID_DIR,
    ROMFS_ERR_DIR_NOT_EMPTY,
};

uint32_t    romfs_get_buffers_sizes(uint32_t flash_size, uint32_t *map_size, uint32_t *list_size);
bool        romfs_start(uint32_t start, uint32_t flash_size, uint16_t *map_buffer, uint8_t *list_buffer);
int         romfs_format();
uint32_t    romfs_free();
const char *romfs_strerror(uint32_t code);
// True when the mounted volume carries the three reserved entries exactly as formatting
// lays them out for this geometry. Nothing that changes the tables runs on a volume
// that is not formatted; romfs_format does.
bool        romfs_is_formatted();

uint32_t romfs_create_file(const char *name, romfs_file *file, uint32_t mode, uint32_t type, uint8_t *io_buffer);
uint32_t romfs_create_file_in_dir(const romfs_dir *dir, const char *name, romfs_file *file, uint32_t mode, uint32_t type, uint8_t *io_buffer);
uint32_t romfs_create_path(const char *path, romfs_file *file, uint32_t mode, uint32_t type, uint8_t *io_buffer, bool create_dirs);
uint32_t romfs_open_file(const char *name, romfs_file *file, uint8_t *io_buffer);
uint32_t romfs_open_file_in_dir(const romfs_dir *dir, const char *name, romfs_file *file, uint8_t *io_buffer);
uint32_t romfs_open_path(const char *path, romfs_file *file, uint8_t *io_buffer);
uint32_t romfs_open_append(const char *name, romfs_file *file, uint32_t type, uint8_t *io_buffer);
uint32_t romfs_open_append_in_dir(const romfs_dir *dir, const char *name, romfs_file *file, uint32_t type, uint8_t *io_buffer);
uint32_t romfs_open_append_path(const char *path, romfs_file *file, uint32_t type, uint8_t *io_buffer, bool create_dirs);
uint32_t romfs_write_file(const void *data, uint32_t length, romfs_file *file);
uint32_t romfs_read_file(void *buffer, uint32_t length, romfs_file *file);
uint32_t romfs_close_file(romfs_file *file);
uint32_t romfs_seek_file(romfs_file *file, int32_t distance, int whence);
uint32_t romfs_tell_file(romfs_file *file, uint32_t *position);
uint32_t romfs_read_map_table(uint16_t *sectors, uint32_t capacity, romfs_file *file);
uint32_t romfs_delete(const char *name);
uint32_t romfs_delete_in_dir(const romfs_dir *dir, const char *name);
uint32_t romfs_delete_path(const char *path);

uint32_t romfs_dir_root(romfs_dir *dir);
uint32_t romfs_dir_open(const romfs_dir *parent, const char *name, romfs_dir *dir);
uint32_t romfs_dir_create(const romfs_dir *parent, const char *name, romfs_dir *dir);
uint32_t romfs_dir_remove(const romfs_dir *dir);
uint32_t romfs_list(romfs_file *cursor, bool restart);
uint32_t romfs_list_dir(romfs_file *cursor, bool restart, const romfs_dir *dir, bool include_dirs);
uint32_t romfs_get_entry(const char *name, romfs_list_entry *entry);
uint32_t romfs_get_entry_in_dir(const romfs_dir *dir, const char *name, romfs_list_entry *entry);
uint32_t romfs_get_entry_path(const char *path, romfs_list_entry *entry);
uint32_t romfs_rename(const char *old_name, const char *new_name);
uint32_t romfs_rename_in_dir(const romfs_dir *old_dir, const char *old_name, const romfs_dir *new_dir, const char *new_name);
uint32_t romfs_rename_path(const char *old_path, const char *new_path, bool create_dirs);
uint32_t romfs_mkdir_path(const char *path, bool create_parents, romfs_dir *dir);
uint32_t romfs_rmdir_path(const char *path);
uint32_t romfs_dir_open_path(const char *path, romfs_dir *dir);

// ---- table writes ----
// Buffers of the tables' sizes that the engine keeps as the tables are on flash: filled by the
// next romfs_start, updated by every table write. With them a table write erases and writes
// only the table sectors whose bytes changed; without them (null) it writes every one.
void romfs_set_table_shadow(uint16_t *map_shadow, uint8_t *list_shadow);
// Called once per table write that changes anything, before its first erase; returning false
// abandons the write with nothing erased (the change then fails with ROMFS_ERR_OPERATION).
void romfs_set_table_write_hook(bool (*hook)(void *context), void *context);

struct romfs_table_sector {
    uint32_t offset;            // absolute flash offset
    const uint8_t *on_flash;    // 4096 bytes as on flash; null without a valid shadow
    const uint8_t *in_memory;   // the 4096 bytes a table write puts there
};
// Table sectors in the order a table write takes them: the list table's, then the map's.
// 0 when nothing is mounted.
uint32_t romfs_table_sector_count();
// False for an index at or beyond romfs_table_sector_count().
bool     romfs_table_sector_at(uint32_t index, romfs_table_sector *sector);
// Whether the next table write will erase and write this sector.
bool     romfs_table_sector_changed(uint32_t index);

// ---- volume check and repair ----
// What romfs_check finds. `count` means, per kind: RESERVED the map entries that differ (0 for
// an entry's own bytes); CHAIN_* the distinct sectors the chain holds; ORPHAN the parent id;
// DUPLICATE_DIR_ID, DIR_ID_RANGE and PARENT_LOOP the directory id; DELETED_SPACE bytes;
// LEAKED sectors; otherwise 0.
enum romfs_finding_kind : uint32_t {
    ROMFS_FINDING_UNFORMATTED,     // the reserved entries are not as formatting lays them out
    ROMFS_FINDING_RESERVED,        // a reserved entry's mode or own id, or the map below the first
                                   // data sector (sector: the first wrong entry), differ from
                                   // formatting; or a reserved type lies outside slots 0 to 2
    ROMFS_FINDING_CHAIN_OUTSIDE,   // the start or a link leaves the used data sectors (reserved
                                   // area, past the flash, a free sector); sector: the last one
                                   // before, none when the start does
    ROMFS_FINDING_CHAIN_LOOP,      // the chain comes back on itself; sector: the first met twice
    ROMFS_FINDING_CHAIN_SHORT,     // fewer sectors than the size needs; sector: the self-linked end
    ROMFS_FINDING_CHAIN_LONG,      // more sectors than the size needs; sector: the self-linked end
    ROMFS_FINDING_CROSS_LINKED,    // a live file shares a sector (sector) with another live entry
    ROMFS_FINDING_DELETED_OVERLAP, // a deleted entry's chain runs into a live entry's sector; the
                                   // collector would free it
    ROMFS_FINDING_DUPLICATE_DIR_ID,// a later live directory defines an id again
    ROMFS_FINDING_DIR_ID_RANGE,    // a live directory defines no id from 1 to 15
    ROMFS_FINDING_ORPHAN,          // the parent id names no directory a path reaches
    ROMFS_FINDING_PARENT_LOOP,     // a directory is its own ancestor
    ROMFS_FINDING_BAD_NAME,        // no path reaches the name: empty, a '/' inside, "." or ".."
    ROMFS_FINDING_DELETED_SPACE,   // note: bytes that collecting the deleted entries frees
    ROMFS_FINDING_LEAKED,          // note: used sectors no entry claims; sector: the first
};
inline constexpr uint32_t ROMFS_FINDING_NONE = 0xFFFFFFFFu;   // no slot, no sector
struct romfs_finding {
    uint32_t kind;          // romfs_finding_kind
    uint32_t slot;          // list slot concerned, or ROMFS_FINDING_NONE
    uint32_t sector;        // sector concerned, or ROMFS_FINDING_NONE
    uint32_t count;         // see romfs_finding_kind
    uint32_t other_slot;    // the other entry of a shared sector or a twice-defined id, the
                            // entry defining an orphan's parent id, or ROMFS_FINDING_NONE
    bool     damage;        // false for the two notes
    bool     repairable;    // romfs_repair resolves it
};
using romfs_finding_report = void (*)(const romfs_finding *finding, void *context);
// Returns the number of damage findings on the mounted volume, 0 when it is healthy. Works on the
// tables in memory, without flash access, and passes every finding to `report` (may be null):
// the volume's first, then slot by slot, then the notes.
uint32_t romfs_check(romfs_finding_report report, void *context);
// Returns ROMFS_NOERR, or ROMFS_ERR_OPERATION when the volume is not formatted or the table write
// fails. First reports each live entry it will remove, with its first damage finding: entries no
// path reaches or that cannot be read, and files whose intact chains share sectors (all of
// them). Then, in one table write, removes those, collects the deleted entries, frees every
// sector no kept entry uses and restores the reserved entries and their chain; the sectors of
// kept entries are never touched.
uint32_t romfs_repair(romfs_finding_report report, void *context);
// Returns ROMFS_NOERR with the absolute path of the live or deleted entry in `slot` in `buffer`,
// ROMFS_ERR_NO_ENTRY for a free or missing slot, or ROMFS_ERR_BUFFER_TOO_SMALL when the path is
// cut to `size` (always NUL-terminated). A broken parent chain starts the path with "?"; an
// empty name and a deleted entry's lost first byte read as "?".
uint32_t romfs_entry_path(uint32_t slot, char *buffer, uint32_t size);

// Engine state of the one mounted volume; read-only for callers.
extern uint8_t  *flash_list_int;             // in-memory list table, flash_list_size bytes
extern uint16_t *flash_map_int;              // in-memory map table, flash_map_size bytes
extern uint32_t  flash_list_size;
extern uint32_t  flash_map_size;
extern uint32_t  flash_start;                // volume start, a multiple of 32768
extern uint16_t  romfs_dir_entry_index[16];  // list slot of each directory id, 0xFFFF = none
extern uint16_t  romfs_dir_used_mask;        // bit i set = directory id i in use
extern int       romfs_flush_depth;
extern bool      romfs_flush_pending;
extern const char *const romfs_errlist[13];

// Supplied by whoever links the engine (the transport bridge in the program, a test double in tests).
// Offsets are absolute flash byte offsets; each returns nonzero on success.
int romfs_flash_sector_erase(uint32_t offset);
int romfs_flash_sector_write(uint32_t offset, const uint8_t *data);
int romfs_flash_sector_read(uint32_t offset, uint8_t *buffer, uint32_t length);
