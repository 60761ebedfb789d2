// Checking and repairing the mounted tables: chains, shared sectors, directory ids, parents
// and names, in time linear in the list slots and map entries (finding free names for moved
// entries aside, which compares them with the names already in their folder), without touching
// the flash except for a repair's copies and its one table write.
#include "romfs.h"
#include "romfs_internal.h"

#include <cstddef>
#include <cstring>

namespace {

using namespace romfs_format_facts;
constexpr uint16_t kNone = kNoSector;
constexpr uint32_t kDirIds = kMaxDirId + 1;
constexpr uint32_t kNo = ROMFS_FINDING_NONE;
// Sector numbers are 16 bits wide; a flash of up to 4 GiB has at most 4096 list slots.
constexpr uint32_t kMaxSectors = 0x10000;
constexpr uint32_t kMaxSlots = 4096;

// ---- list slots -----------------------------------------------------------

uint32_t g_slots = 0;    // slots of the volume being analysed

uint32_t slot_total()
{
    const uint32_t n = romfs_slot_count();
    return n < kMaxSlots ? n : kMaxSlots;
}

const uint8_t *slot_bytes(uint32_t i) { return flash_list_int + size_t(i) * kEntrySize; }
uint8_t *slot_bytes_rw(uint32_t i) { return flash_list_int + size_t(i) * kEntrySize; }
bool slot_live(uint32_t i) { return slot_bytes(i)[0] < kSlotDeleted; }
bool slot_deleted(uint32_t i) { return slot_bytes(i)[0] == kSlotDeleted; }
uint8_t slot_attr(uint32_t i) { return slot_bytes(i)[54]; }
uint8_t slot_type(uint32_t i) { return slot_attr(i) >> 3; }
bool slot_is_dir(uint32_t i) { return slot_type(i) == kTypeDir; }
uint8_t slot_parent(uint32_t i) { return slot_bytes(i)[55] & 0x0F; }
uint8_t slot_own(uint32_t i) { return slot_bytes(i)[55] >> 4; }

romfs_list_entry load_entry(uint32_t i)
{
    romfs_list_entry e;
    std::memcpy(&e, slot_bytes(i), sizeof e);
    return e;
}

uint32_t sectors_for(uint32_t size) { return static_cast<uint32_t>((uint64_t(size) + kSectorSize - 1) / kSectorSize); }

size_t slot_name_length(uint32_t i) { return strnlen(reinterpret_cast<const char *>(slot_bytes(i)), kNameMax); }

// A name that some path reaches: the path walk splits at '/' and refuses "." and "..".
bool slot_name_ok(uint32_t i)
{
    const char *name = reinterpret_cast<const char *>(slot_bytes(i));
    const size_t n = slot_name_length(i);
    if (n == 0 || std::memchr(name, '/', n))
        return false;
    return !(n == 1 && name[0] == '.') && !(n == 2 && name[0] == '.' && name[1] == '.');
}

bool slot_name_equals(uint32_t i, const uint8_t *name)
{
    const size_t n = slot_name_length(i);
    return strnlen(reinterpret_cast<const char *>(name), kNameMax) == n && std::memcmp(slot_bytes(i), name, n) == 0;
}

// ---- the map as a graph ---------------------------------------------------
// Every used data sector links to at most one other, so following links from any of them ends
// in a sector that links to itself (End), one whose link leaves the used data sectors (Out), or
// a cycle.
// One topological pass gives every sector's outcome, so no chain is ever walked twice.

enum Fate : uint8_t { End, Out, Loop };

uint32_t g_first = 0;   // data sectors are g_first .. g_limit - 1
uint32_t g_limit = 0;
uint32_t g_tree = 0;    // g_order[0, g_tree): sectors off cycles, each before the one it links to
uint32_t g_nodes = 0;   // g_order[g_tree, g_nodes): the cycles, each in link order
uint16_t g_order[kMaxSectors];
uint16_t g_scratch[kMaxSectors];    // in-degrees; later intact chains per end; later kept sectors
uint8_t g_fate[kMaxSectors];
uint16_t g_dist[kMaxSectors];       // distinct sectors met from here on
uint16_t g_end[kMaxSectors];        // End: the sector linking to itself; Out: the sector whose link
                                    // leaves; Loop: the first sector met twice

bool is_data(uint32_t s) { return s >= g_first && s < g_limit; }
// A sector a chain may pass through: a data sector the map marks as used.
bool in_use(uint32_t s) { return is_data(s) && flash_map_int[s] != kNone; }

uint32_t next_of(uint32_t x)
{
    const uint32_t y = flash_map_int[x];
    return y != x && in_use(y) ? y : kNone;
}

void build_graph()
{
    g_first = romfs_first_data_sector();
    g_limit = romfs_sector_limit();
    if (g_first > g_limit)
        g_first = g_limit;
    for (uint32_t x = g_first; x < g_limit; ++x)
        g_scratch[x] = 0;
    for (uint32_t x = g_first; x < g_limit; ++x)
        if (in_use(x))
            if (const uint32_t y = next_of(x); y != kNone)
                ++g_scratch[y];
    uint32_t n = 0;
    for (uint32_t x = g_first; x < g_limit; ++x)
        if (in_use(x) && g_scratch[x] == 0)
            g_order[n++] = static_cast<uint16_t>(x);
    for (uint32_t h = 0; h < n; ++h)
        if (const uint32_t y = next_of(g_order[h]); y != kNone && --g_scratch[y] == 0)
            g_order[n++] = static_cast<uint16_t>(y);
    g_tree = n;
    // What is left over lies on cycles.
    for (uint32_t x = g_first; x < g_limit; ++x) {
        if (g_scratch[x] == 0)
            continue;
        uint32_t length = 0, y = x;
        do {
            g_scratch[y] = 0;
            g_order[n + length++] = static_cast<uint16_t>(y);
            y = next_of(y);
        } while (y != x);
        for (uint32_t k = 0; k < length; ++k) {
            const uint32_t z = g_order[n + k];
            g_fate[z] = Loop;
            g_dist[z] = static_cast<uint16_t>(length);
            g_end[z] = static_cast<uint16_t>(z);
        }
        n += length;
    }
    g_nodes = n;
    for (uint32_t i = g_tree; i-- > 0;) {
        const uint32_t x = g_order[i], y = next_of(x);
        if (y == kNone) {
            g_fate[x] = flash_map_int[x] == x ? End : Out;
            g_dist[x] = 1;
            g_end[x] = static_cast<uint16_t>(x);
        } else {
            g_fate[x] = g_fate[y];
            g_dist[x] = static_cast<uint16_t>(g_dist[y] + 1);
            g_end[x] = g_end[y];
        }
    }
}

// The cycle that starts at g_order[k]: its length, and the sector after position i.
uint32_t cycle_length(uint32_t k) { return g_dist[g_order[k]]; }
uint32_t cycle_next(uint32_t k, uint32_t length, uint32_t i) { return g_order[k + (i + 1) % length]; }

// ---- claims ---------------------------------------------------------------
// An entry claims the first (size + 4095) / 4096 distinct sectors its chain walks through:
// what a read takes and what the collector frees. Claims flow along the links with a budget
// that drops by one per sector; per sector the two largest budgets of different entries are
// kept, which is enough to tell whether two entries claim it.

uint16_t g_b1[kMaxSectors], g_e1[kMaxSectors];   // largest budget and its entry
uint16_t g_b2[kMaxSectors], g_e2[kMaxSectors];   // second largest, of another entry

void merge_claim(uint32_t x, uint32_t budget, uint16_t entry)
{
    if (entry == g_e1[x]) {
        if (budget > g_b1[x])
            g_b1[x] = static_cast<uint16_t>(budget);
        return;
    }
    if (entry == g_e2[x]) {
        if (budget > g_b2[x])
            g_b2[x] = static_cast<uint16_t>(budget);
    } else if (budget > g_b2[x]) {
        g_b2[x] = static_cast<uint16_t>(budget);
        g_e2[x] = entry;
    }
    if (g_b2[x] > g_b1[x]) {
        const uint16_t b = g_b1[x], e = g_e1[x];
        g_b1[x] = g_b2[x];
        g_e1[x] = g_e2[x];
        g_b2[x] = b;
        g_e2[x] = e;
    }
}

void pass_claims(uint32_t x, uint32_t y)
{
    if (g_b1[x] > 1)
        merge_claim(y, g_b1[x] - 1u, g_e1[x]);
    if (g_b2[x] > 1)
        merge_claim(y, g_b2[x] - 1u, g_e2[x]);
}

void clear_claims()
{
    for (uint32_t x = g_first; x < g_limit; ++x) {
        g_b1[x] = g_b2[x] = 0;
        g_e1[x] = g_e2[x] = kNone;
    }
}

// Hands what each sector holds on to the sector after it, PASS(from, to), in chain order: the
// trees first, then each cycle.
template <typename Pass>
void flow_along_chains(Pass pass)
{
    for (uint32_t i = 0; i < g_tree; ++i)
        if (const uint32_t y = next_of(g_order[i]); y != kNone)
            pass(g_order[i], y);
    // A budget never exceeds the sectors left, so twice round a cycle reaches everything.
    for (uint32_t k = g_tree; k < g_nodes;) {
        const uint32_t length = cycle_length(k);
        for (uint32_t step = 0; step < 2 * length; ++step)
            pass(g_order[k + step % length], cycle_next(k, length, step % length));
        k += length;
    }
}

void flow_claims()
{
    flow_along_chains(pass_claims);
}

// For every sector, how far along its links the nearest sector with `hit` lies, and which one.
uint16_t g_ahead[kMaxSectors], g_hit[kMaxSectors];

template <typename Hit>
void find_ahead(Hit hit)
{
    auto settle = [&](uint32_t x, uint32_t y) {
        if (hit(x)) {
            g_ahead[x] = 0;
            g_hit[x] = static_cast<uint16_t>(x);
        } else if (y != kNone && g_ahead[y] != kNone) {
            g_ahead[x] = static_cast<uint16_t>(g_ahead[y] + 1);
            g_hit[x] = g_hit[y];
        } else {
            g_ahead[x] = kNone;
        }
    };
    for (uint32_t k = g_tree; k < g_nodes;) {
        const uint32_t length = cycle_length(k);
        for (uint32_t i = 0; i < length; ++i)
            g_ahead[g_order[k + i]] = kNone;
        for (uint32_t round = 0; round < 2; ++round)
            for (uint32_t i = length; i-- > 0;)
                settle(g_order[k + i], cycle_next(k, length, i));
        k += length;
    }
    for (uint32_t i = g_tree; i-- > 0;)
        settle(g_order[i], next_of(g_order[i]));
}

// ---- one entry's chain ----------------------------------------------------

struct Chain {
    uint32_t kind;      // a ROMFS_FINDING_CHAIN_* kind, or kNo when the chain is as the size says
    uint32_t sector;
    uint32_t count;
    uint32_t claim;     // sectors claimed
};

Chain chain_of(uint32_t slot)
{
    const romfs_list_entry e = load_entry(slot);
    const uint32_t n = sectors_for(e.size);
    if (!in_use(e.start)) {
        if (e.start == kNone)
            return {n == 0 ? kNo : uint32_t(ROMFS_FINDING_CHAIN_SHORT), kNo, 0, 0};
        return {ROMFS_FINDING_CHAIN_OUTSIDE, kNo, 0, 0};
    }
    const uint32_t dist = g_dist[e.start], end = g_end[e.start];
    const uint32_t claim = n < dist ? n : dist;
    switch (g_fate[e.start]) {
    case End:
        if (dist == n)
            return {kNo, kNo, dist, claim};
        return {dist < n ? uint32_t(ROMFS_FINDING_CHAIN_SHORT) : uint32_t(ROMFS_FINDING_CHAIN_LONG), end, dist, claim};
    case Out:
        return {ROMFS_FINDING_CHAIN_OUTSIDE, end, dist, claim};
    default:
        return {ROMFS_FINDING_CHAIN_LOOP, end, dist, claim};
    }
}

// ---- the whole volume -----------------------------------------------------

bool g_formatted = false;
uint16_t g_definer[kDirIds];    // first live directory entry defining each id
bool g_dir_loop[kDirIds];       // the id's directory is its own ancestor
bool g_reachable[kDirIds];      // a path reaches the id's directory
uint16_t g_shared_at[kMaxSlots];    // first sector the slot shares with a live entry, or kNone
uint16_t g_shared_with[kMaxSlots];
bool g_keep[kMaxSlots];
uint32_t g_leaked = 0, g_first_leaked = kNo, g_deleted_sectors = 0;

bool claims_sectors(uint32_t i) { return (slot_live(i) || slot_deleted(i)) && !slot_is_dir(i); }
bool reserved_slot(uint32_t i) { return g_formatted && i < 3; }
// Files and directories; the reserved types belong in the reserved slots only.
bool ordinary_type(uint32_t i) { return slot_type(i) >= kTypeDir; }
bool parent_reachable(uint32_t i) { return slot_parent(i) == 0 || g_reachable[slot_parent(i)]; }

void find_directories()
{
    for (uint32_t d = 0; d < kDirIds; ++d) {
        g_definer[d] = kNone;
        g_dir_loop[d] = false;
        g_reachable[d] = d == 0;
    }
    for (uint32_t i = 0; i < g_slots; ++i)
        if (slot_live(i) && slot_is_dir(i) && slot_own(i) != 0 && g_definer[slot_own(i)] == kNone)
            g_definer[slot_own(i)] = static_cast<uint16_t>(i);
    for (uint32_t d = 1; d < kDirIds; ++d) {
        if (g_definer[d] == kNone)
            continue;
        uint32_t q = slot_parent(g_definer[d]);
        for (uint32_t step = 0; step < kDirIds && q != 0 && g_definer[q] != kNone; ++step) {
            if (q == d) {
                g_dir_loop[d] = true;
                break;
            }
            q = slot_parent(g_definer[q]);
        }
    }
    for (uint32_t d = 1; d < kDirIds; ++d) {
        uint32_t q = d;
        bool ok = true;
        for (uint32_t step = 0; ok && q != 0; ++step) {
            const uint32_t def = g_definer[q];
            ok = step < kDirIds && def != kNone && !g_dir_loop[q] && slot_name_ok(def);
            if (ok)
                q = slot_parent(def);
        }
        g_reachable[d] = ok;
    }
}

// ---- the repair's plan ----------------------------------------------------
// Worked out with every check, so that the check can tell what a repair resolves. Nothing here
// touches the tables: romfs_repair applies the plan afterwards.

enum Outcome : uint8_t {
    Unused,     // free or deleted slot
    Stay,       // kept where it is (a file's chain may still be cut or get copies)
    Moved,      // to the lost-and-found folder (or the root), maybe renamed
    Partial,    // a broken chain: what was read, as NAME.partial beside the moved entries
    Removed,    // nothing readable
    Frozen,     // shares sectors that no free sector can take: left exactly as it is
};

constexpr char kLostFound[] = "lost+found";
constexpr char kPartialTail[] = ".partial";
constexpr uint32_t kPathMax = 1024;

uint8_t g_outcome[kMaxSlots];
uint16_t g_claim[kMaxSlots];        // sectors read of each file
uint16_t g_need[kMaxSlots];         // sectors it shares with a file that keeps them
uint16_t g_group[kMaxSlots];        // files that share sectors, as union-find
uint16_t g_suffix[kMaxSlots];       // numeric suffix of a moved entry's name, 0 for none
bool g_named[kMaxSlots];
uint16_t g_first_copy[kMaxSlots];   // index into g_copy_* of the file's first copy
uint32_t g_group_need[kMaxSlots];   // copies a group of files needs, kNo when it gets none
uint16_t g_owner[kMaxSectors];      // the file that keeps the sector (or takes it as a copy)
uint16_t g_copy_from[kMaxSectors], g_copy_to[kMaxSectors];
uint32_t g_copies = 0;
uint8_t g_new_parent[kDirIds];      // parent id of each kept directory after the repair
bool g_dir_moved[kDirIds];
uint32_t g_target = 0;              // where moved entries go: a directory id, 0 for the root
uint32_t g_target_slot = kNo;       // the slot of a lost-and-found folder the repair makes
bool g_rename_reserved[3];

bool valid_definer(uint32_t i) { return slot_live(i) && slot_is_dir(i) && slot_own(i) != 0 && g_definer[slot_own(i)] == i; }
bool moves(uint32_t i) { return g_outcome[i] == Moved || g_outcome[i] == Partial; }

uint16_t group_of(uint16_t i)
{
    while (g_group[i] != i)
        i = g_group[i] = g_group[g_group[i]];
    return i;
}

// Whether a path reaches directory D once the planned moves are made.
bool reaches(uint32_t d)
{
    for (uint32_t step = 0; step <= kDirIds; ++step) {
        if (d == 0 || (g_target_slot != kNo && d == g_target))
            return true;
        const uint32_t def = g_definer[d];
        if (def == kNone || !valid_definer(def) || (!g_dir_moved[d] && !slot_name_ok(def)))
            return false;
        d = g_new_parent[d];
    }
    return false;
}

// Moves the top directory of every part of the tree that no path reaches: one whose name no
// path reaches, whose parent is gone, or that closes a loop of parents.
void reconnect_directories()
{
    for (uint32_t d = 0; d < kDirIds; ++d) {
        g_dir_moved[d] = false;
        g_new_parent[d] = g_definer[d] != kNone ? slot_parent(g_definer[d]) : 0;
    }
    for (uint32_t round = 0; round < kDirIds; ++round) {
        bool changed = false;
        for (uint32_t d = 1; d < kDirIds; ++d) {
            const uint32_t def = g_definer[d];
            if (def == kNone || reaches(d) || (g_target_slot != kNo && d == g_target))
                continue;
            bool top = !slot_name_ok(def);
            uint32_t seen = 1u << d;
            for (uint32_t p = g_new_parent[d]; !top;) {
                const uint32_t up = g_definer[p];
                if (up == kNone) {
                    top = true;
                } else if (p == d) {
                    top = true;
                } else if ((seen >> p & 1u) || !slot_name_ok(up) || reaches(p)) {
                    break;
                } else {
                    seen |= 1u << p;
                    p = g_new_parent[p];
                }
            }
            if (top) {
                g_dir_moved[d] = true;
                g_new_parent[d] = static_cast<uint8_t>(g_target);
                changed = true;
            }
        }
        if (!changed)
            break;
    }
}

// Where moved entries go: an existing /lost+found, a new one when a folder id and a slot are
// free, else the root.
void choose_target(bool anything_moves)
{
    g_target = 0;
    g_target_slot = kNo;
    for (uint32_t d = 1; d < kDirIds; ++d) {
        const uint32_t def = g_definer[d];
        if (def != kNone && slot_parent(def) == 0 && slot_name_ok(def)
            && slot_name_equals(def, reinterpret_cast<const uint8_t *>(kLostFound))) {
            g_target = d;
            return;
        }
    }
    if (!anything_moves)
        return;
    for (uint32_t i = 0; i < g_slots; ++i) {
        // A file of that name in the root would hide the folder from the name's lookups.
        if (slot_live(i) && !slot_is_dir(i) && slot_parent(i) == 0 && slot_name_ok(i)
            && slot_name_equals(i, reinterpret_cast<const uint8_t *>(kLostFound)))
            return;
    }
    // Preferably an id no live entry names as its parent, so that nothing lands in it unplanned.
    uint32_t named = 0;
    for (uint32_t i = 0; i < g_slots; ++i)
        if (slot_live(i))
            named |= 1u << slot_parent(i);
    uint32_t id = 0;
    for (uint32_t pass = 0; pass < 2 && id == 0; ++pass)
        for (uint32_t d = 1; d < kDirIds && id == 0; ++d)
            if (g_definer[d] == kNone && (pass == 1 || !(named >> d & 1u)))
                id = d;
    if (id == 0)
        return;
    for (uint32_t i = 3; i < g_slots; ++i) {
        if (!slot_live(i) || g_outcome[i] == Removed) {
            g_target = id;
            g_target_slot = i;
            return;
        }
    }
}

// The name an entry has after the repair: as it is, or made reachable, marked partial and given
// a suffix that no other name in its folder has, within the name limit.
void final_name(uint32_t i, char *out)
{
    const char *name = reinterpret_cast<const char *>(slot_bytes(i));
    const size_t n = slot_name_length(i);
    const bool reserved_renamed = i < 3 && g_rename_reserved[i];
    if (reserved_renamed) {
        romfs_list_entry e{};
        romfs_reserved_entry(i, &e);
        std::memcpy(out, e.name, kNameMax);
        out[kNameMax] = 0;
        return;
    }
    const bool renamed = moves(i) || (slot_is_dir(i) && slot_own(i) < kDirIds && g_dir_moved[slot_own(i)] && valid_definer(i));
    if (!renamed) {
        std::memcpy(out, name, n);
        out[n] = 0;
        return;
    }
    char base[kNameMax + 1];
    size_t b = 0;
    if (n == 0 || (n == 1 && name[0] == '.') || (n == 2 && name[0] == '.' && name[1] == '.')) {
        static constexpr char unnamed[] = "unnamed";
        b = sizeof unnamed - 1;
        std::memcpy(base, unnamed, b);
    } else {
        for (; b < n; ++b)
            base[b] = name[b] == '/' ? '_' : name[b];
    }
    char tail[32];
    size_t t = 0;
    if (g_suffix[i] != 0) {
        char digits[8];
        size_t k = 0;
        for (uint32_t v = g_suffix[i]; v != 0; v /= 10)
            digits[k++] = static_cast<char>('0' + v % 10);
        tail[t++] = '.';
        while (k > 0)
            tail[t++] = digits[--k];
    }
    if (g_outcome[i] == Partial) {
        std::memcpy(tail + t, kPartialTail, sizeof kPartialTail - 1);
        t += sizeof kPartialTail - 1;
    }
    // Cut the base to fit, never inside a UTF-8 sequence.
    if (b + t > kNameMax) {
        b = kNameMax - t;
        while (b > 0 && (static_cast<uint8_t>(base[b]) & 0xC0) == 0x80)
            --b;
    }
    std::memcpy(out, base, b);
    std::memcpy(out + b, tail, t);
    out[b + t] = 0;
}

uint32_t final_parent(uint32_t i)
{
    if (i == g_target_slot)
        return 0;
    if (i < 3 && g_rename_reserved[i])
        return 0;
    if (moves(i))
        return g_target;
    if (valid_definer(i) && g_dir_moved[slot_own(i)])
        return g_target;
    return slot_parent(i);
}

bool present_after(uint32_t i)
{
    return slot_live(i) && g_outcome[i] != Removed && g_outcome[i] != Unused;
}

// Whether NAME is taken in the moved entries' folder by an entry other than SLOT.
bool name_taken(uint32_t slot, const char *name)
{
    char other[kNameMax + 1];
    for (uint32_t j = 0; j < g_slots; ++j) {
        if (j == slot || !present_after(j) || final_parent(j) != g_target)
            continue;
        const bool renamed = moves(j) || (valid_definer(j) && g_dir_moved[slot_own(j)]);
        if (renamed && !g_named[j])
            continue;
        final_name(j, other);
        if (std::strcmp(name, other) == 0)
            return true;
    }
    return false;
}

void name_moved_entries()
{
    char name[kNameMax + 1];
    for (uint32_t i = 0; i < g_slots; ++i) {
        const bool renamed = moves(i) || (valid_definer(i) && g_dir_moved[slot_own(i)]);
        if (!renamed)
            continue;
        // At most g_slots names are there, so one of the first g_slots + 1 suffixes is free.
        for (uint32_t k = 0; k <= g_slots; ++k) {
            g_suffix[i] = static_cast<uint16_t>(k);
            final_name(i, name);
            if (!name_taken(i, name))
                break;
        }
        g_named[i] = true;
    }
}

// Files in the order they get their sectors: a whole file where it is, then whole files no path
// reaches, then partial ones; by slot within each.
template <typename Visit>
void files_by_priority(Visit visit)
{
    for (uint32_t rank = 0; rank < 3; ++rank)
        for (uint32_t i = 0; i < g_slots; ++i) {
            const uint8_t o = g_outcome[i];
            if (g_claim[i] > 0 && ((rank == 0 && o == Stay) || (rank == 1 && o == Moved) || (rank == 2 && o == Partial)))
                visit(i);
        }
}

// Which sectors each file keeps and which it gets copies of. Files that share sectors form
// groups; a group whose copies find no free sectors is left as it is.
void plan_sectors()
{
    for (uint32_t x = g_first; x < g_limit; ++x)
        g_owner[x] = kNone;
    for (uint32_t i = 0; i < g_slots; ++i) {
        g_group[i] = static_cast<uint16_t>(i);
        g_need[i] = 0;
    }
    files_by_priority([](uint32_t f) {
        uint32_t x = load_entry(f).start;
        for (uint32_t k = 0; k < g_claim[f]; ++k, x = flash_map_int[x]) {
            if (g_owner[x] == kNone) {
                g_owner[x] = static_cast<uint16_t>(f);
            } else {
                ++g_need[f];
                g_group[group_of(static_cast<uint16_t>(f))] = group_of(g_owner[x]);
            }
        }
    });
    uint32_t free_left = 0;
    for (uint32_t x = g_first; x < g_limit; ++x)
        free_left += flash_map_int[x] == kNone;
    for (uint32_t i = 0; i < g_slots; ++i)
        g_group_need[i] = 0;
    for (uint32_t i = 0; i < g_slots; ++i)
        if (g_claim[i] > 0)
            g_group_need[group_of(static_cast<uint16_t>(i))] += g_need[i];
    for (uint32_t i = 0; i < g_slots; ++i) {
        if (g_claim[i] == 0 || group_of(static_cast<uint16_t>(i)) != i || g_group_need[i] == 0)
            continue;
        if (g_group_need[i] <= free_left)
            free_left -= g_group_need[i];
        else
            g_group_need[i] = kNo; // the group stays as it is
    }
    for (uint32_t i = 0; i < g_slots; ++i)
        if (g_claim[i] > 0 && g_group_need[group_of(static_cast<uint16_t>(i))] == kNo)
            g_outcome[i] = Frozen;

    // Now the copies themselves, in the same order, so that ownership comes out the same.
    for (uint32_t x = g_first; x < g_limit; ++x)
        g_owner[x] = kNone;
    g_copies = 0;
    uint32_t next_free = g_first;
    files_by_priority([&next_free](uint32_t f) {
        g_first_copy[f] = static_cast<uint16_t>(g_copies);
        uint32_t x = load_entry(f).start;
        for (uint32_t k = 0; k < g_claim[f]; ++k, x = flash_map_int[x]) {
            if (g_owner[x] == kNone) {
                g_owner[x] = static_cast<uint16_t>(f);
                continue;
            }
            while (flash_map_int[next_free] != kNone || g_owner[next_free] != kNone)
                ++next_free;
            g_owner[next_free] = static_cast<uint16_t>(f);
            g_copy_from[g_copies] = static_cast<uint16_t>(x);
            g_copy_to[g_copies] = static_cast<uint16_t>(next_free);
            ++g_copies;
        }
    });
    // Frozen files keep every sector they read.
    for (uint32_t i = 0; i < g_slots; ++i) {
        if (g_outcome[i] != Frozen)
            continue;
        uint32_t x = load_entry(i).start;
        for (uint32_t k = 0; k < g_claim[i]; ++k, x = flash_map_int[x])
            g_owner[x] = static_cast<uint16_t>(i);
    }
}

bool reserved_restorable(uint32_t slot);
bool reserved_unreachable(uint32_t slot);

void plan_repair()
{
    // What each live entry becomes, before any folder is chosen for the moved ones.
    bool anything_moves = false;
    g_target_slot = kNo;
    g_target = 0;
    for (uint32_t d = 0; d < kDirIds; ++d) {
        g_dir_moved[d] = false;
        g_new_parent[d] = g_definer[d] != kNone ? slot_parent(g_definer[d]) : 0;
    }
    for (uint32_t pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            choose_target(anything_moves);
            if (g_target == 0 && g_target_slot == kNo && !anything_moves)
                break;
        }
        reconnect_directories();
        anything_moves = false;
        for (uint32_t i = 0; i < g_slots; ++i) {
            g_claim[i] = 0;
            g_suffix[i] = 0;
            g_named[i] = false;
            uint8_t o = Unused;
            if (!slot_live(i)) {
                o = Unused;
            } else if (reserved_slot(i)) {
                o = Stay;
            } else if (!ordinary_type(i)) {
                o = Removed;
            } else if (slot_is_dir(i)) {
                o = valid_definer(i) ? Stay : Removed;
                anything_moves |= o == Stay && g_dir_moved[slot_own(i)];
            } else {
                const Chain c = chain_of(i);
                const uint32_t n = sectors_for(load_entry(i).size);
                g_claim[i] = static_cast<uint16_t>(c.claim);
                const bool reached = slot_name_ok(i) && reaches(slot_parent(i));
                if (n > 0 && c.claim == 0)
                    o = Removed;
                else if (c.claim < n)
                    o = Partial;
                else
                    o = reached ? Stay : Moved;
                anything_moves |= o == Moved || o == Partial;
            }
            g_outcome[i] = o;
        }
    }
    plan_sectors();
    // The folder is not made when every entry that was to go there stays as it is.
    bool used = false;
    for (uint32_t i = 0; i < g_slots; ++i)
        used |= moves(i) || (valid_definer(i) && g_dir_moved[slot_own(i)]);
    if (!used && g_target_slot != kNo) {
        g_target = 0;
        g_target_slot = kNo;
    }
    for (uint32_t i = 0; i < g_slots; ++i)
        g_keep[i] = slot_live(i) && (g_outcome[i] == Stay || g_outcome[i] == Frozen)
                    && !(valid_definer(i) && g_dir_moved[slot_own(i)]);
    for (uint32_t i = 0; i < 3; ++i)
        g_rename_reserved[i] = reserved_slot(i) && reserved_unreachable(i) && reserved_restorable(i);
    name_moved_entries();
}

// The path an entry has after the repair.
void final_path(uint32_t slot, char *out)
{
    uint32_t chain[kDirIds + 1];
    uint32_t depth = 0;
    chain[depth++] = slot;
    for (uint32_t p = final_parent(slot); p != 0 && depth <= kDirIds;) {
        const uint32_t def = g_target_slot != kNo && p == g_target ? g_target_slot : g_definer[p];
        if (def == kNone)
            break;
        chain[depth++] = def;
        p = final_parent(def);
    }
    uint32_t at = 0;
    char name[kNameMax + 1];
    while (depth > 0) {
        const uint32_t i = chain[--depth];
        if (i == g_target_slot && !present_after(i))
            std::memcpy(name, kLostFound, sizeof kLostFound);
        else
            final_name(i, name);
        out[at++] = '/';
        for (const char *c = name; *c && at + 1 < kPathMax; ++c)
            out[at++] = *c;
    }
    out[at] = 0;
}

void analyse()
{
    g_slots = slot_total();
    g_formatted = romfs_is_formatted();
    build_graph();
    find_directories();

    // Live claims, and the live entries that share a sector with another one.
    clear_claims();
    for (uint32_t i = 0; i < g_slots; ++i) {
        g_shared_at[i] = g_shared_with[i] = kNone;
        if (slot_live(i) && claims_sectors(i))
            if (const Chain c = chain_of(i); c.claim > 0)
                merge_claim(load_entry(i).start, c.claim, static_cast<uint16_t>(i));
    }
    flow_claims();
    auto note_sharing = [](uint32_t i) {
        const uint32_t s = load_entry(i).start, claim = chain_of(i).claim;
        if (claim == 0 || g_ahead[s] == kNone || g_ahead[s] >= claim)
            return;
        const uint16_t at = g_hit[s];
        g_shared_at[i] = at;
        g_shared_with[i] = g_e1[at] != i ? g_e1[at] : g_e2[at];
    };
    find_ahead([](uint32_t x) { return g_b2[x] >= 1; });
    for (uint32_t i = 0; i < g_slots; ++i)
        if (slot_live(i) && claims_sectors(i))
            note_sharing(i);
    // Deleted entries whose chains run into a live entry's sectors.
    find_ahead([](uint32_t x) { return g_b1[x] >= 1; });
    for (uint32_t i = 0; i < g_slots; ++i)
        if (slot_deleted(i) && claims_sectors(i))
            note_sharing(i);

    // Sectors that deleted entries claim, reusing the second budget: sharing is settled.
    for (uint32_t x = g_first; x < g_limit; ++x)
        g_b2[x] = 0;
    for (uint32_t i = 0; i < g_slots; ++i) {
        if (!slot_deleted(i) || !claims_sectors(i))
            continue;
        const uint32_t s = load_entry(i).start, claim = chain_of(i).claim;
        if (claim > 0 && claim > g_b2[s])
            g_b2[s] = static_cast<uint16_t>(claim);
    }
    flow_along_chains([](uint32_t x, uint32_t y) {
        if (g_b2[x] > 1 && g_b2[x] - 1u > g_b2[y])
            g_b2[y] = static_cast<uint16_t>(g_b2[x] - 1u);
    });
    g_leaked = g_deleted_sectors = 0;
    g_first_leaked = kNo;
    for (uint32_t x = g_first; x < g_limit; ++x) {
        if (flash_map_int[x] == kNone || g_b1[x] >= 1)
            continue;
        if (g_b2[x] >= 1) {
            ++g_deleted_sectors;
        } else {
            if (g_leaked++ == 0)
                g_first_leaked = x;
        }
    }

    plan_repair();
}

// A reserved entry that no path reaches goes back to its formatted name in the root, unless a
// kept root entry already holds that name and would be hidden by it.
bool reserved_restorable(uint32_t slot)
{
    romfs_list_entry formatted{};
    romfs_reserved_entry(slot, &formatted);
    for (uint32_t i = 0; i < g_slots; ++i) {
        if (i == slot || !g_keep[i])
            continue;
        if (reserved_slot(i) && (!slot_name_ok(i) || !parent_reachable(i)))
            continue; // restored too, to a name of its own
        if (slot_parent(i) == 0 && slot_name_equals(i, formatted.name))
            return false;
    }
    return true;
}

bool reserved_unreachable(uint32_t slot) { return !slot_name_ok(slot) || !parent_reachable(slot); }

// ---- reporting ------------------------------------------------------------

struct Reporter {
    romfs_finding_report report;
    void *context;
    uint32_t damage = 0;

    void add(uint32_t kind, uint32_t slot, uint32_t sector, uint32_t count, uint32_t other, bool repairable)
    {
        const bool is_damage = kind != ROMFS_FINDING_DELETED_SPACE && kind != ROMFS_FINDING_LEAKED;
        damage += is_damage;
        if (!report)
            return;
        const romfs_finding f{kind, slot, sector, count, other, is_damage, repairable};
        report(&f, context);
    }
};

uint32_t or_none(uint16_t v) { return v == kNone ? kNo : v; }

void reserved_area_findings(Reporter &out)
{
    for (uint32_t k = 0; k < 3; ++k) {
        romfs_list_entry e{};
        romfs_reserved_entry(k, &e);
        const uint32_t n = sectors_for(e.size);
        uint32_t wrong = 0, first = kNo;
        for (uint32_t s = e.start; s < e.start + n; ++s) {
            if (flash_map_int[s] != s + 1) {
                if (wrong++ == 0)
                    first = s;
            }
        }
        if (wrong > 0)
            out.add(ROMFS_FINDING_RESERVED, k, first, wrong, kNo, true);
    }
}

// Every finding about one slot, most basic first; a repair names the first as its reason.
void slot_findings(uint32_t i, Reporter &out)
{
    const bool repairable = g_formatted && g_outcome[i] != Frozen;
    if (slot_live(i)) {
        const bool restorable = !reserved_slot(i) || reserved_restorable(i);
        if (reserved_slot(i)) {
            romfs_list_entry e{};
            romfs_reserved_entry(i, &e);
            if (slot_attr(i) != e.attr || slot_own(i) != 0)
                out.add(ROMFS_FINDING_RESERVED, i, kNo, 0, kNo, repairable);
        } else if (g_formatted && !ordinary_type(i)) {
            out.add(ROMFS_FINDING_RESERVED, i, kNo, 0, kNo, repairable);
        }
        if (!slot_name_ok(i))
            out.add(ROMFS_FINDING_BAD_NAME, i, kNo, 0, kNo, repairable && restorable);
        const uint8_t own = slot_own(i), parent = slot_parent(i);
        bool in_loop = false;
        if (slot_is_dir(i)) {
            if (own == 0)
                out.add(ROMFS_FINDING_DIR_ID_RANGE, i, kNo, own, kNo, repairable);
            else if (g_definer[own] != i)
                out.add(ROMFS_FINDING_DUPLICATE_DIR_ID, i, kNo, own, g_definer[own], repairable);
            else if ((in_loop = g_dir_loop[own]))
                out.add(ROMFS_FINDING_PARENT_LOOP, i, kNo, own, kNo, repairable);
        }
        if (!in_loop && !parent_reachable(i))
            out.add(ROMFS_FINDING_ORPHAN, i, kNo, parent, or_none(g_definer[parent]), repairable && restorable);
    }
    if (!claims_sectors(i) || (slot_live(i) && !ordinary_type(i)))
        return;
    const Chain c = chain_of(i);
    if (c.kind != kNo)
        out.add(c.kind, i, c.sector, c.count, kNo, repairable);
    if (g_shared_at[i] != kNone)
        out.add(slot_live(i) ? ROMFS_FINDING_CROSS_LINKED : ROMFS_FINDING_DELETED_OVERLAP, i, g_shared_at[i], 0,
                or_none(g_shared_with[i]), repairable);
}

// The first damage finding of a slot.
struct FirstFinding {
    romfs_finding finding{};
    bool found = false;
    static void take(const romfs_finding *f, void *context)
    {
        auto *self = static_cast<FirstFinding *>(context);
        if (!self->found && f->damage) {
            self->finding = *f;
            self->found = true;
        }
    }
};

uint32_t first_definer(uint32_t id, uint32_t slots)
{
    for (uint32_t i = 0; i < slots; ++i)
        if (slot_live(i) && slot_is_dir(i) && slot_own(i) == id)
            return i;
    return kNo;
}

} // namespace

uint32_t romfs_check(romfs_finding_report report, void *context)
{
    analyse();
    Reporter out{report, context};
    if (!g_formatted)
        out.add(ROMFS_FINDING_UNFORMATTED, kNo, kNo, 0, kNo, false);
    else
        reserved_area_findings(out);
    for (uint32_t i = 0; i < g_slots; ++i)
        slot_findings(i, out);
    if (g_deleted_sectors > 0)
        out.add(ROMFS_FINDING_DELETED_SPACE, kNo, kNo, g_deleted_sectors * kSectorSize, kNo, g_formatted);
    if (g_leaked > 0)
        out.add(ROMFS_FINDING_LEAKED, kNo, g_first_leaked, g_leaked, kNo, g_formatted);
    return out.damage;
}

namespace {

// Reports the plan worked out by analyse(): the folder to be made, the copies in the order they
// are made, then per slot what happens to the entry. Returns whether anything changes.
void report_plan(romfs_repair_report report, void *context)
{
    if (!report)
        return;
    static char path[kPathMax];
    auto send = [&](uint32_t kind, uint32_t slot, uint32_t sector, uint32_t new_sector, uint32_t count,
                    const romfs_finding *reason) {
        const romfs_repair_action a{kind, slot, sector, new_sector, count, reason, path};
        report(&a, context);
    };
    if (g_target_slot != kNo) {
        path[0] = '/';
        std::memcpy(path + 1, kLostFound, sizeof kLostFound);
        send(ROMFS_REPAIR_MAKE_DIR, kNo, kNo, kNo, 0, nullptr);
    }
    files_by_priority([&](uint32_t f) {
        uint32_t copies = 0;
        for (uint32_t c = g_first_copy[f]; c < g_copies && g_owner[g_copy_to[c]] == f; ++c)
            ++copies;
        if (copies == 0)
            return;
        final_path(f, path);
        send(ROMFS_REPAIR_COPY, f, g_copy_from[g_first_copy[f]], g_copy_to[g_first_copy[f]], copies, nullptr);
    });
    for (uint32_t i = 0; i < g_slots; ++i) {
        switch (g_outcome[i]) {
        case Moved:
            final_path(i, path);
            send(ROMFS_REPAIR_MOVE, i, kNo, kNo, 0, nullptr);
            break;
        case Partial: {
            final_path(i, path);
            uint32_t x = load_entry(i).start;
            for (uint32_t k = 1; k < g_claim[i]; ++k)
                x = flash_map_int[x];
            send(ROMFS_REPAIR_PARTIAL, i, x, kNo, g_claim[i] * kSectorSize, nullptr);
            break;
        }
        case Removed: {
            FirstFinding first;
            Reporter probe{&FirstFinding::take, &first};
            slot_findings(i, probe);
            path[0] = 0;
            send(ROMFS_REPAIR_REMOVE, i, kNo, kNo, 0, first.found ? &first.finding : nullptr);
            break;
        }
        case Frozen:
            if (g_need[i] > 0) {
                final_path(i, path);
                send(ROMFS_REPAIR_NO_SPACE, i, kNo, kNo, g_need[i], nullptr);
            }
            break;
        case Stay:
            if (valid_definer(i) && g_dir_moved[slot_own(i)]) {
                final_path(i, path);
                send(ROMFS_REPAIR_MOVE, i, kNo, kNo, 0, nullptr);
            }
            break;
        default:
            break;
        }
    }
}

// The map after the repair: each kept file's chain through its own sectors and copies, ending
// in a sector that links to itself; frozen files' links as they are; every other sector free.
// Also each file's first sector.
uint16_t g_new_start[kMaxSlots];

void plan_links(uint16_t *links)
{
    for (uint32_t x = g_first; x < g_limit; ++x)
        links[x] = kNone;
    for (uint32_t i = 0; i < g_slots; ++i) {
        if (g_outcome[i] != Frozen)
            continue;
        uint32_t x = load_entry(i).start;
        for (uint32_t k = 0; k < g_claim[i]; ++k, x = flash_map_int[x])
            links[x] = flash_map_int[x];
    }
    files_by_priority([links](uint32_t f) {
        uint32_t x = load_entry(f).start, copy = g_first_copy[f], previous = kNo;
        for (uint32_t k = 0; k < g_claim[f]; ++k, x = flash_map_int[x]) {
            const uint32_t here = g_owner[x] == f ? x : g_copy_to[copy++];
            if (previous == kNo)
                g_new_start[f] = static_cast<uint16_t>(here);
            else
                links[previous] = static_cast<uint16_t>(here);
            previous = here;
        }
        links[previous] = static_cast<uint16_t>(previous);
    });
}

uint16_t g_links[kMaxSectors];
uint8_t g_copy_buffer[kSectorSize];

} // namespace

uint32_t romfs_repair_plan(romfs_repair_report report, void *context)
{
    if (!romfs_is_formatted())
        return ROMFS_ERR_OPERATION;
    analyse();
    report_plan(report, context);
    return ROMFS_NOERR;
}

uint32_t romfs_repair(romfs_repair_report report, void *context)
{
    if (!romfs_is_formatted())
        return ROMFS_ERR_OPERATION;
    analyse();
    // Every action is reported before anything changes, so that paths can still be named.
    report_plan(report, context);

    // The copies go to sectors that are free on flash and that nothing links to until the table
    // write: a failure or an interruption up to then leaves the volume as it was.
    for (uint32_t c = 0; c < g_copies; ++c) {
        if (!romfs_flash_sector_read(g_copy_from[c] * kSectorSize, g_copy_buffer, kSectorSize)
            || !romfs_flash_sector_erase(g_copy_to[c] * kSectorSize)
            || !romfs_flash_sector_write(g_copy_to[c] * kSectorSize, g_copy_buffer))
            return ROMFS_ERR_OPERATION;
    }
    plan_links(g_links);

    bool changed = false;
    auto set_byte = [&changed](uint8_t *at, uint8_t value) {
        changed |= *at != value;
        *at = value;
    };
    auto set_word = [&](uint8_t *at, uint32_t value) {
        for (uint32_t k = 0; k < 4; ++k)
            set_byte(at + k, static_cast<uint8_t>(value >> (8 * k)));
    };
    romfs_flush_enter();
    for (uint32_t i = 0; i < 3; ++i) {
        romfs_list_entry e{};
        romfs_reserved_entry(i, &e);
        uint8_t *bytes = slot_bytes_rw(i);
        set_byte(bytes + 54, e.attr);
        set_byte(bytes + 55, g_rename_reserved[i] ? 0 : slot_parent(i));
        if (g_rename_reserved[i])
            for (size_t k = 0; k < sizeof e.name; ++k)
                set_byte(bytes + k, e.name[k]);
    }
    for (uint32_t i = 3; i < g_slots; ++i) {
        uint8_t *bytes = slot_bytes_rw(i);
        if (!present_after(i)) {
            if (slot_deleted(i) || slot_live(i))
                set_byte(bytes, kSlotFree);
            continue;
        }
        if (g_outcome[i] == Frozen)
            continue;
        if (moves(i) || (valid_definer(i) && g_dir_moved[slot_own(i)])) {
            char name[kNameMax + 1];
            final_name(i, name);
            const size_t n = std::strlen(name);
            for (size_t k = 0; k < 54; ++k)
                set_byte(bytes + k, k < n ? static_cast<uint8_t>(name[k]) : 0);
            set_byte(bytes + 55, static_cast<uint8_t>((bytes[55] & 0xF0) | final_parent(i)));
        }
        if (slot_is_dir(i))
            continue;
        set_word(bytes + 56, g_claim[i] > 0 ? g_new_start[i] : kNone);
        if (g_outcome[i] == Partial)
            set_word(bytes + 60, g_claim[i] * kSectorSize);
    }
    if (g_target_slot != kNo) {
        uint8_t *bytes = slot_bytes_rw(g_target_slot);
        std::memset(bytes, 0, kEntrySize);
        std::memcpy(bytes, kLostFound, sizeof kLostFound - 1);
        bytes[54] = kDirAttr;
        bytes[55] = static_cast<uint8_t>(g_target << 4);
        changed = true;
    }
    for (uint32_t s = 0; s < g_first; ++s) {
        changed |= flash_map_int[s] != s + 1;
        flash_map_int[s] = static_cast<uint16_t>(s + 1);
    }
    for (uint32_t x = g_first; x < g_limit; ++x) {
        changed |= flash_map_int[x] != g_links[x];
        flash_map_int[x] = g_links[x];
    }
    romfs_dir_index_rebuild();
    if (!changed) {
        romfs_flush_leave();
        return ROMFS_NOERR;
    }
    return romfs_commit_tables();
}

uint32_t romfs_salvage_sectors(uint32_t slot, uint16_t *sectors, uint32_t capacity, uint32_t *guessed)
{
    if (guessed)
        *guessed = 0;
    if (!sectors || slot >= slot_total() || !slot_live(slot) || slot_is_dir(slot) || slot_type(slot) <= kTypeDir)
        return 0;
    g_first = romfs_first_data_sector();
    g_limit = romfs_sector_limit();
    const romfs_list_entry e = load_entry(slot);
    if (!is_data(e.start))
        return 0;
    // Sectors met, marked with a stamp of this call so that nothing needs clearing.
    static uint32_t seen[kMaxSectors];
    static uint32_t stamp = 0;
    if (++stamp == 0) {
        std::memset(seen, 0, sizeof seen);
        stamp = 1;
    }
    const uint32_t n = sectors_for(e.size);
    uint32_t count = 0;
    for (uint32_t x = e.start; count < n && count < capacity;) {
        sectors[count++] = static_cast<uint16_t>(x);
        seen[x] = stamp;
        const uint32_t y = flash_map_int[x];
        if (y != x && in_use(y) && seen[y] != stamp) {
            x = y;
        } else if (x + 1 < g_limit && seen[x + 1] != stamp) {
            x = x + 1;
            if (guessed && count < n)
                ++*guessed;
        } else {
            break;
        }
    }
    return count;
}

uint32_t romfs_entry_path(uint32_t slot, char *buffer, uint32_t size)
{
    if (!buffer || size == 0)
        return ROMFS_ERR_BUFFER_TOO_SMALL;
    buffer[0] = 0;
    // Callable from a report during a repair: it leaves the analysis alone.
    const uint32_t slots = slot_total();
    if (slot >= slots || slot_bytes(slot)[0] == kSlotFree)
        return ROMFS_ERR_NO_ENTRY;

    // Ancestors from the parent up, at most one per directory id.
    uint32_t chain[kDirIds];
    uint32_t depth = 0;
    bool broken = false;
    uint32_t seen = 0;
    if (slot_live(slot) && slot_is_dir(slot) && slot_own(slot) != 0 && first_definer(slot_own(slot), slots) == slot)
        seen |= 1u << slot_own(slot);
    for (uint32_t p = slot_parent(slot); p != 0;) {
        const uint32_t def = first_definer(p, slots);
        if ((seen >> p & 1u) || def == kNo) {
            broken = true;
            break;
        }
        seen |= 1u << p;
        chain[depth++] = def;
        p = slot_parent(def);
    }

    uint32_t at = 0;
    bool cut = false;
    auto put = [&](char c) {
        if (at + 1 < size)
            buffer[at++] = c;
        else
            cut = true;
    };
    auto put_name = [&](uint32_t i) {
        const char *name = reinterpret_cast<const char *>(slot_bytes(i));
        const size_t n = slot_name_length(i);
        put('/');
        if (n == 0)
            put('?');
        for (size_t k = 0; k < n; ++k)
            put(k == 0 && slot_deleted(i) ? '?' : name[k]);
    };
    if (broken)
        put('?');
    while (depth > 0)
        put_name(chain[--depth]);
    put_name(slot);
    buffer[at] = 0;
    return cut ? ROMFS_ERR_BUFFER_TOO_SMALL : ROMFS_NOERR;
}
