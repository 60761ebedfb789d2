// romfs/romfs.h — the engine's public interface (C++; plain structs and free functions)
//
// One ROMFS volume is mounted at a time and kept in globals. The engine allocates
// nothing: the caller owns the two table buffers, the file and directory records
// and the 4096-byte io buffers. It reaches the flash only through the three sector
// functions at the bottom, which whoever links the engine supplies.
// The on-flash layout is described in docs/romfs-format.md.
//
// Unless its comment says otherwise a function returns a status code (romfs_status, 0 =
// success), and one that takes a romfs_file also stores that code in the record's `status`.
// A null name, path, directory or record gives 11 (close, seek, tell: 9), a null io buffer 1;
// a null name, directory or record leaves the record untouched. "Unformatted" includes "not mounted".
#pragma once

#include <cstdint>

// The longest name an entry can hold, in bytes (the name field keeps a terminating zero).
constexpr uint32_t ROMFS_NAME_MAX = 53;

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

// Status codes; romfs_strerror gives the message of each.
// Unscoped with underlying type uint32_t: each value converts to the uint32_t that the
// functions return and that romfs_file::status holds.
enum romfs_status : uint32_t {
    ROMFS_NOERR = 0,                 // success
    ROMFS_ERR_NO_IO_BUFFER = 1,      // a create, open or append got no io buffer
    ROMFS_ERR_NO_ENTRY = 2,          // no entry of that name; a path that is empty after its slashes
    ROMFS_ERR_NO_FREE_ENTRIES = 3,   // no free list slot after a collection; ALSO the end of every listing
    ROMFS_ERR_NO_SPACE = 4,          // no free data sector after a collection; the file being written loses its chain
    ROMFS_ERR_FILE_EXISTS = 5,       // name taken: by a file (create), a non-directory (mkdir), any entry (rename)
    ROMFS_ERR_TOO_LONG = 6,          // name empty, >53 bytes, led by 0xFF/0xFE, "."/".." (queries, renames); file > 4 GiB-1
    ROMFS_ERR_BUFFER_TOO_SMALL = 7,  // romfs_read_map_table: capacity below the file's sector count
    ROMFS_ERR_EOF = 8,               // a read reached the end of the file
    ROMFS_ERR_OPERATION = 9,         // refused/failed: unformatted, wrong handle, reserved entry, damaged table, sector I/O
    ROMFS_ERR_DIR_LIMIT = 10,        // all 15 directory ids are in use
    ROMFS_ERR_INVALID_DIR = 11,      // null argument; unused directory id; not a directory; "."/".." in a path; bad move
    ROMFS_ERR_DIR_NOT_EMPTY = 12,    // the directory still holds live entries
};

// ---- volume ------------------------------------------------------------------

// Returns list table size L; stores L and map size M (bytes) in the non-null outs. New sizes unmount.
uint32_t    romfs_get_buffers_sizes(uint32_t flash_size, uint32_t *map_size, uint32_t *list_size);
// Where the tables of a volume that starts at START lie on flash: START rounded up to 32 KiB,
// the list table first and the map table right after it.
uint64_t    romfs_tables_offset(uint32_t start);
// True once both tables are read (start rounded up to 32 KiB); false if unsized, a null buffer,
// the tables past the flash's end, or a failed read. Checks no contents (see romfs_is_formatted).
bool        romfs_start(uint32_t start, uint32_t flash_size, uint16_t *map_buffer, uint8_t *list_buffer);
// Returns 1 when the empty tables reached flash; 0 if not mounted or the table write failed.
int         romfs_format();
// Free bytes: free data sectors plus those deleted files still hold, x 4096; 0 if not mounted.
uint32_t    romfs_free();
// What the mounted volume can still take. Entries and folders run out long before space does on
// small flashes, so callers check all three before a batch of changes.
struct romfs_usage {
    uint32_t data_bytes;      // the data area: every sector files may use, x 4096
    uint32_t free_bytes;      // as romfs_free()
    uint32_t entries_total;   // list slots, the volume's own three included
    uint32_t entries_free;    // free slots plus those deleted entries hold
    uint32_t folders_total;   // folder ids (15)
    uint32_t folders_free;
};
// False (and zeros) when nothing is mounted.
bool        romfs_get_usage(romfs_usage *usage);
// The message of codes 0..12; "Unknown" for any other value.
const char *romfs_strerror(uint32_t code);
// True when the mounted volume carries the three reserved entries (slots 0-2, live, types 0-2)
// with the start and size formatting gives them for this geometry; their names and parent
// directories may differ. Nothing that changes the tables runs on a volume that is not
// formatted (it gets 9); romfs_format does.
bool        romfs_is_formatted();
// The same check on a list table that is not mounted (a backup's, say): LIST holds at least the
// first three entries of the list table of a volume of this flash size and start. Uses no state.
bool        romfs_list_is_formatted(const uint8_t *list, uint32_t flash_size, uint32_t start);

// ---- files -------------------------------------------------------------------
// A write handle (create, append) puts only data sectors on flash until romfs_close_file
// commits it. Keep at most one open, and call only its writes and its close meanwhile.

// 0: `file` is a write handle on a new empty file in the root; 5 file exists, 3 no slot, 9 unformatted or type&31 <= 3.
uint32_t romfs_create_file(const char *name, romfs_file *file, uint32_t mode, uint32_t type, uint8_t *io_buffer);
// As romfs_create_file, in `dir` (11 if not a valid directory).
uint32_t romfs_create_file_in_dir(const romfs_dir *dir, const char *name, romfs_file *file, uint32_t mode, uint32_t type, uint8_t *io_buffer);
// As romfs_create_file, at `path`; create_dirs makes missing directories (they stay if the create fails).
uint32_t romfs_create_path(const char *path, romfs_file *file, uint32_t mode, uint32_t type, uint8_t *io_buffer, bool create_dirs);
// 0: `file` is a read handle at byte 0 of the file in the root; 2 no such file (a directory is none), 9 not mounted.
uint32_t romfs_open_file(const char *name, romfs_file *file, uint8_t *io_buffer);
// As romfs_open_file, in `dir` (11 if not a valid directory).
uint32_t romfs_open_file_in_dir(const romfs_dir *dir, const char *name, romfs_file *file, uint8_t *io_buffer);
// As romfs_open_file, at `path` (creates nothing).
uint32_t romfs_open_path(const char *path, romfs_file *file, uint8_t *io_buffer);
// 0: write handle at the end of the file, or on a new one (mode 0, `type`); 9 unformatted, reserved entry, damaged chain.
uint32_t romfs_open_append(const char *name, romfs_file *file, uint32_t type, uint8_t *io_buffer);
// As romfs_open_append, in `dir` (11 if not a valid directory).
uint32_t romfs_open_append_in_dir(const romfs_dir *dir, const char *name, romfs_file *file, uint32_t type, uint8_t *io_buffer);
// As romfs_open_append, at `path`; create_dirs makes missing directories (they stay if the append fails).
uint32_t romfs_open_append_path(const char *path, romfs_file *file, uint32_t type, uint8_t *io_buffer, bool create_dirs);
// Returns a BYTE COUNT: `length`, or 0 if refused or failed (status in file->status; close then commits nothing).
uint32_t romfs_write_file(const void *data, uint32_t length, romfs_file *file);
// Returns a BYTE COUNT; file->status becomes 8 at the end (bytes may still be returned), 9 on failure.
uint32_t romfs_read_file(void *buffer, uint32_t length, romfs_file *file);
// Write handle: 0 once data, entry and tables are on flash, else the failure. Read handle: 0, status kept.
uint32_t romfs_close_file(romfs_file *file);
// Read handle: 0 and position = (whence 0: start, 1: current, 2: end) + distance, within 0..size; else 9.
uint32_t romfs_seek_file(romfs_file *file, int32_t distance, int whence);
// 0, *position = read position, or a write handle's size with its buffered bytes; 9 for a null pointer.
uint32_t romfs_tell_file(romfs_file *file, uint32_t *position);
// Read handle: returns the SECTOR COUNT put in `sectors` (0 if empty); else 0 with status 7 (capacity short) or 9.
uint32_t romfs_read_map_table(uint16_t *sectors, uint32_t capacity, romfs_file *file);
// 0: that file or empty directory in the root is marked deleted, tables written; 2 missing, 12 not empty, 9 reserved.
uint32_t romfs_delete(const char *name);
// As romfs_delete, in `dir` (11 if not a valid directory).
uint32_t romfs_delete_in_dir(const romfs_dir *dir, const char *name);
// As romfs_delete, at `path` (creates nothing).
uint32_t romfs_delete_path(const char *path);

// ---- directories, listings, entries, renames -----------------------------------

// 0: `dir` is the root (id 0, index 0xFFFF).
uint32_t romfs_dir_root(romfs_dir *dir);
// 0: `dir` is the directory `name` in `parent`; 2 missing, 11 only a non-directory has the name, 9 not mounted.
uint32_t romfs_dir_open(const romfs_dir *parent, const char *name, romfs_dir *dir);
// 0: `dir` (may be null) is the new or already existing directory; 5 a non-directory has the name, 10 no id, 3 no slot.
uint32_t romfs_dir_create(const romfs_dir *parent, const char *name, romfs_dir *dir);
// 0: marked deleted, id freed, tables written; 11 root/invalid, 12 not empty, 2 entry gone, 9 unformatted.
uint32_t romfs_dir_remove(const romfs_dir *dir);
// 0: `cursor` holds the next live entry of the volume in slot order (restart: from slot 0); 3 (NO_FREE_ENTRIES) at the end.
uint32_t romfs_list(romfs_file *cursor, bool restart);
// As romfs_list, only children of `dir` (directories only with include_dirs); 3 at the end; 11 bad `dir`.
uint32_t romfs_list_dir(romfs_file *cursor, bool restart, const romfs_dir *dir, bool include_dirs);
// 0: `entry` = copy of the first entry of that name in the root (file or directory); 2 missing, 6 bad name, "." or "..".
uint32_t romfs_get_entry(const char *name, romfs_list_entry *entry);
// As romfs_get_entry, in `dir` (11 if not a valid directory).
uint32_t romfs_get_entry_in_dir(const romfs_dir *dir, const char *name, romfs_list_entry *entry);
// As romfs_get_entry, at `path`; "/" gives 0 and the root's image (name "/", attr 0x18, all else 0).
uint32_t romfs_get_entry_path(const char *path, romfs_list_entry *entry);
// As romfs_rename_in_dir with the root as both directories.
uint32_t romfs_rename(const char *old_name, const char *new_name);
// 0: renamed/moved, tables written (no lookup or write if unchanged); 2 missing, 5 taken, 11 directory into itself/below.
uint32_t romfs_rename_in_dir(const romfs_dir *old_dir, const char *old_name, const romfs_dir *new_dir, const char *new_name);
// As romfs_rename_in_dir on paths; create_dirs makes new_path's missing directories (they stay on failure).
uint32_t romfs_rename_path(const char *old_path, const char *new_path, bool create_dirs);
// As romfs_dir_create at `path`; create_parents makes missing parents, else they give 2.
uint32_t romfs_mkdir_path(const char *path, bool create_parents, romfs_dir *dir);
// As romfs_dir_remove on the directory at `path`; 11 if it is not a directory, 2 missing or "/".
uint32_t romfs_rmdir_path(const char *path);
// 0: `dir` is the directory at `path`; 2 missing or "/" (use romfs_dir_root), 11 not a directory.
uint32_t romfs_dir_open_path(const char *path, romfs_dir *dir);

// ---- table writes ----
// Buffers (sizes in bytes) that the engine keeps as the tables are on flash: filled by each
// romfs_start whose table sizes they match, updated by every table write. With them a table
// write erases and writes only the table sectors whose bytes changed; without them (null, or
// sized for another geometry) it writes every one.
void romfs_set_table_shadow(uint16_t *map_shadow, uint32_t map_size, uint8_t *list_shadow, uint32_t list_size);
// Groups every change until the matching romfs_end_change into one table write, so that, for
// example, a file and the folders made for it reach flash together or not at all. Groups nest.
void romfs_begin_change();
// Ends a group. With commit, the outermost end makes the group's one table write: 0, or 9 when
// it failed. Without, the group's changes never reach flash and the volume counts as unmounted
// until the next romfs_start (memory no longer matches the flash). Returns 0 then.
uint32_t romfs_end_change(bool commit);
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
// What a repair does, one action per entry (a COPY per file, covering all its copied sectors).
// A file is "readable" as far as its chain can be followed: from its start, through used data
// sectors, up to the first sector met twice, a link that leaves the used data sectors, a sector
// that ends the chain early, or the size. Only what holds nothing readable is removed. Of files
// that share a sector, one keeps it and the others get copies: a whole file a path reaches comes
// first, then a whole file no path reaches, then a broken one; the lower slot among equals.
enum romfs_repair_kind : uint32_t {
    ROMFS_REPAIR_MAKE_DIR,  // new_path: the folder made for the entries no path reaches
    ROMFS_REPAIR_COPY,      // the file's sectors from `sector` on that another file keeps: `count`
                            // sectors go to free ones (the first: new_sector); new_path: the file
    ROMFS_REPAIR_MOVE,      // an entry no path reaches (or a folder that breaks a loop) goes to new_path
    ROMFS_REPAIR_PARTIAL,   // a broken chain: the `count` bytes read up to `sector` stay as new_path
    ROMFS_REPAIR_REMOVE,    // nothing of it can be read (or a folder that defines nothing); see reason
    ROMFS_REPAIR_NO_SPACE,  // `count` sectors the file shares find no free sector: the file and the
                            // sectors it shares stay as they are
};
struct romfs_repair_action {
    uint32_t kind;                 // romfs_repair_kind
    uint32_t slot;                 // the entry, or ROMFS_FINDING_NONE (MAKE_DIR)
    uint32_t sector;               // see the kind, or ROMFS_FINDING_NONE
    uint32_t new_sector;           // COPY: the first copy, else ROMFS_FINDING_NONE
    uint32_t count;                // see the kind, else 0
    const romfs_finding *reason;   // REMOVE: the entry's first damage finding (may be null)
    const char *new_path;          // where the entry ends up; valid during the report only
};
using romfs_repair_report = void (*)(const romfs_repair_action *action, void *context);
// The plan of a repair, with no write: returns ROMFS_NOERR after reporting every action (none
// on a healthy volume) while the tables still name the entries as they are (romfs_entry_path
// works), or ROMFS_ERR_OPERATION when the volume is not formatted.
uint32_t romfs_repair_plan(romfs_repair_report report, void *context);
// Reports the plan as romfs_repair_plan does, then carries it out: first the copies (each free
// sector erased and written while no link points at it, so an interruption leaves the old
// volume), then one table write through the table-write hook that moves, cuts, removes, collects
// the deleted entries, frees every sector no kept entry reads and restores the reserved entries
// and their chain. ROMFS_ERR_OPERATION when the volume is not formatted or a write fails.
uint32_t romfs_repair(romfs_repair_report report, void *context);
// For saving files off a volume whose map may be lost: the sectors of the file in `slot`, from
// its start on, following each link that leads to a used data sector not met before and
// otherwise taking the next consecutive data sector, until the size is covered or the data area
// ends. Returns the number put in `sectors` (at most capacity); *guessed (may be null) counts the
// steps taken without a link. 0 for an entry that is no file or has no data sector as its start.
uint32_t romfs_salvage_sectors(uint32_t slot, uint16_t *sectors, uint32_t capacity, uint32_t *guessed);
// Returns ROMFS_NOERR with the absolute path of the live or deleted entry in `slot` in `buffer`,
// ROMFS_ERR_NO_ENTRY for a free or missing slot, or ROMFS_ERR_BUFFER_TOO_SMALL when the path is
// cut to `size` (always NUL-terminated). A broken parent chain starts the path with "?"; an
// empty name and a deleted entry's lost first byte read as "?".
uint32_t romfs_entry_path(uint32_t slot, char *buffer, uint32_t size);

// ---- internal state: NOT FOR CALLERS -------------------------------------------
// The engine's state of the one mounted volume. Declared here only because the interface
// names them; the engine's tests and fuzzer inspect them (and damage them on purpose).
// Program code must neither read nor write them: use the functions above, and
// romfs_strerror instead of romfs_errlist. A write to any of them can corrupt the volume
// at the next table write.
extern uint8_t  *flash_list_int;             // in-memory list table, flash_list_size bytes
extern uint16_t *flash_map_int;              // in-memory map table, flash_map_size bytes
extern uint32_t  flash_list_size;            // list table size L in bytes
extern uint32_t  flash_map_size;             // map table size M in bytes
extern uint32_t  flash_start;                // volume start, a multiple of 32768
extern uint16_t  romfs_dir_entry_index[16];  // list slot of each directory id, 0xFFFF = none
extern uint16_t  romfs_dir_used_mask;        // bit i set = directory id i in use (bit 0, the root, always)
extern int       romfs_flush_depth;          // nesting depth of the deferred table write
extern bool      romfs_flush_pending;        // a table write is owed when the outermost bracket ends
extern const char *const romfs_errlist[13];  // the status messages, for romfs_strerror

// ---- supplied by whoever links the engine ---------------------------------------
// (the transport bridge in the program, a test double in tests). Offsets are absolute flash
// byte offsets; each returns nonzero on success. A zero result fails the operation that made
// the call (status 9; romfs_start false; romfs_format 0). The engine erases a sector right
// before each write to it, writes whole 4096-byte sectors and reads 1..4096 bytes in one sector.
int romfs_flash_sector_erase(uint32_t offset);
int romfs_flash_sector_write(uint32_t offset, const uint8_t *data);
int romfs_flash_sector_read(uint32_t offset, uint8_t *buffer, uint32_t length);
