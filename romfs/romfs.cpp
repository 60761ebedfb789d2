/*
 * Keeps a flat file system on flash with two tables held in caller-owned buffers: a list of
 * fixed-size entries (name, attribute, parent and own directory ids, start sector, size) and a map
 * with one 16-bit link per sector. A file's chain runs from its start sector through the links and
 * ends in a sector that links to itself. romfs_get_buffers_sizes fixes the geometry and
 * romfs_start reads both tables into memory; later calls change only the in-memory tables and the
 * data sectors. The tables reach flash when the outermost flush bracket is left with a write owed,
 * sector by sector, skipping sectors that match the optional shadow copy. Write handles stream
 * data into new sectors through an io buffer and store their entry only at close, deletes only
 * mark slots, and garbage collection frees them when a sector or slot search comes up empty.
 */
#include "romfs.h"
#include "romfs_internal.h"

#include <bit>
#include <cstddef>
#include <cstring>

// The list entries and the 16-bit map links move between flash and memory by raw sector reads,
// writes and memcpy, so their byte order on flash is the host's; this keeps the code to
// little-endian hosts, where every start, size and link reads as stored.
static_assert(std::endian::native == std::endian::little,
              "the tables are stored on flash byte for byte as they lie in memory");

// In-memory list table of flash_list_size bytes of fixed-size entries, read at mount; byte 0 of
// each entry is both the first name byte and the slot state.
uint8_t  *flash_list_int = nullptr;
// In-memory map, one 16-bit link per sector, indexed by sector number: a link to itself ends a
// chain and kNoSector marks a free sector.
uint16_t *flash_map_int = nullptr;
// Sizes in bytes, set by romfs_get_buffers_sizes; each is a whole number of sectors and at least
// one sector.
uint32_t  flash_list_size = 0;
uint32_t  flash_map_size = 0;
// Byte offset of the tables: the start given to romfs_start rounded up to 32 KiB; the list lies
// here and the map right after it.
uint32_t  flash_start = 0;
// Directory id to the list slot defining it, kNoSlot for an unused id; index 0, the root, has no
// slot.
uint16_t  romfs_dir_entry_index[16] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                                       0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
// Bit n is set while directory id n is in use; bit 0 stays set so the root is always valid.
uint16_t  romfs_dir_used_mask = 1;
// Nesting depth of flush brackets; only leaving the outermost one may write the tables.
int       romfs_flush_depth = 0;
// Set by a change that owes a table write; cleared when the outermost bracket writes or abandons
// it.
bool      romfs_flush_pending = false;

// Indexed by the ROMFS_* error codes, so the order must follow their values; romfs_strerror
// answers Unknown past the end.
const char *const romfs_errlist[13] = {
    "No error",
    "No io buffer",
    "No list entry",
    "No free list entries",
    "No free space",
    "File exists",
    "File data too long",
    "Buffer too small",
    "End of file",
    "Operation error",
    "Directory limit reached",
    "Invalid directory",
    "Directory not empty",
};

namespace {

using namespace romfs_format_facts;
// No list slot; it fits the 16-bit registry, where it also marks an unused directory id.
constexpr uint32_t kNoSlot = 0xFFFF;

// Set by a mount whose table reads all succeeded; cleared when the geometry changes.
bool g_mounted = false;

// The tables as they are on flash (as mounted, then as last written), in caller-owned buffers,
// so that a table write touches only the sectors that changed. Without them every table
// sector is written. Invalid after a failed table write, since a sector may be half done.
uint16_t *g_map_shadow = nullptr;
uint8_t *g_list_shadow = nullptr;
uint32_t g_map_shadow_size = 0;
uint32_t g_list_shadow_size = 0;
// Set only by a mount whose shadow sizes match the tables; while false, every table sector counts
// as changed and romfs_flush rewrites them all.
bool g_shadow_valid = false;

// Asked once per table write, before its first erase.
bool (*g_table_write_hook)(void *) = nullptr;
// Passed to the hook unchanged; a hook returning false stops romfs_flush before anything is
// erased.
void *g_table_write_context = nullptr;
// Flash size given at mount; sectors at or beyond its end do not exist.
uint32_t g_flash_size = 0;

// Filter for find_slot: files only, directories only, or either.
enum class Kind { Files, Dirs, Any };

// ---- geometry -------------------------------------------------------------

uint32_t slot_count() { return g_mounted ? flash_list_size / kEntrySize : 0; }
// Two bytes per map entry, one entry per sector; zero while unmounted, like slot_count, so every
// table scan then does nothing.
uint32_t map_entries() { return g_mounted ? flash_map_size / 2 : 0; }
// First data sector, the one right after the map. Example: tables at byte 65536 with list and map
// taking 8192 bytes together make the sector that begins at byte 73728 the first data sector.
uint32_t reserved_end() { return (flash_start + flash_list_size + flash_map_size) / kSectorSize; }

// One past the last usable sector: the smallest of the flash's sector count, the map's entry count
// and kNoSector. The cap at kNoSector keeps every usable sector number apart from that marker, so
// a handle whose sector is kNoSector never passes is_readable_sector.
uint32_t sector_limit()
{
    uint32_t limit = g_flash_size / kSectorSize;
    if (limit > map_entries())
        limit = map_entries();
    if (limit > kNoSector)
        limit = kNoSector;
    return limit;
}

// A sector that may belong to a file.
bool is_data_sector(uint32_t s) { return s >= reserved_end() && s < sector_limit(); }
// A sector that exists; the reserved entries' chains lie below the data sectors.
bool is_readable_sector(uint32_t s) { return s < sector_limit(); }

// Whole sectors needed for size bytes, rounded up; the 64-bit sum keeps sizes near UINT32_MAX from
// wrapping to 0.
uint32_t sectors_for(uint32_t size) { return static_cast<uint32_t>((uint64_t(size) + kSectorSize - 1) / kSectorSize); }

// ---- list slots -----------------------------------------------------------

uint8_t *slot_bytes(uint32_t i) { return flash_list_int + size_t(i) * kEntrySize; }
// Byte 0 of a slot: the free or deleted mark, otherwise the first byte of a live entry's name.
uint8_t slot_state(uint32_t i) { return slot_bytes(i)[0]; }
// Live means byte 0 lies below the deleted mark; free and deleted slots both fail.
bool slot_live(uint32_t i) { return slot_state(i) < kSlotDeleted; }

// memcpy reads the entry without assuming any alignment of the list buffer.
romfs_list_entry load_entry(uint32_t i)
{
    romfs_list_entry e;
    std::memcpy(&e, slot_bytes(i), sizeof e);
    return e;
}

void store_entry(uint32_t i, const romfs_list_entry &e) { std::memcpy(slot_bytes(i), &e, sizeof e); }

// The attribute keeps the type in its upper five bits and the mode in its lower three; 0x13, for
// example, is type 2 with mode 3.
uint8_t type_of(uint8_t attr) { return attr >> 3; }
// Mode bits are masked off, so a directory matches kDirAttr whatever its mode.
bool is_dir_attr(uint8_t attr) { return (attr & ~7u) == kDirAttr; }
bool is_reserved_type(uint8_t attr) { return type_of(attr) < kTypeDir; }
// The dir_ids byte holds the parent id in the low nibble and the entry's own directory id in the
// high nibble, which files leave at 0.
uint8_t parent_of(uint8_t dir_ids) { return dir_ids & 0x0F; }
uint8_t own_of(uint8_t dir_ids) { return dir_ids >> 4; }

// Byte 54 of a slot is the attribute and byte 55 the dir_ids byte.
bool slot_is_dir(uint32_t i) { return is_dir_attr(slot_bytes(i)[54]); }
uint8_t slot_parent(uint32_t i) { return parent_of(slot_bytes(i)[55]); }
uint8_t slot_own(uint32_t i) { return own_of(slot_bytes(i)[55]); }

// Length of a name argument, capped just past the longest allowed.
size_t name_length(const char *name) { return strnlen(name, kNameMax + 1); }
// 1 to 53 bytes; the first byte must not read as a free or deleted slot once stored.
bool name_ok(const char *name)
{
    // name_length stops at kNameMax + 1, so an over-long name fails without being read to its end.
    const size_t n = name_length(name);
    // Byte 0 of a stored name is the slot state, so a name starting with either mark would make
    // its slot read as free or deleted.
    const uint8_t first = static_cast<uint8_t>(name[0]);
    return n >= 1 && n <= kNameMax && first != kSlotFree && first != kSlotDeleted;
}
// Path resolution, lookups and renames refuse these two names outright.
bool is_dot_name(const char *name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

void set_name(romfs_list_entry &e, const char *name)
{
    // Zeroing first pads short names, so the memcmp over all kNameMax bytes in slot_still_ours
    // sees no stale bytes.
    std::memset(e.name, 0, sizeof e.name);
    // Names reaching here are at most kNameMax bytes; one that fills the field is stored without
    // its terminator.
    std::memcpy(e.name, name, name_length(name));
}

// ---- directory registry ---------------------------------------------------

void registry_reset()
{
    for (auto &slot : romfs_dir_entry_index)
        slot = kNoSlot;
    romfs_dir_used_mask = 1;
}

// Ids above kMaxDirId and ids whose bit is clear are invalid; id 0 is always valid because its bit
// is never cleared.
bool dir_id_valid(uint32_t id) { return id <= kMaxDirId && (romfs_dir_used_mask >> id) & 1u; }
bool dir_valid(const romfs_dir *dir) { return dir && dir_id_valid(dir->id); }

// Rejects id 0 and ids past kMaxDirId, so the root never maps to a slot; registering an id again
// replaces its earlier slot.
bool register_dir(uint32_t slot, uint8_t own)
{
    if (own < 1 || own > kMaxDirId)
        return false;
    romfs_dir_entry_index[own] = static_cast<uint16_t>(slot);
    romfs_dir_used_mask |= uint16_t(1u << own);
    return true;
}

// Out-of-range ids are ignored, which keeps bit 0 and the root set.
void unregister_dir(uint8_t own)
{
    if (own < 1 || own > kMaxDirId)
        return;
    romfs_dir_entry_index[own] = kNoSlot;
    romfs_dir_used_mask &= uint16_t(~(1u << own));
}

// A slot that holds the live directory entry defining id `own`.
bool slot_defines_dir(uint32_t slot, uint8_t own)
{
    // The index is checked against the slot count before the slot is read, so any stale index may
    // be passed.
    return slot < slot_count() && slot_live(slot) && slot_is_dir(slot) && slot_own(slot) == own;
}

} // namespace

// Every live directory slot registers its own id; when two slots claim one id the later slot wins,
// and an own id of 0 is refused by register_dir.
void romfs_dir_index_rebuild()
{
    registry_reset();
    const uint32_t n = slot_count();
    for (uint32_t i = 0; i < n; ++i) {
        if (slot_live(i) && type_of(slot_bytes(i)[54]) == kTypeDir)
            register_dir(i, slot_own(i));
    }
}

namespace {

// Any live entry, file or directory, whose parent nibble is id counts; except_slot skips the
// directory's own entry, so an entry whose parent nibble equals its own id is not its own child.
bool dir_has_children(uint8_t id, uint32_t except_slot)
{
    const uint32_t n = slot_count();
    for (uint32_t i = 0; i < n; ++i) {
        if (i != except_slot && slot_live(i) && slot_parent(i) == id)
            return true;
    }
    return false;
}

// ---- deferred table write -------------------------------------------------

void flush_enter() { ++romfs_flush_depth; }
void flush_request() { romfs_flush_pending = true; }

// Leaves a bracket; the outermost one writes the tables when a write is owed.
// False when that write failed.
bool flush_leave()
{
    // Never drops below 0, so an unmatched leave at depth 0 still writes what is owed.
    if (romfs_flush_depth > 0)
        --romfs_flush_depth;
    if (romfs_flush_depth == 0 && romfs_flush_pending) {
        // Cleared before the write, so a failed write is not retried by the next bracket; the
        // false return is the only report.
        romfs_flush_pending = false;
        return romfs_flush();
    }
    return true;
}

// A bracketed change that is complete: request the write and leave.
uint32_t commit_tables()
{
    // Request first, so the leave that follows sees the owed write if it is the outermost one.
    flush_request();
    return flush_leave() ? ROMFS_NOERR : ROMFS_ERR_OPERATION;
}

// ---- sectors and chains ---------------------------------------------------

bool write_data_sector(uint32_t sector, const uint8_t *data)
{
    // Each data sector is erased right before it is programmed, at the byte offset sector times
    // kSectorSize; both steps must succeed.
    const uint32_t offset = sector * kSectorSize;
    return romfs_flash_sector_erase(offset) && romfs_flash_sector_write(offset, data);
}

// Frees `count` links of a chain in the map, stopping where the chain leaves the data sectors.
void release_chain(uint32_t start, uint32_t size)
{
    uint32_t x = start;
    const uint32_t count = sectors_for(size);
    const uint32_t bound = map_entries();
    // The k bounds keep a damaged, looping chain from running forever: at most count links, and
    // never more than one per map entry, are freed.
    for (uint32_t k = 0; k < count && k < bound; ++k) {
        // Stops at a reserved sector, past the map, or at a link already free; since a final
        // sector links to itself, once it is freed the next step reads a free link and stops.
        if (x < reserved_end() || x >= map_entries() || flash_map_int[x] == kNoSector)
            return;
        // The next link is read before the current one is cleared.
        const uint32_t next = flash_map_int[x];
        flash_map_int[x] = kNoSector;
        x = next;
    }
}

// Sectors that releasing this chain would free, counted the way release_chain walks it.
uint32_t releasable_sectors(uint32_t start, uint32_t size)
{
    uint32_t x = start, found = 0;
    const uint32_t count = sectors_for(size);
    const uint32_t bound = map_entries();
    for (uint32_t k = 0; k < count && k < bound; ++k) {
        if (x < reserved_end() || x >= map_entries() || flash_map_int[x] == kNoSector)
            break;
        // Links past sector_limit are followed but not counted, because no such sector exists on
        // the flash.
        if (x < sector_limit())
            ++found;
        // Nothing is cleared here, so a final self-link would repeat; the count bound ends the
        // walk on it for a well-formed chain.
        x = flash_map_int[x];
    }
    return found;
}

// The file loses its whole chain in memory; the close then commits nothing.
uint32_t drop_chain(romfs_file *file, uint32_t code)
{
    // The links are freed in memory only and go to flash with the next table write; the handle's
    // entry is never stored, since its status is now an error.
    if (file->entry.start != kNoSector)
        release_chain(file->entry.start, file->entry.size);
    file->entry.start = kNoSector;
    file->entry.size = 0;
    // kNoSector makes later writes and the close refuse this handle.
    file->sector = kNoSector;
    file->status = code;
    return code;
}

// Searches from the hint to the limit, then wraps to the first data sector, so sectors are handed
// out rising after the file's current one. A hint outside the data sectors, such as 0, restarts at
// the first data sector.
uint32_t search_free_sector(uint32_t from)
{
    const uint32_t first = reserved_end(), limit = sector_limit();
    if (from < first || from >= limit)
        from = first;
    for (uint32_t s = from; s < limit; ++s)
        if (flash_map_int[s] == kNoSector)
            return s;
    for (uint32_t s = first; s < from; ++s)
        if (flash_map_int[s] == kNoSector)
            return s;
    return kNoSector;
}

uint32_t romfs_find_free_sector(uint32_t from)
{
    uint32_t s = search_free_sector(from);
    // Garbage collection runs only when no sector is free, freeing the chains of deleted entries,
    // and the search is repeated once.
    if (s == kNoSector && romfs_garbage_collect())
        s = search_free_sector(from);
    return s;
}

// Only a free slot counts; deleted slots become free only through garbage collection.
uint32_t search_free_slot()
{
    const uint32_t n = slot_count();
    for (uint32_t i = 0; i < n; ++i)
        if (slot_state(i) == kSlotFree)
            return i;
    return kNoSlot;
}

// The slot is found, not marked: it stays free until the close stores the entry, which
// slot_still_ours checks.
uint32_t romfs_find_entry_internal(uint32_t *slot)
{
    *slot = search_free_slot();
    if (*slot == kNoSlot && romfs_garbage_collect())
        *slot = search_free_slot();
    return *slot == kNoSlot ? ROMFS_ERR_NO_FREE_ENTRIES : ROMFS_NOERR;
}

// Makes `block` the file's next sector: the sector is written before any link points at it.
uint32_t romfs_allocate_and_write_sector_internal(const uint8_t *block, romfs_file *file)
{
    // A new file has no start yet; its first sector becomes entry.start instead of a link.
    const bool first = file->entry.start == kNoSector;
    // Later sectors link from the current one; a current sector outside the data area means the
    // chain is damaged.
    if (!first && !is_data_sector(file->sector))
        return drop_chain(file, ROMFS_ERR_OPERATION);
    // The hint 0 lies outside the data sectors, so a first sector is searched from the start of
    // the data area and later ones from just after the current sector.
    const uint32_t s = romfs_find_free_sector(first ? 0 : file->sector);
    if (s == kNoSector)
        return drop_chain(file, ROMFS_ERR_NO_SPACE);
    // A failed write frees the whole chain in memory rather than leaving a half-linked file.
    if (!write_data_sector(s, block))
        return drop_chain(file, ROMFS_ERR_OPERATION);
    if (first)
        file->entry.start = s;
    else
        flash_map_int[file->sector] = static_cast<uint16_t>(s);
    // The new sector links to itself, so it ends the chain until another is linked after it; both
    // links change only in memory, after the data is on flash.
    flash_map_int[s] = static_cast<uint16_t>(s);
    file->sector = s;
    file->status = ROMFS_NOERR;
    return ROMFS_NOERR;
}

// ---- lookups --------------------------------------------------------------

bool slot_name_equals(uint32_t i, const char *name)
{
    const char *slot_name = reinterpret_cast<const char *>(slot_bytes(i));
    // A stored name may fill kNameMax bytes without a terminator, so its length is capped there;
    // the argument must match that length exactly, so a prefix never matches.
    const size_t n = strnlen(slot_name, kNameMax);
    return std::strlen(name) == n && std::memcmp(slot_name, name, n) == 0;
}

void fill_from_slot(romfs_file *file, uint32_t i)
{
    file->entry = load_entry(i);
    // Forces a terminator in case the stored name filled every name byte.
    file->entry.name[kNameMax] = 0;
    file->index = i;
    file->parent_id = parent_of(file->entry.dir_ids);
    file->own_id = own_of(file->entry.dir_ids);
    // Sector 0 is only a starting value; open_in and append_in set the real position.
    file->sector = 0;
    file->offset = 0;
    file->tail = 0;
    file->tail_loaded = false;
    file->status = ROMFS_NOERR;
}

// First match in slot order among live entries whose parent nibble is dir_id; the Kind filter
// decides whether files, directories or both may match.
uint32_t find_slot(const char *name, uint8_t dir_id, Kind kind)
{
    const uint32_t n = slot_count();
    for (uint32_t i = 0; i < n; ++i) {
        if (!slot_live(i) || slot_parent(i) != dir_id)
            continue;
        const bool dir = slot_is_dir(i);
        if ((kind == Kind::Files && dir) || (kind == Kind::Dirs && !dir))
            continue;
        if (slot_name_equals(i, name))
            return i;
    }
    return kNoSlot;
}

// Fails while unmounted, with the code also put in the handle; on success the handle is filled
// from the slot, index included.
uint32_t romfs_find_file_internal(romfs_file *file, const char *name, uint8_t dir_id, Kind kind)
{
    if (!g_mounted) {
        file->status = ROMFS_ERR_OPERATION;
        return ROMFS_ERR_OPERATION;
    }
    const uint32_t i = find_slot(name, dir_id, kind);
    if (i == kNoSlot) {
        file->status = ROMFS_ERR_NO_ENTRY;
        return ROMFS_ERR_NO_ENTRY;
    }
    fill_from_slot(file, i);
    return ROMFS_NOERR;
}

// Finds the directory `name` in `parent`. A directory wins over a file of the same
// name, whichever lies first in the table; a file alone gives "Invalid directory".
uint32_t find_dir(uint8_t parent, const char *name, romfs_dir *out)
{
    if (!g_mounted)
        return ROMFS_ERR_OPERATION;
    const uint32_t i = find_slot(name, parent, Kind::Dirs);
    // No directory of that name: a file of that name gives Invalid directory, nothing at all gives
    // No entry.
    if (i == kNoSlot)
        return find_slot(name, parent, Kind::Any) == kNoSlot ? ROMFS_ERR_NO_ENTRY : ROMFS_ERR_INVALID_DIR;
    // Registering again keeps the registry on the slot just found; an own id of 0 or above
    // kMaxDirId makes the entry unusable as a directory.
    if (!register_dir(i, slot_own(i)))
        return ROMFS_ERR_INVALID_DIR;
    out->id = slot_own(i);
    out->index = i;
    return ROMFS_NOERR;
}

// ---- volume checks --------------------------------------------------------

// Every change to the tables needs a mounted, formatted volume.
bool can_change() { return romfs_is_formatted(); }

// Files never take the types of the reserved entries or of directories.
bool file_type_ok(uint32_t type) { return (type & 31u) > kTypeDir; }

// A null handle is accepted; only the code is returned then.
uint32_t fail(romfs_file *file, uint32_t code)
{
    if (file)
        file->status = code;
    return code;
}

// For the calls that return a byte count: the failure goes to `status`, the count is returned.
uint32_t fail_count(romfs_file *file, uint32_t code, uint32_t count)
{
    file->status = code;
    return count;
}

// ---- path walk ------------------------------------------------------------

// Makes `component` the current directory, creating it when asked to.
uint32_t enter_dir(romfs_dir *current, const char *component, bool create)
{
    romfs_dir next{};
    // An invalid current id skips the lookup; romfs_dir_create refuses it as well, so creating
    // cannot get past it.
    uint32_t rc = dir_id_valid(current->id) ? find_dir(current->id, component, &next) : ROMFS_ERR_INVALID_DIR;
    // Creation is tried after any lookup failure; when the name belongs to a file,
    // romfs_dir_create answers File exists.
    if (rc != ROMFS_NOERR && create)
        rc = romfs_dir_create(current, component, &next);
    if (rc == ROMFS_NOERR)
        *current = next;
    return rc;
}

// Splits a path into the directory holding its last component and that component, copied with its
// terminator into name. Leading slashes are skipped; for "a/b/c" the walk enters a, then b, and
// leaves "c" in name.
uint32_t romfs_resolve_parent(const char *path, bool create, romfs_dir *parent, char name[kNameMax + 1])
{
    const char *p = path;
    while (*p == '/')
        ++p;
    // An empty path or one of only slashes names nothing.
    if (*p == 0)
        return ROMFS_ERR_NO_ENTRY;
    // The walk starts at the root: id 0, no slot.
    romfs_dir current{0, kNoSlot};
    for (const char *slash = std::strchr(p, '/'); slash; slash = std::strchr(p, '/')) {
        const size_t len = size_t(slash - p);
        // An empty component, as in "a//b", is refused.
        if (len == 0)
            return ROMFS_ERR_OPERATION;
        if (len > kNameMax)
            return ROMFS_ERR_TOO_LONG;
        char component[kNameMax + 1];
        std::memcpy(component, p, len);
        component[len] = 0;
        // The tables hold no "." or ".." entries, so these components are refused.
        if (is_dot_name(component))
            return ROMFS_ERR_INVALID_DIR;
        const uint32_t rc = enter_dir(&current, component, create);
        if (rc != ROMFS_NOERR)
            return rc;
        p = slash + 1;
    }
    // A trailing slash leaves an empty last component, which fails here as Too long, the same as
    // an over-long name.
    if (!name_ok(p))
        return ROMFS_ERR_TOO_LONG;
    if (is_dot_name(p))
        return ROMFS_ERR_INVALID_DIR;
    // After name_ok the length is at most kNameMax, so the copy with its terminator fits the
    // kNameMax + 1 buffer.
    std::memcpy(name, p, name_length(p) + 1);
    *parent = current;
    return ROMFS_NOERR;
}

// ---- files ----------------------------------------------------------------

uint32_t create_in(uint8_t dir_id, const char *name, romfs_file *file, uint32_t mode, uint32_t type,
                   uint8_t *io_buffer)
{
    if (!io_buffer)
        return fail(file, ROMFS_ERR_NO_IO_BUFFER);
    if (!dir_id_valid(dir_id))
        return fail(file, ROMFS_ERR_INVALID_DIR);
    if (!name_ok(name))
        return fail(file, ROMFS_ERR_TOO_LONG);
    // A type that would read as reserved or as a directory is refused; file_type_ok masks it to
    // the five bits the attribute keeps.
    if (!can_change() || !file_type_ok(type))
        return fail(file, ROMFS_ERR_OPERATION);
    file->open_mode = 1;
    romfs_file found{};
    // Only files block the name; a directory of the same name does not.
    const uint32_t rc = romfs_find_file_internal(&found, name, dir_id, Kind::Files);
    if (rc == ROMFS_NOERR)
        return fail(file, ROMFS_ERR_FILE_EXISTS);
    if (rc != ROMFS_ERR_NO_ENTRY)
        return fail(file, rc);
    uint32_t slot = kNoSlot;
    // The slot is chosen now but stays free in the list until the close stores the entry.
    if (romfs_find_entry_internal(&slot) != ROMFS_NOERR)
        return fail(file, ROMFS_ERR_NO_FREE_ENTRIES);
    set_name(file->entry, name);
    // Example: type 5 with mode 3 gives 5 * 8 + 3 = 43; only the low three mode bits are kept.
    file->entry.attr = static_cast<uint8_t>(type * 8 + (mode & 7));
    // The parent goes in the low nibble, and own id 0 marks a file.
    file->entry.dir_ids = dir_id;
    // No chain yet: the first sector written becomes the start.
    file->entry.start = kNoSector;
    file->entry.size = 0;
    file->index = slot;
    file->io_buffer = io_buffer;
    file->parent_id = dir_id;
    file->own_id = 0;
    // Placeholder; the first-sector path depends on entry.start being kNoSector, not on this
    // field.
    file->sector = 0;
    file->offset = 0;
    file->position = 0;
    file->tail = 0;
    file->tail_loaded = false;
    file->status = ROMFS_NOERR;
    return ROMFS_NOERR;
}

// Defined with the chain walks below.
bool chain_readable(const romfs_list_entry &e);

uint32_t open_in(uint8_t dir_id, const char *name, romfs_file *file, uint8_t *io_buffer)
{
    if (!io_buffer)
        return fail(file, ROMFS_ERR_NO_IO_BUFFER);
    if (!dir_id_valid(dir_id))
        return fail(file, ROMFS_ERR_INVALID_DIR);
    file->open_mode = 0;
    const uint32_t rc = romfs_find_file_internal(file, name, dir_id, Kind::Files);
    if (rc != ROMFS_NOERR)
        return rc;
    // A damaged chain still opens, so that the first read fails and says so.
    file->sector = chain_readable(file->entry) ? file->entry.start : kNoSector;
    // A damaged chain leaves the sector at kNoSector, which never passes is_readable_sector, so
    // the first read fails with Operation error; an empty file answers End of file before that
    // test.
    file->offset = 0;
    file->position = 0;
    file->io_buffer = io_buffer;
    file->tail = 0;
    file->tail_loaded = false;
    return ROMFS_NOERR;
}

// Last sector of a chain of `count` sectors, which must end in a sector linking to itself.
// This also rules out loops: the walk is fixed by the map, so a sector met twice would make
// the walk repeat from there on, and the one sector that links to itself would then have
// been met earlier too, where the walk refuses it.
uint32_t chain_last_sector(uint32_t start, uint32_t count)
{
    // A chain holds at most one sector per map entry, so a larger count means damage.
    if (count > map_entries())
        return kNoSector;
    uint32_t x = start;
    for (uint32_t k = 0; k + 1 < count; ++k) {
        // Every sector before the last must be a data sector and must not end the chain early by
        // linking to itself.
        if (!is_data_sector(x) || flash_map_int[x] == x)
            return kNoSector;
        x = flash_map_int[x];
    }
    // The last sector must link to itself. Example: a count of 3 follows two links, then checks
    // that the third sector ends the chain.
    if (!is_data_sector(x) || flash_map_int[x] != x)
        return kNoSector;
    return x;
}

// The reserved areas are runs of consecutive sectors below the first data sector.
bool reserved_run(uint32_t start, uint32_t count)
{
    // Example: with the first data sector at 20, a run starting at 4 may hold at most 16 sectors,
    // each linking to the next; the last sector's link is not checked, which lets the final
    // reserved sector point at the first data sector as formatting leaves it.
    const uint32_t end = reserved_end();
    if (start >= end || count > end - start)
        return false;
    for (uint32_t k = 0; k + 1 < count; ++k)
        if (flash_map_int[start + k] != start + k + 1)
            return false;
    return true;
}

// Whether reading the entry's size takes each of its sectors once and nothing else.
bool chain_readable(const romfs_list_entry &e)
{
    const uint32_t count = sectors_for(e.size);
    // An empty entry has no chain to check.
    if (count == 0)
        return true;
    // Reserved entries run through consecutive sectors that link onward instead of ending in a
    // self-link.
    if (is_reserved_type(e.attr))
        return reserved_run(e.start, count);
    return chain_last_sector(e.start, count) != kNoSector;
}

uint32_t append_in(uint8_t dir_id, const char *name, romfs_file *file, uint32_t type, uint8_t *io_buffer)
{
    if (!io_buffer)
        return fail(file, ROMFS_ERR_NO_IO_BUFFER);
    if (!dir_id_valid(dir_id))
        return fail(file, ROMFS_ERR_INVALID_DIR);
    if (!name_ok(name))
        return fail(file, ROMFS_ERR_TOO_LONG);
    if (!can_change())
        return fail(file, ROMFS_ERR_OPERATION);
    file->open_mode = 1;
    file->io_buffer = io_buffer;
    file->position = 0;
    file->tail = 0;
    file->tail_loaded = false;
    const uint32_t rc = romfs_find_file_internal(file, name, dir_id, Kind::Files);
    // A missing file is created with mode 0 and the given type; an existing file keeps its type,
    // and type goes unused.
    if (rc == ROMFS_ERR_NO_ENTRY)
        return create_in(dir_id, name, file, 0, type, io_buffer);
    if (rc != ROMFS_NOERR)
        return rc;
    file->io_buffer = io_buffer;
    // The reserved entries cannot be appended to.
    if (is_reserved_type(file->entry.attr))
        return fail(file, ROMFS_ERR_OPERATION);

    const uint32_t size = file->entry.size, start = file->entry.start;
    file->offset = 0;
    file->sector = 0;
    // An empty file without a chain appends exactly like a new one.
    if (size == 0 && start == kNoSector)
        return ROMFS_NOERR;
    // An empty file that holds sectors, or a size without a chain, is damaged:
    // writing behind it would mix old and new data.
    if (size == 0 || start == kNoSector)
        return fail(file, ROMFS_ERR_OPERATION);
    // The last sector is both where old data ends and where the next sector will be linked from.
    const uint32_t last = chain_last_sector(start, sectors_for(size));
    if (last == kNoSector)
        return fail(file, ROMFS_ERR_OPERATION);
    file->sector = last;
    // Bytes already in the last sector. Example: a size of two sectors plus 100 bytes gives a
    // three-sector chain and t = 100; the third sector is read into io_buffer, so writing
    // continues at offset 100 and the full sector is later rewritten in place.
    const uint32_t t = size % kSectorSize;
    // With a size of whole sectors t is 0, and the next sector is allocated after the last and
    // linked from it.
    if (t > 0) {
        if (!romfs_flash_sector_read(last * kSectorSize, io_buffer, kSectorSize))
            return fail(file, ROMFS_ERR_OPERATION);
        file->offset = t;
        file->tail = t;
        // tail_loaded tells write and close to rewrite this sector in place instead of allocating
        // a new one.
        file->tail_loaded = true;
    }
    file->status = ROMFS_NOERR;
    return ROMFS_NOERR;
}

uint32_t delete_in(uint8_t dir_id, const char *name)
{
    if (!dir_id_valid(dir_id))
        return ROMFS_ERR_INVALID_DIR;
    if (!can_change())
        return ROMFS_ERR_OPERATION;
    // Either kind may match; the first live entry of that name in slot order is the one deleted.
    const uint32_t slot = find_slot(name, dir_id, Kind::Any);
    if (slot == kNoSlot)
        return ROMFS_ERR_NO_ENTRY;
    const romfs_list_entry e = load_entry(slot);
    if (is_reserved_type(e.attr))
        return ROMFS_ERR_OPERATION;
    if (is_dir_attr(e.attr)) {
        // A directory entry with own id 0 skips the child check.
        const uint8_t own = own_of(e.dir_ids);
        if (own != 0 && dir_has_children(own, slot))
            return ROMFS_ERR_DIR_NOT_EMPTY;
        // Unregistered only if the registry still points at this slot, so a newer directory that
        // reuses the id keeps it.
        if (romfs_dir_entry_index[own] == slot)
            unregister_dir(own);
    }
    flush_enter();
    // Only byte 0 changes: the chain stays linked until garbage collection frees it, though
    // romfs_free already counts it as free.
    slot_bytes(slot)[0] = kSlotDeleted;
    return commit_tables();
}

} // namespace

// ---- volume ---------------------------------------------------------------

namespace {

// Rounds up to whole sectors with a minimum of one, so a flash under 1 MiB still gets a one-sector
// list.
uint32_t table_round_up(uint32_t n)
{
    const uint32_t r = (n + kSectorSize - 1) / kSectorSize * kSectorSize;
    return r == 0 ? kSectorSize : r;
}
// Two bytes of map per sector of flash.
uint32_t map_size_for(uint32_t flash_size) { return table_round_up(2 * (flash_size / kSectorSize)); }
// 64 bytes of list per whole MiB of flash; a 64 MiB flash gets 4096 bytes before rounding.
uint32_t list_size_for(uint32_t flash_size) { return table_round_up(64 * (flash_size / 1048576)); }

// Slots 0 to 2 of LIST live, of types 0 to 2 in order, with the start and size formatting gives
// them for a volume whose tables begin at TABLES.
bool reserved_entries_in_place(const uint8_t *list, uint32_t tables, uint32_t list_size, uint32_t map_size)
{
    // Expected start sector and size in bytes for slots 0, 1 and 2: the area below the tables, the
    // list and the map.
    const uint32_t expected[3][2] = {
        {0, tables},
        {tables / kSectorSize, list_size},
        {(tables + list_size) / kSectorSize, map_size},
    };
    for (uint32_t i = 0; i < 3; ++i) {
        romfs_list_entry e;
        std::memcpy(&e, list + i * sizeof e, sizeof e);
        // name[0] is byte 0 of the slot, so this is the live test; the type must equal the slot
        // number.
        if (e.name[0] >= kSlotDeleted || type_of(e.attr) != i || e.start != expected[i][0] ||
            e.size != expected[i][1])
            return false;
    }
    return true;
}

} // namespace

// Checks a list buffer read from flash against the layout flash_size and start would give, without
// mounting anything; false when the tables would not fit on the flash.
bool romfs_list_is_formatted(const uint8_t *list, uint32_t flash_size, uint32_t start)
{
    const uint64_t tables = romfs_tables_offset(start);
    const uint32_t list_size = list_size_for(flash_size), map_size = map_size_for(flash_size);
    if (!list || tables + list_size + map_size > flash_size)
        return false;
    return reserved_entries_in_place(list, uint32_t(tables), list_size, map_size);
}

// Must run before romfs_start, which fails while either size is 0; the sizes are stored for that
// mount and the list size is returned.
uint32_t romfs_get_buffers_sizes(uint32_t flash_size, uint32_t *map_size, uint32_t *list_size)
{
    const uint32_t m = map_size_for(flash_size);
    const uint32_t l = list_size_for(flash_size);
    // Buffers handed to an earlier mount have the old sizes; never use them with new ones.
    if (m != flash_map_size || l != flash_list_size)
        g_mounted = false;
    flash_map_size = m;
    flash_list_size = l;
    if (map_size)
        *map_size = m;
    if (list_size)
        *list_size = l;
    return l;
}

// Rounds up to a multiple of 32768: 40000 gives 65536, while 32768 and 0 stay as they are; 64-bit
// so starts near UINT32_MAX do not wrap.
uint64_t romfs_tables_offset(uint32_t start)
{
    return (uint64_t(start) + 32767) / 32768 * 32768;
}

// Mounts a volume: resets all state, then reads the list and the map sector by sector into the
// buffers, which must hold the sizes romfs_get_buffers_sizes gave. Any failure leaves the volume
// unmounted.
bool romfs_start(uint32_t start, uint32_t flash_size, uint16_t *map_buffer, uint8_t *list_buffer)
{
    // The reset comes first, so a failed mount keeps no registry, bracket or owed write from an
    // earlier one.
    g_mounted = false;
    g_shadow_valid = false;
    registry_reset();
    romfs_flush_depth = 0;
    romfs_flush_pending = false;
    flash_map_int = map_buffer;
    flash_list_int = list_buffer;
    const uint64_t s = romfs_tables_offset(start);
    flash_start = static_cast<uint32_t>(s);
    g_flash_size = flash_size;
    if (flash_map_size == 0 || flash_list_size == 0 || !map_buffer || !list_buffer)
        return false;
    // The tables must lie on the flash, and every reserved sector must have a 16-bit number.
    const uint64_t tables_end = s + flash_list_size + flash_map_size;
    if (tables_end > flash_size || tables_end / kSectorSize > kNoSector)
        return false;

    // The list lies at flash_start and the map right after it, the layout reserved_end and
    // romfs_reserved_entry also use.
    const uint32_t list_at = flash_start, map_at = flash_start + flash_list_size;
    for (uint32_t o = 0; o < flash_list_size; o += kSectorSize)
        if (!romfs_flash_sector_read(list_at + o, list_buffer + o, kSectorSize))
            return false;
    uint8_t *map_bytes = reinterpret_cast<uint8_t *>(map_buffer);
    for (uint32_t o = 0; o < flash_map_size; o += kSectorSize)
        if (!romfs_flash_sector_read(map_at + o, map_bytes + o, kSectorSize))
            return false;
    // Mounted once the reads succeed, formatted or not; changes also need romfs_is_formatted.
    g_mounted = true;
    // A shadow sized for another geometry is not used (nor written).
    g_shadow_valid = g_map_shadow && g_list_shadow && g_map_shadow_size == flash_map_size
                     && g_list_shadow_size == flash_list_size;
    if (g_shadow_valid) {
        std::memcpy(g_list_shadow, list_buffer, flash_list_size);
        std::memcpy(g_map_shadow, map_buffer, flash_map_size);
    }
    // The registry is rebuilt from the list just read.
    romfs_dir_index_rebuild();
    return true;
}

// Takes effect at the next mount: until romfs_start copies the tables into it, the shadow is
// unused and every table sector counts as changed. A null pointer gets size 0.
void romfs_set_table_shadow(uint16_t *map_shadow, uint32_t map_size, uint8_t *list_shadow, uint32_t list_size)
{
    g_map_shadow = map_shadow;
    g_map_shadow_size = map_shadow ? map_size : 0;
    g_list_shadow = list_shadow;
    g_list_shadow_size = list_shadow ? list_size : 0;
    g_shadow_valid = false;
}

// Opens a bracket; table writes owed inside it wait for the matching romfs_end_change.
void romfs_begin_change()
{
    flush_enter();
}

// With commit, leaves like any bracket and reports a failed table write. Without it, an inner
// bracket only steps out, its changes going with the outer write, while an outermost leave owing a
// write unmounts the volume, so every call fails until romfs_start rereads the tables.
uint32_t romfs_end_change(bool commit)
{
    if (commit)
        return flush_leave() ? ROMFS_NOERR : ROMFS_ERR_OPERATION;
    if (romfs_flush_depth > 0)
        --romfs_flush_depth;
    if (romfs_flush_depth == 0 && romfs_flush_pending) {
        // Memory now holds changes the flash never will: nothing may build on them.
        romfs_flush_pending = false;
        g_mounted = false;
    }
    return ROMFS_NOERR;
}

void romfs_set_table_write_hook(bool (*hook)(void *context), void *context)
{
    g_table_write_hook = hook;
    g_table_write_context = context;
}

// List sectors first, then map sectors, matching the order romfs_table_sector_at numbers them.
uint32_t romfs_table_sector_count()
{
    return g_mounted ? (flash_list_size + flash_map_size) / kSectorSize : 0;
}

// Indexes below the list's sector count are list sectors, the rest map sectors; gives the sector's
// flash offset and its bytes in memory and, with a valid shadow, as last on flash.
bool romfs_table_sector_at(uint32_t index, romfs_table_sector *sector)
{
    if (index >= romfs_table_sector_count() || !sector)
        return false;
    const uint32_t o = index * kSectorSize;
    const bool in_list = o < flash_list_size;
    const uint32_t within = in_list ? o : o - flash_list_size;
    sector->offset = flash_start + o;
    sector->in_memory = (in_list ? flash_list_int : reinterpret_cast<const uint8_t *>(flash_map_int)) + within;
    // Null without a valid shadow, which romfs_table_sector_changed reads as changed.
    sector->on_flash = !g_shadow_valid ? nullptr
                       : (in_list ? g_list_shadow : reinterpret_cast<const uint8_t *>(g_map_shadow)) + within;
    return true;
}

// Without a shadow every sector is reported changed.
bool romfs_table_sector_changed(uint32_t index)
{
    romfs_table_sector sector{};
    if (!romfs_table_sector_at(index, &sector))
        return false;
    return !sector.on_flash || std::memcmp(sector.on_flash, sector.in_memory, kSectorSize) != 0;
}

// Mounted, with the three reserved entries just as formatting stores them; every table change
// requires this.
bool romfs_is_formatted()
{
    return g_mounted && reserved_entries_in_place(flash_list_int, flash_start, flash_list_size, flash_map_size);
}

// Builds the entry formatting puts into slot 0, 1 or 2: the area below the tables, the list and
// the map, with start sector and size in bytes. The attributes 0x03, 0x0B and 0x13 are types 0, 1
// and 2 with mode 3.
bool romfs_reserved_entry(uint32_t slot, romfs_list_entry *entry)
{
    const struct {
        const char *name;
        uint8_t attr;
        uint32_t start, size;
    } reserved[3] = {
        {"firmware", 0x03, 0, flash_start},
        {"flashlist", 0x0B, flash_start / kSectorSize, flash_list_size},
        {"flashmap", 0x13, (flash_start + flash_list_size) / kSectorSize, flash_map_size},
    };
    if (slot >= 3 || !entry)
        return false;
    *entry = romfs_list_entry{};
    set_name(*entry, reserved[slot].name);
    entry->attr = reserved[slot].attr;
    entry->dir_ids = 0;
    entry->start = reserved[slot].start;
    entry->size = reserved[slot].size;
    return true;
}

// Needs only a mounted volume. Every list byte becomes 0xFF before the reserved entries go into
// slots 0 to 2, and every map byte 0xFF before the reserved sectors are linked in one run; returns
// 1 when the table write succeeded, else 0.
int romfs_format()
{
    if (!g_mounted)
        return 0;
    flush_enter();
    std::memset(flash_list_int, 0xFF, flash_list_size);
    registry_reset();
    for (uint32_t i = 0; i < 3; ++i) {
        romfs_list_entry e{};
        romfs_reserved_entry(i, &e);
        store_entry(i, e);
    }
    std::memset(flash_map_int, 0xFF, flash_map_size);
    const uint32_t r = reserved_end();
    for (uint32_t i = 0; i < r; ++i)
        flash_map_int[i] = static_cast<uint16_t>(i + 1);
    const uint32_t rc = commit_tables();
    // Rebuilt after the write; the list now holds no directories, so only the root stays
    // registered.
    romfs_dir_index_rebuild();
    return rc == ROMFS_NOERR ? 1 : 0;
}

// Free bytes: free map entries among the data sectors plus the sectors deleted files still hold,
// since garbage collection frees those on demand. Deleted directories hold no sectors and are
// skipped.
uint32_t romfs_free()
{
    if (!g_mounted)
        return 0;
    const uint32_t first = reserved_end(), limit = sector_limit();
    if (limit <= first)
        return 0;
    // 64-bit so the two counts cannot wrap before the cap below.
    uint64_t sectors = 0;
    for (uint32_t s = first; s < limit; ++s)
        if (flash_map_int[s] == kNoSector)
            ++sectors;
    const uint32_t n = slot_count();
    for (uint32_t i = 0; i < n; ++i) {
        if (slot_state(i) != kSlotDeleted || slot_is_dir(i))
            continue;
        const romfs_list_entry e = load_entry(i);
        sectors += releasable_sectors(e.start, e.size);
    }
    // Damaged tables may let deleted chains overlap; never claim more than exists.
    if (sectors > limit - first)
        sectors = limit - first;
    return static_cast<uint32_t>(sectors * kSectorSize);
}

bool romfs_get_usage(romfs_usage *usage)
{
    *usage = romfs_usage{};
    if (!g_mounted)
        return false;
    const uint32_t first = reserved_end(), limit = sector_limit();
    usage->data_bytes = limit > first ? (limit - first) * kSectorSize : 0;
    usage->free_bytes = romfs_free();
    usage->entries_total = slot_count();
    for (uint32_t i = 0; i < usage->entries_total; ++i)
        if (!slot_live(i))
            ++usage->entries_free;
    // Ids 1 to kMaxDirId; the root is not counted.
    usage->folders_total = kMaxDirId;
    for (uint32_t id = 1; id <= kMaxDirId; ++id)
        if (!dir_id_valid(id))
            ++usage->folders_free;
    return true;
}

const char *romfs_strerror(uint32_t code)
{
    return code < 13 ? romfs_errlist[code] : "Unknown";
}

// Turns every deleted slot into a free one: a file's chain is released in the map, a directory's
// id only if still its own. Changes stay in memory until the next table write; returns whether any
// slot was reclaimed.
bool romfs_garbage_collect()
{
    bool reclaimed = false;
    const uint32_t n = slot_count();
    for (uint32_t i = 0; i < n; ++i) {
        if (slot_state(i) != kSlotDeleted)
            continue;
        const romfs_list_entry e = load_entry(i);
        if (is_dir_attr(e.attr)) {
            // The id may already belong to a newer directory; only drop it if it is still ours.
            const uint8_t own = own_of(e.dir_ids);
            if (own >= 1 && romfs_dir_entry_index[own] == i)
                unregister_dir(own);
        } else if (e.start != kNoSector) {
            release_chain(e.start, e.size);
        }
        slot_bytes(i)[0] = kSlotFree;
        reclaimed = true;
    }
    return reclaimed;
}

// Writes the in-memory tables when any sector differs from the shadow, or always without a valid
// shadow; with nothing changed it returns true without calling the hook.
bool romfs_flush()
{
    if (!g_mounted)
        return false;
    const uint32_t count = romfs_table_sector_count();
    bool any = false;
    for (uint32_t i = 0; i < count && !any; ++i)
        any = romfs_table_sector_changed(i);
    if (!any)
        return true;
    // The hook can refuse before anything is erased; nothing is written then and false is
    // returned.
    if (g_table_write_hook && !g_table_write_hook(g_table_write_context))
        return false;
    // The list table first, then the map, each sector erased just before it is written.
    for (uint32_t i = 0; i < count; ++i) {
        if (!romfs_table_sector_changed(i))
            continue;
        romfs_table_sector sector{};
        romfs_table_sector_at(i, &sector);
        // After a failure the shadow no longer matches the flash, so it is dropped and every
        // sector is rewritten next time; sectors already written stay written.
        if (!romfs_flash_sector_erase(sector.offset) || !romfs_flash_sector_write(sector.offset, sector.in_memory)) {
            g_shadow_valid = false;
            return false;
        }
        // The shadow follows each sector as soon as it is on flash.
        if (sector.on_flash)
            std::memcpy(const_cast<uint8_t *>(sector.on_flash), sector.in_memory, kSectorSize);
    }
    return true;
}

uint32_t romfs_first_data_sector() { return reserved_end(); }
uint32_t romfs_sector_limit() { return sector_limit(); }
uint32_t romfs_slot_count() { return slot_count(); }
// The bracket calls as they are; romfs_commit_tables requests a write and leaves one bracket, so
// it must close one opened by romfs_flush_enter.
void romfs_flush_enter() { flush_enter(); }
bool romfs_flush_leave() { return flush_leave(); }
uint32_t romfs_commit_tables() { return commit_tables(); }

// ---- files ----------------------------------------------------------------

uint32_t romfs_create_file(const char *name, romfs_file *file, uint32_t mode, uint32_t type, uint8_t *io_buffer)
{
    // A null name or handle returns Invalid directory without touching the handle; the file goes
    // into the root, id 0.
    if (!name || !file)
        return ROMFS_ERR_INVALID_DIR;
    return create_in(0, name, file, mode, type, io_buffer);
}

uint32_t romfs_create_file_in_dir(const romfs_dir *dir, const char *name, romfs_file *file, uint32_t mode,
                                  uint32_t type, uint8_t *io_buffer)
{
    if (!dir || !name || !file)
        return ROMFS_ERR_INVALID_DIR;
    // The io buffer is checked before the directory, so a missing buffer wins over a bad
    // directory.
    if (!io_buffer)
        return fail(file, ROMFS_ERR_NO_IO_BUFFER);
    if (!dir_valid(dir))
        return fail(file, ROMFS_ERR_INVALID_DIR);
    return create_in(dir->id, name, file, mode, type, io_buffer);
}

uint32_t romfs_create_path(const char *path, romfs_file *file, uint32_t mode, uint32_t type, uint8_t *io_buffer,
                           bool create_dirs)
{
    if (!file)
        return ROMFS_ERR_INVALID_DIR;
    if (!path)
        return fail(file, ROMFS_ERR_INVALID_DIR);
    // Refuse what would fail anyway before the walk creates any directory.
    if (!io_buffer)
        return fail(file, ROMFS_ERR_NO_IO_BUFFER);
    if (!can_change() || !file_type_ok(type))
        return fail(file, ROMFS_ERR_OPERATION);
    romfs_dir parent{};
    char name[kNameMax + 1];
    // With create_dirs the walk creates missing directories and commits them, and they stay even
    // if create_in then fails.
    const uint32_t rc = romfs_resolve_parent(path, create_dirs, &parent, name);
    if (rc != ROMFS_NOERR)
        return fail(file, rc);
    return create_in(parent.id, name, file, mode, type, io_buffer);
}

uint32_t romfs_open_file(const char *name, romfs_file *file, uint8_t *io_buffer)
{
    if (!name || !file)
        return ROMFS_ERR_INVALID_DIR;
    return open_in(0, name, file, io_buffer);
}

uint32_t romfs_open_file_in_dir(const romfs_dir *dir, const char *name, romfs_file *file, uint8_t *io_buffer)
{
    if (!dir || !name || !file)
        return ROMFS_ERR_INVALID_DIR;
    if (!io_buffer)
        return fail(file, ROMFS_ERR_NO_IO_BUFFER);
    if (!dir_valid(dir))
        return fail(file, ROMFS_ERR_INVALID_DIR);
    return open_in(dir->id, name, file, io_buffer);
}

// The walk never creates directories when opening for reading.
uint32_t romfs_open_path(const char *path, romfs_file *file, uint8_t *io_buffer)
{
    if (!file)
        return ROMFS_ERR_INVALID_DIR;
    if (!path)
        return fail(file, ROMFS_ERR_INVALID_DIR);
    if (!io_buffer)
        return fail(file, ROMFS_ERR_NO_IO_BUFFER);
    romfs_dir parent{};
    char name[kNameMax + 1];
    const uint32_t rc = romfs_resolve_parent(path, false, &parent, name);
    if (rc != ROMFS_NOERR)
        return fail(file, rc);
    return open_in(parent.id, name, file, io_buffer);
}

uint32_t romfs_open_append(const char *name, romfs_file *file, uint32_t type, uint8_t *io_buffer)
{
    if (!name || !file)
        return ROMFS_ERR_INVALID_DIR;
    return append_in(0, name, file, type, io_buffer);
}

uint32_t romfs_open_append_in_dir(const romfs_dir *dir, const char *name, romfs_file *file, uint32_t type,
                                  uint8_t *io_buffer)
{
    if (!dir || !name || !file)
        return ROMFS_ERR_INVALID_DIR;
    if (!io_buffer)
        return fail(file, ROMFS_ERR_NO_IO_BUFFER);
    if (!dir_valid(dir))
        return fail(file, ROMFS_ERR_INVALID_DIR);
    return append_in(dir->id, name, file, type, io_buffer);
}

uint32_t romfs_open_append_path(const char *path, romfs_file *file, uint32_t type, uint8_t *io_buffer,
                                bool create_dirs)
{
    if (!file)
        return ROMFS_ERR_INVALID_DIR;
    if (!path)
        return fail(file, ROMFS_ERR_INVALID_DIR);
    if (!io_buffer)
        return fail(file, ROMFS_ERR_NO_IO_BUFFER);
    if (!can_change())
        return fail(file, ROMFS_ERR_OPERATION);
    romfs_dir parent{};
    char name[kNameMax + 1];
    const uint32_t rc = romfs_resolve_parent(path, create_dirs, &parent, name);
    if (rc != ROMFS_NOERR)
        return fail(file, rc);
    return append_in(parent.id, name, file, type, io_buffer);
}

uint32_t romfs_write_file(const void *data, uint32_t length, romfs_file *file)
{
    if (!file)
        return 0;
    // A count, not a status: a refused write took no bytes.
    if (file->open_mode != 1 || !g_mounted)
        return fail_count(file, ROMFS_ERR_OPERATION, 0);
    if (!file->io_buffer)
        return fail_count(file, ROMFS_ERR_NO_IO_BUFFER, 0);
    // A handle that lost its chain stays failed: writing on would commit a file without its start.
    if (file->sector == kNoSector)
        return fail_count(file, ROMFS_ERR_OPERATION, 0);
    file->status = ROMFS_NOERR;
    if (length == 0)
        return 0;
    // Rejects a handle state that no earlier write could leave: an offset beyond a sector or a
    // tail beyond the offset.
    if (!data || file->offset > kSectorSize || file->tail > file->offset)
        return fail_count(file, ROMFS_ERR_OPERATION, 0);
    // Bytes the file will hold once the buffer is written: stored size plus buffered bytes past
    // the tail; 64-bit so the UINT32_MAX check cannot wrap.
    const uint64_t held = uint64_t(file->entry.size) + (file->offset - file->tail);
    if (held + length > UINT32_MAX)
        return fail_count(file, ROMFS_ERR_TOO_LONG, 0);

    const uint8_t *p = static_cast<const uint8_t *>(data);
    uint32_t remaining = length;
    while (remaining > 0) {
        // With nothing buffered, whole sectors go from the caller's data straight to flash,
        // skipping the copy into io_buffer.
        if (file->offset == 0 && file->tail == 0 && !file->tail_loaded && remaining >= kSectorSize) {
            if (romfs_allocate_and_write_sector_internal(p, file) != ROMFS_NOERR)
                return 0;
            file->entry.size += kSectorSize;
            p += kSectorSize;
            remaining -= kSectorSize;
            continue;
        }
        const uint32_t before = file->offset;
        // Copies up to the end of the current sector. Example: offset 100 with 50 bytes left
        // copies 50 and leaves 150 bytes buffered.
        const uint32_t n = remaining < kSectorSize - before ? remaining : kSectorSize - before;
        std::memcpy(file->io_buffer + before, p, n);
        file->offset += n;
        if (file->offset == kSectorSize) {
            if (file->tail_loaded) {
                // The last sector of an appended file is rewritten in place, old bytes first.
                if (!is_data_sector(file->sector) || !write_data_sector(file->sector, file->io_buffer)) {
                    drop_chain(file, ROMFS_ERR_OPERATION);
                    return 0;
                }
                // Only the bytes past the old tail are new; the first tail bytes were counted in
                // the size already.
                file->entry.size += kSectorSize - file->tail;
                file->tail_loaded = false;
            } else {
                if (romfs_allocate_and_write_sector_internal(file->io_buffer, file) != ROMFS_NOERR) {
                    // The offset goes back to its value before this copy; the handle has lost its
                    // chain and stays failed.
                    file->offset = before;
                    return 0;
                }
                file->entry.size += kSectorSize;
            }
            file->tail = 0;
            file->offset = 0;
        }
        p += n;
        remaining -= n;
    }
    // Bytes short of a full sector stay in io_buffer and reach flash at close.
    return length;
}

uint32_t romfs_read_file(void *buffer, uint32_t length, romfs_file *file)
{
    if (!file)
        return 0;
    if (file->open_mode != 0 || !g_mounted)
        return fail_count(file, ROMFS_ERR_OPERATION, 0);
    file->status = ROMFS_NOERR;
    if (length == 0)
        return 0;
    if (!buffer)
        return fail_count(file, ROMFS_ERR_OPERATION, 0);
    // At or past the end: End of file with 0 bytes.
    if (file->position >= file->entry.size)
        return fail_count(file, ROMFS_ERR_EOF, 0);
    if (length > file->entry.size - file->position)
        length = file->entry.size - file->position;

    uint8_t *out = static_cast<uint8_t *>(buffer);
    uint32_t done = 0;
    while (done < length) {
        // A sector outside the flash, such as the kNoSector a damaged chain opens with, ends the
        // read with the bytes copied so far.
        if (file->offset >= kSectorSize || !is_readable_sector(file->sector))
            return fail_count(file, ROMFS_ERR_OPERATION, done);
        const uint32_t room = kSectorSize - file->offset;
        const uint32_t k = length - done < room ? length - done : room;
        // Reads straight from flash at the byte offset within the current sector, with no
        // buffering.
        if (!romfs_flash_sector_read(file->sector * kSectorSize + file->offset, out + done, k))
            return fail_count(file, ROMFS_ERR_OPERATION, done);
        file->offset += k;
        file->position += k;
        done += k;
        if (file->offset == kSectorSize) {
            file->offset = 0;
            // At the end of the file the handle stays on its last sector, whose link would only
            // point back to itself.
            if (file->position < file->entry.size)
                file->sector = flash_map_int[file->sector];
        }
    }
    // End of file comes with the last bytes, so a caller can stop without another call.
    if (file->position >= file->entry.size)
        file->status = ROMFS_ERR_EOF;
    return done;
}

namespace {

// The slot a write handle commits into is still free (a new file) or still holds the
// handle's own entry (an append). Anything else means another create took it meanwhile.
bool slot_still_ours(const romfs_file *file)
{
    // A new file's slot stays free until this close stores it.
    if (slot_state(file->index) == kSlotFree)
        return true;
    const romfs_list_entry e = load_entry(file->index);
    // An append's slot must still hold a live entry with the same ids and all kNameMax name bytes
    // equal.
    return slot_live(file->index) && e.dir_ids == file->entry.dir_ids &&
           std::memcmp(e.name, file->entry.name, kNameMax) == 0;
}

} // namespace

uint32_t romfs_close_file(romfs_file *file)
{
    if (!file)
        return ROMFS_ERR_OPERATION;
    // A read handle has nothing to commit.
    if (file->open_mode == 0)
        return ROMFS_NOERR;
    // Another create may have stored into the same free slot meanwhile; then this handle is
    // refused without storing.
    if (!g_mounted || file->index >= slot_count() || !slot_still_ours(file))
        return fail(file, ROMFS_ERR_OPERATION);
    // The bracket keeps the entry store and any allocation inside one table write.
    flush_enter();
    // A failed handle closes without storing its entry, and its bracket is left without requesting
    // a write.
    if (file->status != ROMFS_NOERR || file->sector == kNoSector) {
        flush_leave();
        return fail(file, file->status != ROMFS_NOERR ? file->status : ROMFS_ERR_OPERATION);
    }
    // Buffered bytes past the tail still need a sector on flash.
    if (file->tail < file->offset) {
        if (!file->io_buffer || file->offset > kSectorSize) {
            flush_leave();
            return fail(file, ROMFS_ERR_OPERATION);
        }
        if (file->tail_loaded) {
            if (!is_data_sector(file->sector) || !write_data_sector(file->sector, file->io_buffer)) {
                drop_chain(file, ROMFS_ERR_OPERATION);
                flush_leave();
                return file->status;
            }
            file->tail_loaded = false;
        } else if (romfs_allocate_and_write_sector_internal(file->io_buffer, file) != ROMFS_NOERR) {
            flush_leave();
            return file->status;
        }
        // Example: tail 100 and offset 300 add 200 bytes.
        file->entry.size += file->offset - file->tail;
        file->offset = 0;
        file->tail = 0;
    }
    // The entry is stored only now, so the file shows in the list only once its data is on flash.
    store_entry(file->index, file->entry);
    // commit_tables requests the write and leaves the bracket; its result becomes both the
    // handle's status and the return value.
    return fail(file, commit_tables());
}

// Read handles only; whence 0 counts from the start, 1 from the current position and 2 from the
// end, and the target must lie between 0 and the size.
uint32_t romfs_seek_file(romfs_file *file, int32_t distance, int whence)
{
    if (!file)
        return ROMFS_ERR_OPERATION;
    if (file->open_mode != 0 || !g_mounted)
        return fail(file, ROMFS_ERR_OPERATION);
    int64_t base;
    switch (whence) {
    case 0: base = 0; break;
    case 1: base = file->position; break;
    case 2: base = file->entry.size; break;
    default: return fail(file, ROMFS_ERR_OPERATION);
    }
    // 64-bit, so a negative target or one past the size is caught without wrapping.
    const int64_t target = base + distance;
    const uint32_t size = file->entry.size;
    if (target < 0 || target > int64_t(size))
        return fail(file, ROMFS_ERR_OPERATION);
    // An empty file stays at its start with no chain to walk.
    if (size == 0) {
        file->offset = 0;
        file->position = 0;
        file->sector = file->entry.start;
        file->status = ROMFS_NOERR;
        return ROMFS_NOERR;
    }
    if (!chain_readable(file->entry))
        return fail(file, ROMFS_ERR_OPERATION);
    const uint32_t t = static_cast<uint32_t>(target);
    // Example: a target of two sectors plus 10 bytes follows two links and stops 10 bytes into the
    // third sector.
    uint32_t links = t / kSectorSize, in_sector = t % kSectorSize;
    // The very end of a file of whole sectors would be a sector that does not exist, so it lands
    // on the last sector at offset 0; position equals size there, and the next read returns End of
    // file.
    if (size % kSectorSize == 0 && t == size) {
        links = size / kSectorSize - 1;
        in_sector = 0;
    }
    if (file->entry.start == kNoSector || links >= map_entries())
        return fail(file, ROMFS_ERR_OPERATION);
    uint32_t x = file->entry.start;
    for (uint32_t k = 0; k < links; ++k) {
        // A self-link before the target means the chain ends too early.
        if (!is_readable_sector(x) || flash_map_int[x] == x)
            return fail(file, ROMFS_ERR_OPERATION);
        x = flash_map_int[x];
    }
    if (!is_readable_sector(x))
        return fail(file, ROMFS_ERR_OPERATION);
    file->position = t;
    file->sector = x;
    file->offset = in_sector;
    file->status = ROMFS_NOERR;
    return ROMFS_NOERR;
}

uint32_t romfs_tell_file(romfs_file *file, uint32_t *position)
{
    if (!file)
        return ROMFS_ERR_OPERATION;
    if (!position)
        return fail(file, ROMFS_ERR_OPERATION);
    // For a write handle the position is the stored size plus the buffered bytes past the tail.
    if (file->open_mode == 1)
        *position = file->entry.size + (file->offset > file->tail ? file->offset - file->tail : 0);
    else
        *position = file->position;
    file->status = ROMFS_NOERR;
    return ROMFS_NOERR;
}

// Fills sectors with the file's chain in order and returns its length; the whole capacity is
// zeroed first, so unused places read 0, and a capacity below the chain length gives Buffer too
// small and 0.
uint32_t romfs_read_map_table(uint16_t *sectors, uint32_t capacity, romfs_file *file)
{
    if (!file)
        return 0;
    if (file->open_mode != 0 || !g_mounted || (!sectors && capacity > 0))
        return fail_count(file, ROMFS_ERR_OPERATION, 0);
    file->status = ROMFS_NOERR;
    for (uint32_t i = 0; i < capacity; ++i)
        sectors[i] = 0;
    if (file->entry.size == 0)
        return 0;
    const uint32_t n = sectors_for(file->entry.size);
    if (capacity < n)
        return fail_count(file, ROMFS_ERR_BUFFER_TOO_SMALL, 0);
    if (!chain_readable(file->entry))
        return fail_count(file, ROMFS_ERR_OPERATION, 0);
    uint32_t x = file->entry.start;
    for (uint32_t k = 0; k < n; ++k) {
        // Only the last sector may link to itself; this walk repeats the chain_readable check
        // while copying.
        if (!is_readable_sector(x) || (k + 1 < n && flash_map_int[x] == x))
            return fail_count(file, ROMFS_ERR_OPERATION, 0);
        sectors[k] = static_cast<uint16_t>(x);
        x = flash_map_int[x];
    }
    return n;
}

uint32_t romfs_delete(const char *name)
{
    if (!name)
        return ROMFS_ERR_INVALID_DIR;
    return delete_in(0, name);
}

uint32_t romfs_delete_in_dir(const romfs_dir *dir, const char *name)
{
    if (!dir || !name)
        return ROMFS_ERR_INVALID_DIR;
    return delete_in(dir->id, name);
}

uint32_t romfs_delete_path(const char *path)
{
    if (!path)
        return ROMFS_ERR_INVALID_DIR;
    if (!can_change())
        return ROMFS_ERR_OPERATION;
    romfs_dir parent{};
    char name[kNameMax + 1];
    const uint32_t rc = romfs_resolve_parent(path, false, &parent, name);
    if (rc != ROMFS_NOERR)
        return rc;
    return delete_in(parent.id, name);
}

// ---- directories ----------------------------------------------------------

uint32_t romfs_dir_root(romfs_dir *dir)
{
    // The root is id 0 and has no slot.
    if (!dir)
        return ROMFS_ERR_INVALID_DIR;
    dir->id = 0;
    dir->index = kNoSlot;
    return ROMFS_NOERR;
}

// Only opens an existing directory; a file of that name gives Invalid directory.
uint32_t romfs_dir_open(const romfs_dir *parent, const char *name, romfs_dir *dir)
{
    if (!parent || !name || !dir || !dir_valid(parent))
        return ROMFS_ERR_INVALID_DIR;
    if (!name_ok(name))
        return ROMFS_ERR_TOO_LONG;
    return find_dir(parent->id, name, dir);
}

// Returns the existing directory when parent already has one of that name, so creating twice
// succeeds; a file of that name gives File exists.
uint32_t romfs_dir_create(const romfs_dir *parent, const char *name, romfs_dir *dir)
{
    if (!parent || !name || !dir_valid(parent))
        return ROMFS_ERR_INVALID_DIR;
    if (!name_ok(name))
        return ROMFS_ERR_TOO_LONG;
    if (!can_change())
        return ROMFS_ERR_OPERATION;
    const uint8_t parent_id = parent->id;
    romfs_dir existing{};
    const uint32_t rc = find_dir(parent_id, name, &existing);
    if (rc == ROMFS_NOERR) {
        if (dir)
            *dir = existing;
        return ROMFS_NOERR;
    }
    if (rc == ROMFS_ERR_INVALID_DIR)
        return ROMFS_ERR_FILE_EXISTS;
    if (rc != ROMFS_ERR_NO_ENTRY)
        return rc;

    // The lowest unused id from 1 upward is taken.
    uint8_t id = 1;
    while (id <= kMaxDirId && dir_id_valid(id))
        ++id;
    if (id > kMaxDirId)
        return ROMFS_ERR_DIR_LIMIT;
    // The id is marked used before the slot search and released again if no slot is found.
    romfs_dir_used_mask |= uint16_t(1u << id);
    uint32_t slot = kNoSlot;
    if (romfs_find_entry_internal(&slot) != ROMFS_NOERR) {
        unregister_dir(id);
        return ROMFS_ERR_NO_FREE_ENTRIES;
    }
    flush_enter();
    romfs_list_entry e{};
    set_name(e, name);
    e.attr = kDirAttr;
    // Own id in the high nibble, parent in the low. Example: id 3 under parent 1 gives 3 * 16 + 1
    // = 49.
    e.dir_ids = static_cast<uint8_t>(id * 16 + parent_id);
    // Directories hold no sectors.
    e.start = 0;
    e.size = 0;
    store_entry(slot, e);
    romfs_dir_entry_index[id] = static_cast<uint16_t>(slot);
    // On a failed table write the error is returned and dir is not filled.
    const uint32_t written = commit_tables();
    if (written != ROMFS_NOERR)
        return written;
    if (dir) {
        dir->id = id;
        dir->index = slot;
    }
    return ROMFS_NOERR;
}

uint32_t romfs_dir_remove(const romfs_dir *dir)
{
    // The root, id 0, cannot be removed.
    if (!dir || dir->id < 1 || !dir_valid(dir))
        return ROMFS_ERR_INVALID_DIR;
    if (!can_change())
        return ROMFS_ERR_OPERATION;
    const uint8_t id = dir->id;
    // A stale handle must not delete whatever now lies in its slot.
    uint32_t slot = dir->index;
    // When the handle's slot no longer defines this id, the slot the registry holds is tried
    // instead.
    if (!slot_defines_dir(slot, id))
        slot = romfs_dir_entry_index[id];
    if (!slot_defines_dir(slot, id))
        return ROMFS_ERR_NO_ENTRY;
    if (dir_has_children(id, slot))
        return ROMFS_ERR_DIR_NOT_EMPTY;
    flush_enter();
    // Marked deleted and its id released at once; the slot becomes free at garbage collection.
    slot_bytes(slot)[0] = kSlotDeleted;
    unregister_dir(id);
    return commit_tables();
}

namespace {

// cursor->index is the scan position: on each hit the cursor is filled from the slot and index is
// left one past it, so the next call resumes there. The end of the list is reported as No free
// list entries.
uint32_t list_next(romfs_file *cursor, bool any_dir, uint8_t dir_id, bool include_dirs)
{
    const uint32_t n = slot_count();
    while (cursor->index < n) {
        const uint32_t i = cursor->index++;
        if (!slot_live(i))
            continue;
        // Filtered only for a given directory: its direct children, and its subdirectories only
        // when include_dirs is set.
        if (!any_dir && (slot_parent(i) != dir_id || (!include_dirs && slot_is_dir(i))))
            continue;
        fill_from_slot(cursor, i);
        cursor->index = i + 1;
        return ROMFS_NOERR;
    }
    return fail(cursor, ROMFS_ERR_NO_FREE_ENTRIES);
}

} // namespace

// Lists every live slot, the reserved entries and directories included.
uint32_t romfs_list(romfs_file *cursor, bool restart)
{
    if (!cursor)
        return ROMFS_ERR_INVALID_DIR;
    if (!g_mounted)
        return fail(cursor, ROMFS_ERR_OPERATION);
    if (restart)
        cursor->index = 0;
    return list_next(cursor, true, 0, true);
}

// The directory handle must name an id in use.
uint32_t romfs_list_dir(romfs_file *cursor, bool restart, const romfs_dir *dir, bool include_dirs)
{
    if (!cursor || !dir_valid(dir))
        return ROMFS_ERR_INVALID_DIR;
    if (!g_mounted)
        return fail(cursor, ROMFS_ERR_OPERATION);
    if (restart)
        cursor->index = 0;
    return list_next(cursor, false, dir->id, include_dirs);
}

namespace {

uint32_t get_entry_in(uint8_t dir_id, const char *name, romfs_list_entry *entry)
{
    if (!dir_id_valid(dir_id))
        return ROMFS_ERR_INVALID_DIR;
    if (!name_ok(name) || is_dot_name(name))
        return ROMFS_ERR_TOO_LONG;
    romfs_file found{};
    const uint32_t rc = romfs_find_file_internal(&found, name, dir_id, Kind::Any);
    if (rc == ROMFS_NOERR)
        *entry = found.entry;
    return rc;
}

// The move check: a directory may not go into itself or anywhere below itself.
bool move_allowed(uint8_t moved, uint8_t target)
{
    if (target == moved)
        return false;
    uint8_t p = target;
    // Walks up from target through the registry; meeting moved on the way means target lies below
    // it. Example: moving id 2 into id 5, whose parent is 3, whose parent is 2, is refused.
    for (int steps = 0; p != 0; ++steps) {
        // More steps than there are ids means the parent links form a loop.
        if (steps > kMaxDirId)
            return false; // parent links that loop
        const uint32_t slot = romfs_dir_entry_index[p];
        // An unregistered id ends the walk as if the top were reached.
        if (slot == kNoSlot)
            return true;
        // A registry slot that no longer defines the id refuses the move.
        if (!slot_defines_dir(slot, p))
            return false;
        p = slot_parent(slot);
        if (p == moved)
            return false;
    }
    return true;
}

} // namespace

uint32_t romfs_get_entry(const char *name, romfs_list_entry *entry)
{
    if (!name || !entry)
        return ROMFS_ERR_INVALID_DIR;
    return get_entry_in(0, name, entry);
}

uint32_t romfs_get_entry_in_dir(const romfs_dir *dir, const char *name, romfs_list_entry *entry)
{
    if (!dir || !name || !entry)
        return ROMFS_ERR_INVALID_DIR;
    return get_entry_in(dir->id, name, entry);
}

uint32_t romfs_get_entry_path(const char *path, romfs_list_entry *entry)
{
    if (!path || !entry)
        return ROMFS_ERR_INVALID_DIR;
    // The root has no slot, so "/" gets a made-up entry: name "/", directory attribute, every
    // other field 0.
    if (std::strcmp(path, "/") == 0) {
        std::memset(entry, 0, sizeof *entry);
        entry->name[0] = '/';
        entry->attr = kDirAttr;
        return ROMFS_NOERR;
    }
    romfs_dir parent{};
    char name[kNameMax + 1];
    const uint32_t rc = romfs_resolve_parent(path, false, &parent, name);
    if (rc != ROMFS_NOERR)
        return rc;
    return get_entry_in(parent.id, name, entry);
}

uint32_t romfs_rename(const char *old_name, const char *new_name)
{
    romfs_dir root{0, kNoSlot};
    return romfs_rename_in_dir(&root, old_name, &root, new_name);
}

uint32_t romfs_rename_in_dir(const romfs_dir *old_dir, const char *old_name, const romfs_dir *new_dir,
                             const char *new_name)
{
    if (!old_name || !new_name || !dir_valid(old_dir) || !dir_valid(new_dir))
        return ROMFS_ERR_INVALID_DIR;
    if (!name_ok(old_name) || is_dot_name(old_name) || !name_ok(new_name) || is_dot_name(new_name))
        return ROMFS_ERR_TOO_LONG;
    if (!can_change())
        return ROMFS_ERR_OPERATION;
    // The same name in the same directory changes nothing and writes nothing.
    if (old_dir->id == new_dir->id && std::strcmp(old_name, new_name) == 0)
        return ROMFS_NOERR;
    const uint32_t slot = find_slot(old_name, old_dir->id, Kind::Any);
    if (slot == kNoSlot)
        return ROMFS_ERR_NO_ENTRY;
    // The new name must be unused in the target directory by files and directories alike.
    if (find_slot(new_name, new_dir->id, Kind::Any) != kNoSlot)
        return ROMFS_ERR_FILE_EXISTS;
    romfs_list_entry e = load_entry(slot);
    if (is_dir_attr(e.attr) && !move_allowed(own_of(e.dir_ids), new_dir->id))
        return ROMFS_ERR_INVALID_DIR;
    flush_enter();
    set_name(e, new_name);
    // The own id in the high nibble is kept, so a moved directory's children follow it; only the
    // parent nibble changes.
    e.dir_ids = static_cast<uint8_t>((e.dir_ids & 0xF0) | new_dir->id);
    // The slot and its chain stay where they are; only the entry's name and parent change.
    store_entry(slot, e);
    return commit_tables();
}

uint32_t romfs_rename_path(const char *old_path, const char *new_path, bool create_dirs)
{
    if (!old_path || !new_path)
        return ROMFS_ERR_INVALID_DIR;
    if (!can_change())
        return ROMFS_ERR_OPERATION;
    romfs_dir old_parent{}, new_parent{};
    char old_name[kNameMax + 1], new_name[kNameMax + 1];
    // The old path is resolved first and never creates directories; only the new path may create
    // them.
    uint32_t rc = romfs_resolve_parent(old_path, false, &old_parent, old_name);
    if (rc != ROMFS_NOERR)
        return rc;
    rc = romfs_resolve_parent(new_path, create_dirs, &new_parent, new_name);
    if (rc != ROMFS_NOERR)
        return rc;
    return romfs_rename_in_dir(&old_parent, old_name, &new_parent, new_name);
}

// With create_parents the walk creates missing parents; the last component goes through
// romfs_dir_create, so an existing directory is returned rather than refused.
uint32_t romfs_mkdir_path(const char *path, bool create_parents, romfs_dir *dir)
{
    if (!path)
        return ROMFS_ERR_INVALID_DIR;
    if (!can_change())
        return ROMFS_ERR_OPERATION;
    romfs_dir parent{};
    char name[kNameMax + 1];
    const uint32_t rc = romfs_resolve_parent(path, create_parents, &parent, name);
    if (rc != ROMFS_NOERR)
        return rc;
    return romfs_dir_create(&parent, name, dir);
}

uint32_t romfs_rmdir_path(const char *path)
{
    if (!path)
        return ROMFS_ERR_INVALID_DIR;
    if (!can_change())
        return ROMFS_ERR_OPERATION;
    romfs_dir parent{};
    char name[kNameMax + 1];
    uint32_t rc = romfs_resolve_parent(path, false, &parent, name);
    if (rc != ROMFS_NOERR)
        return rc;
    if (!dir_valid(&parent))
        return ROMFS_ERR_INVALID_DIR;
    romfs_dir target{};
    // find_dir also refreshes the registry for the target, whose slot romfs_dir_remove then checks
    // for children.
    rc = find_dir(parent.id, name, &target);
    if (rc != ROMFS_NOERR)
        return rc;
    return romfs_dir_remove(&target);
}

// The last component must be a directory; "/" alone gives No entry, since no component is left to
// name.
uint32_t romfs_dir_open_path(const char *path, romfs_dir *dir)
{
    if (!path)
        return ROMFS_ERR_INVALID_DIR;
    romfs_dir parent{};
    char name[kNameMax + 1];
    const uint32_t rc = romfs_resolve_parent(path, false, &parent, name);
    if (rc != ROMFS_NOERR)
        return rc;
    if (!dir || !dir_valid(&parent))
        return ROMFS_ERR_INVALID_DIR;
    return find_dir(parent.id, name, dir);
}
