// Volume check and repair on hostile tables, and the paths that name entries in findings.
#include "romfs_internal.h"
#include "volume_fixture.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>

namespace {

// Marks an absent slot, sector or other slot in findings and actions; field prints it as "-".
constexpr uint32_t kNo = ROMFS_FINDING_NONE;

std::string kindName(uint32_t kind)
{
    static const char *const names[] = {
        "UNFORMATTED", "RESERVED", "CHAIN_OUTSIDE", "CHAIN_LOOP", "CHAIN_SHORT", "CHAIN_LONG",
        "CROSS_LINKED", "DELETED_OVERLAP", "DUPLICATE_DIR_ID", "DIR_ID_RANGE", "ORPHAN", "PARENT_LOOP",
        "BAD_NAME", "DELETED_SPACE", "LEAKED",
    };
    // Names are looked up by the kind's value, so the list must follow the numbering of the
    // ROMFS_FINDING constants. A value past the end prints as "kind N" instead of indexing out of
    // range.
    return kind < std::size(names) ? names[kind] : "kind " + std::to_string(kind);
}

std::string field(uint32_t v) { return v == kNo ? "-" : std::to_string(v); }

// One finding as text, so that a mismatch shows the whole list.
struct Expect {
    uint32_t kind;
    // The defaults leave slot, sector and other slot absent and count zero. A brace list such as
    // {ROMFS_FINDING_BAD_NAME, 5} therefore names only the fields a finding uses.
    uint32_t slot = kNo;
    uint32_t sector = kNo;
    uint32_t count = 0;
    uint32_t other = kNo;
};

std::string text(const Expect &e)
{
    return kindName(e.kind) + " slot " + field(e.slot) + " sector " + field(e.sector) + " count " +
           std::to_string(e.count) + " other " + field(e.other);
}

struct Findings {
    std::vector<romfs_finding> all;
    // The callback for romfs_check: context is this object, and each finding is copied in report
    // order.
    static void take(const romfs_finding *f, void *context) { static_cast<Findings *>(context)->all.push_back(*f); }
    // Renders in the same format as Expect, so expected and found lists compare as strings and a
    // failure prints both in full.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const romfs_finding &f : all)
            out.push_back(text({f.kind, f.slot, f.sector, f.count, f.other_slot}));
        return out;
    }
};

std::vector<std::string> texts(const std::vector<Expect> &expected)
{
    std::vector<std::string> out;
    for (const Expect &e : expected)
        out.push_back(text(e));
    return out;
}

// Deleted space and leaked sectors are notes. romfs_check's return value and each finding's damage
// flag count only the other kinds.
bool isNote(uint32_t kind) { return kind == ROMFS_FINDING_DELETED_SPACE || kind == ROMFS_FINDING_LEAKED; }

// A formatted 1 MiB volume (data sectors 2 to 255) holding
//   slot 3 /a.bin        4 sectors F..F+3      slot 4 /d    directory id 1
//   slot 5 /d/b.bin      1 sector  F+4         slot 6 /d/e  directory id 2
//   slot 7 /d/e/c.bin    2 sectors F+5, F+6    slot 8 /z.bin empty
// and helpers that write hostile bytes into its tables on flash.
class Check : public ::testing::Test
{
protected:
    // Writes the four files on a fresh volume and keeps that image in healthy before mounting.
    // Each hostile case restores the image, damages it and mounts again.
    void SetUp() override
    {
        v.formatFresh();
        for (const auto &[path, data] : files)
            ASSERT_EQ(writeFile(v, path.c_str(), data), ROMFS_NOERR) << path;
        F = romfs_first_data_sector();
        // The layout in the comment above assumes data begins at sector 2, so F + k names fixed
        // sectors.
        ASSERT_EQ(F, 2u);
        healthy = v.flash.bytes;
        ASSERT_TRUE(v.mount());
    }

    // Entries are 64 bytes each from flash_start. The name occupies bytes 0 to 53, the attribute
    // byte 54, the directory ids byte 55, the start sector bytes 56 to 59 and the size bytes 60 to
    // 63, as the setters below write them.
    uint8_t *entry(uint32_t slot) { return v.flash.bytes.data() + flash_start + slot * 64; }
    // The map follows the list with one 16-bit link per sector, so next is cut to 16 bits. In
    // these tests a sector that links to itself ends a chain.
    void setLink(uint32_t sector, uint32_t next)
    {
        const uint16_t n = uint16_t(next);
        // Writes into the flash image in host byte order, past the engine's in-memory tables;
        // every test mounts after damaging.
        std::memcpy(v.flash.bytes.data() + flash_start + flash_list_size + 2 * sector, &n, 2);
    }
    void setStart(uint32_t slot, uint32_t start) { std::memcpy(entry(slot) + 56, &start, 4); }
    void setSize(uint32_t slot, uint32_t size) { std::memcpy(entry(slot) + 60, &size, 4); }
    void setName(uint32_t slot, const char *name)
    {
        std::memset(entry(slot), 0, 54);
        std::memcpy(entry(slot), name, std::strlen(name));
    }
    // The own id goes in the high nibble and the parent id in the low nibble, so ids run from 0 to
    // 15 and wider values lose their high bits.
    void setDirIds(uint32_t slot, uint8_t own, uint8_t parent) { entry(slot)[55] = uint8_t(own << 4 | parent); }
    void add(uint32_t slot, const char *name, uint8_t attr, uint8_t own, uint8_t parent, uint32_t start, uint32_t size)
    {
        setName(slot, name);
        entry(slot)[54] = attr;
        setDirIds(slot, own, parent);
        setStart(slot, start);
        setSize(slot, size);
    }
    // Attribute 31 << 3 is the file type these tests use. filesOnVolume lists only entries whose
    // attribute shifted right by three is above 3, which excludes the 0x18 directories and the
    // reserved types.
    void addFile(uint32_t slot, const char *name, uint32_t start, uint32_t size) { add(slot, name, 31 << 3, 0, 0, start, size); }
    // 0xFE in the first name byte marks the entry deleted; the rest of the entry, chain included,
    // stays readable.
    void markDeleted(uint32_t slot) { entry(slot)[0] = 0xFE; }

    // Returns romfs_check's count, which counts damage findings only, not notes.
    uint32_t check(Findings &found) { return romfs_check(&Findings::take, &found); }

    // Sectors of the data area that the map marks free.
    uint32_t freeSectors() const
    {
        uint32_t n = 0;
        for (uint32_t s = romfs_first_data_sector(); s < romfs_sector_limit(); ++s)
            n += flash_map_int[s] == 0xFFFF;
        return n;
    }

    TestVolume v;
    uint32_t F = 0;
    // The flash as the files left it. Each case restores it, and along reads sectors from it.
    std::vector<uint8_t> healthy;
    // These sizes give the layout above: a.bin's 3 * kSector + 5 bytes need four sectors, b.bin
    // one, c.bin two and z.bin none.
    const std::map<std::string, std::vector<uint8_t>> files = {
        {"/a.bin", pattern(3 * kSector + 5, 1)},
        {"/d/b.bin", pattern(kSector, 2)},
        {"/d/e/c.bin", pattern(5000, 3)},
        {"/z.bin", {}},
    };
};

// A repair's plan as text, one line per action, so that a mismatch shows the whole plan.
struct Plan {
    std::vector<std::string> lines;
    uint32_t copies = 0;
    static void take(const romfs_repair_action *a, void *context)
    {
        static const char *const kinds[] = {"MAKE_DIR", "COPY", "MOVE", "PARTIAL", "REMOVE", "NO_SPACE"};
        auto *self = static_cast<Plan *>(context);
        // a->kind indexes this list directly, so the names must follow the ROMFS_REPAIR values in
        // order.
        std::string line = kinds[a->kind];
        if (a->slot != kNo)
            line += " " + std::to_string(a->slot);
        if (a->new_path && *a->new_path)
            line += std::string(" ") + a->new_path;
        // COPY and NO_SPACE count sectors and PARTIAL counts bytes, as the expected plans show,
        // e.g. COPY 1 for a 100-byte file and PARTIAL 16384 for four sectors.
        if (a->kind == ROMFS_REPAIR_COPY || a->kind == ROMFS_REPAIR_PARTIAL || a->kind == ROMFS_REPAIR_NO_SPACE)
            line += " " + std::to_string(a->count);
        if (a->kind == ROMFS_REPAIR_REMOVE)
            line += " " + (a->reason ? kindName(a->reason->kind) : std::string("-"));
        // Summing the copied sectors lets the hostile test predict the flash counters, since each
        // copied sector costs one read, one erase and one write.
        self->copies += a->kind == ROMFS_REPAIR_COPY ? a->count : 0;
        self->lines.push_back(line);
    }
};

using FileBytes = std::map<std::string, std::vector<uint8_t>>;

// Every file of the mounted volume by its path, with the bytes a read gives.
FileBytes filesOnVolume(TestVolume &v)
{
    FileBytes out;
    romfs_file cursor{};
    // Restarts the listing only on the first call and stops at the first status other than
    // ROMFS_NOERR.
    for (bool restart = true; romfs_list(&cursor, restart) == ROMFS_NOERR; restart = false) {
        if ((cursor.entry.attr >> 3) <= 3)
            continue;
        char path[512];
        // cursor.index has already moved past the entry just listed, so that entry's slot is one
        // less.
        EXPECT_EQ(romfs_entry_path(cursor.index - 1, path, sizeof path), ROMFS_NOERR);
        uint32_t status = 0;
        // Reading back by the built path means a path that does not resolve to its entry shows up
        // as a missing or wrong file.
        out[path] = readFile(v, path, &status);
        // EOF means the read ran to the file's end without another error.
        EXPECT_EQ(status, ROMFS_ERR_EOF) << path;
    }
    return out;
}

// A healthy volume gives no findings at all, notes included. Its repair plans nothing and must not
// even read flash.
TEST_F(Check, HealthyVolumeChecksCleanAndRepairChangesNothing)
{
    Findings found;
    EXPECT_EQ(check(found), 0u);
    EXPECT_TRUE(found.all.empty()) << ::testing::PrintToString(found.texts());
    v.flash.resetCounters();
    Plan plan;
    EXPECT_EQ(romfs_repair(&Plan::take, &plan), ROMFS_NOERR);
    EXPECT_TRUE(plan.lines.empty());
    EXPECT_EQ(v.flash.erases + v.flash.writes + v.flash.reads, 0u);
    EXPECT_TRUE(v.flash.bytes == healthy);
}

struct HostileCase {
    const char *name;
    std::function<void()> damage;
    std::vector<Expect> findings;       // in report order
    std::vector<std::string> plan;      // the repair's actions, in report order
    // Called after damage and repair; it only reads files and healthy, which damage leaves alone.
    std::function<FileBytes()> after;   // every file after the repair, with its bytes
};

// Each hostile volume gives exactly the expected findings and its repair exactly the expected
// plan: copies only into sectors that were free, then one table write, after which the volume
// checks clean from flash and holds exactly the expected files, each with every byte that could
// be read before (compared with what was written before the damage), and the free space is the
// data area minus their sectors.
TEST_F(Check, HostileVolumesAreFoundAndRepaired)
{
    // The fixture's four files; keep starts from these and drops or renames some.
    const std::vector<std::string> everyone = {"/a.bin", "/d/b.bin", "/d/e/c.bin", "/z.bin"};
    // The fixture's files as written, under their old or new paths.
    auto keep = [&](std::vector<std::pair<std::string, std::string>> moves = {}, std::vector<std::string> gone = {}) {
        // The lists are captured by value because the returned function runs after keep has
        // returned. Removals come first and moves after, so a moved file keeps its original bytes
        // under its new path.
        return [=, this] {
            FileBytes out;
            for (const std::string &path : everyone)
                if (std::find(gone.begin(), gone.end(), path) == gone.end())
                    out[path] = files.at(path);
            for (const auto &[from, to] : moves) {
                out.erase(from);
                out[to] = files.at(from);
            }
            return out;
        };
    };
    // LENGTH bytes of the healthy flash along SECTORS.
    auto along = [&](std::vector<uint32_t> sectors, size_t length) {
        // Joins whole sectors of the healthy image in the order given and cuts the result to
        // length, which is what reading a chain over those sectors returns. For example, along({F
        // + 1}, 100) is the first 100 bytes of sector F + 1.
        std::vector<uint8_t> out;
        for (uint32_t s : sectors)
            out.insert(out.end(), healthy.begin() + s * kSector, healthy.begin() + (s + 1) * kSector);
        out.resize(length);
        return out;
    };
    auto with = [](std::function<FileBytes()> base, FileBytes more) {
        // Overlays added or replaced files on a base expectation, e.g. a.bin with rotated bytes.
        return [=] {
            FileBytes out = base();
            for (const auto &[path, bytes] : more)
                out[path] = bytes;
            return out;
        };
    };
    // A 53-character name: when the clash rename appends ".1", it keeps the first 51 characters,
    // so the new name is again 53 long.
    const std::string n53(53, 'n');
    // Entering the loop F..F+3 at F + 2 reads F + 2, F + 3, F, F + 1. The four sectors still cover
    // the size, so a.bin stays, but with its bytes in this order.
    const std::vector<uint8_t> aRotated = along({F + 2, F + 3, F, F + 1}, 3 * kSector + 5);

    const std::vector<HostileCase> cases = {
        {"a chain that loops back to its start (the size is covered first)", [&] { setLink(F + 3, F); },
         {{ROMFS_FINDING_CHAIN_LOOP, 3, F, 4}}, {}, keep()},
        {"a chain that loops into its middle", [&] { setLink(F + 3, F + 1); },
         {{ROMFS_FINDING_CHAIN_LOOP, 3, F + 1, 4}}, {}, keep()},
        {"a loop entered past its lowest sector", [&] { setLink(F + 3, F); setStart(3, F + 2); },
         {{ROMFS_FINDING_CHAIN_LOOP, 3, F + 2, 4}}, {},
         with(keep({}, {"/a.bin"}), {{"/a.bin", aRotated}})},
        {"two files on one loop", [&] { setLink(F + 3, F); setStart(3, F + 2); addFile(9, "x.bin", F + 1, 100); },
         {{ROMFS_FINDING_CHAIN_LOOP, 3, F + 2, 4}, {ROMFS_FINDING_CROSS_LINKED, 3, F + 1, 0, 9},
          {ROMFS_FINDING_CHAIN_LOOP, 9, F + 1, 4}, {ROMFS_FINDING_CROSS_LINKED, 9, F + 1, 0, 3}},
         {"COPY 9 /x.bin 1"},
         with(keep({}, {"/a.bin"}), {{"/a.bin", aRotated}, {"/x.bin", along({F + 1}, 100)}})},
        {"a size beyond the chain", [&] { setSize(3, 5 * kSector); },
         {{ROMFS_FINDING_CHAIN_SHORT, 3, F + 3, 4}}, {"MAKE_DIR /lost+found", "PARTIAL 3 /lost+found/a.bin.partial 16384"},
         with(keep({}, {"/a.bin"}), {{"/lost+found/a.bin.partial", along({F, F + 1, F + 2, F + 3}, 4 * kSector)}})},
        {"a one-sector file with the largest size", [&] { setSize(5, 0xFFFFFFFF); },
         {{ROMFS_FINDING_CHAIN_SHORT, 5, F + 4, 1}}, {"MAKE_DIR /lost+found", "PARTIAL 5 /lost+found/b.bin.partial 4096"},
         keep({{"/d/b.bin", "/lost+found/b.bin.partial"}})},
        {"a chain longer than the size", [&] { setSize(3, 2 * kSector); },
         {{ROMFS_FINDING_CHAIN_LONG, 3, F + 3, 4}, {ROMFS_FINDING_LEAKED, kNo, F + 2, 2}}, {},
         with(keep(), {{"/a.bin", along({F, F + 1}, 2 * kSector)}})},
        {"an empty file that holds a sector", [&] { setStart(8, F + 10); setLink(F + 10, F + 10); },
         {{ROMFS_FINDING_CHAIN_LONG, 8, F + 10, 1}, {ROMFS_FINDING_LEAKED, kNo, F + 10, 1}}, {}, keep()},
        {"one bad link: to a free sector", [&] { setLink(F + 1, F + 20); },
         {{ROMFS_FINDING_CHAIN_OUTSIDE, 3, F + 1, 2}, {ROMFS_FINDING_LEAKED, kNo, F + 2, 2}},
         {"MAKE_DIR /lost+found", "PARTIAL 3 /lost+found/a.bin.partial 8192"},
         with(keep({}, {"/a.bin"}), {{"/lost+found/a.bin.partial", along({F, F + 1}, 2 * kSector)}})},
        {"one bad link: into the reserved area", [&] { setLink(F + 1, 1); },
         {{ROMFS_FINDING_CHAIN_OUTSIDE, 3, F + 1, 2}, {ROMFS_FINDING_LEAKED, kNo, F + 2, 2}},
         {"MAKE_DIR /lost+found", "PARTIAL 3 /lost+found/a.bin.partial 8192"},
         with(keep({}, {"/a.bin"}), {{"/lost+found/a.bin.partial", along({F, F + 1}, 2 * kSector)}})},
        {"a start beyond the flash", [&] { setStart(3, 0x9999); },
         {{ROMFS_FINDING_CHAIN_OUTSIDE, 3, kNo, 0}, {ROMFS_FINDING_LEAKED, kNo, F, 4}}, {"REMOVE 3 CHAIN_OUTSIDE"},
         keep({}, {"/a.bin"})},
        {"a size without a start", [&] { setSize(8, 10); },
         {{ROMFS_FINDING_CHAIN_SHORT, 8, kNo, 0}}, {"REMOVE 8 CHAIN_SHORT"}, keep({}, {"/z.bin"})},
        {"two reachable files on one sector: the lower slot keeps it", [&] { addFile(9, "x.bin", F + 4, 100); },
         {{ROMFS_FINDING_CROSS_LINKED, 5, F + 4, 0, 9}, {ROMFS_FINDING_CROSS_LINKED, 9, F + 4, 0, 5}},
         {"COPY 9 /x.bin 1"}, with(keep(), {{"/x.bin", along({F + 4}, 100)}})},
        {"an unreachable entry on a reachable file's sectors: the reachable one keeps them",
         [&] { addFile(9, "x.bin", F + 5, 5000); setDirIds(9, 0, 9); },
         {{ROMFS_FINDING_CROSS_LINKED, 7, F + 5, 0, 9}, {ROMFS_FINDING_ORPHAN, 9, kNo, 9},
          {ROMFS_FINDING_CROSS_LINKED, 9, F + 5, 0, 7}},
         {"MAKE_DIR /lost+found", "COPY 9 /lost+found/x.bin 2", "MOVE 9 /lost+found/x.bin"},
         with(keep(), {{"/lost+found/x.bin", files.at("/d/e/c.bin")}})},
        {"a broken chain that runs into an intact file",
         [&] { addFile(9, "x.bin", F + 20, 4 * kSector); setLink(F + 20, F + 5); },
         {{ROMFS_FINDING_CROSS_LINKED, 7, F + 5, 0, 9},
          {ROMFS_FINDING_CHAIN_SHORT, 9, F + 6, 3},
          {ROMFS_FINDING_CROSS_LINKED, 9, F + 5, 0, 7}},
         {"MAKE_DIR /lost+found", "COPY 9 /lost+found/x.bin.partial 2", "PARTIAL 9 /lost+found/x.bin.partial 12288"},
         with(keep(), {{"/lost+found/x.bin.partial", along({F + 20, F + 5, F + 6}, 3 * kSector)}})},
        {"a deleted entry that runs into a live file",
         [&] { addFile(9, "x.bin", F + 20, 3 * kSector); setLink(F + 20, F + 5); markDeleted(9); },
         {{ROMFS_FINDING_DELETED_OVERLAP, 9, F + 5, 0, 7}, {ROMFS_FINDING_DELETED_SPACE, kNo, kNo, kSector}},
         {}, keep()},
        {"a deleted entry with a looping chain",
         [&] { addFile(9, "x.bin", F + 20, 3 * kSector); setLink(F + 20, F + 21); setLink(F + 21, F + 20); markDeleted(9); },
         {{ROMFS_FINDING_CHAIN_LOOP, 9, F + 20, 2}, {ROMFS_FINDING_DELETED_SPACE, kNo, kNo, 2 * kSector}}, {}, keep()},
        {"a deleted entry that starts past every sector number",
         [&] { addFile(9, "x.bin", 0xFFFFFFFF, 10); markDeleted(9); },
         {{ROMFS_FINDING_CHAIN_OUTSIDE, 9, kNo, 0}}, {}, keep()},
        {"a deleted file", [&] { markDeleted(3); },
         {{ROMFS_FINDING_DELETED_SPACE, kNo, kNo, 4 * kSector}}, {}, keep({}, {"/a.bin"})},
        {"two deleted entries on the same sectors",
         [&] {
             // x.bin is deleted with the chain F + 20, F + 21, ending at F + 21.
             addFile(9, "x.bin", F + 20, 2 * kSector); setLink(F + 20, F + 21); setLink(F + 21, F + 21); markDeleted(9);
             // A second deleted entry starts on the shared F + 21, yet the deleted space counts
             // each sector once: 2 * kSector.
             addFile(10, "y.bin", F + 21, kSector); markDeleted(10);
         },
         {{ROMFS_FINDING_DELETED_SPACE, kNo, kNo, 2 * kSector}}, {}, keep()},
        {"leaked sectors", [&] { setLink(F + 30, F + 30); setLink(F + 31, F + 40); },
         {{ROMFS_FINDING_LEAKED, kNo, F + 30, 2}}, {}, keep()},
        {"a parent id that no directory defines", [&] { setDirIds(5, 0, 9); },
         {{ROMFS_FINDING_ORPHAN, 5, kNo, 9}}, {"MAKE_DIR /lost+found", "MOVE 5 /lost+found/b.bin"},
         keep({{"/d/b.bin", "/lost+found/b.bin"}})},
        {"a folder id that is gone", [&] { markDeleted(6); },
         {{ROMFS_FINDING_ORPHAN, 7, kNo, 2}}, {"MAKE_DIR /lost+found", "MOVE 7 /lost+found/c.bin"},
         keep({{"/d/e/c.bin", "/lost+found/c.bin"}})},
        {"a name clash in /lost+found",
         [&] {
             // Deleting directory e orphans c.bin. Slot 9 defines /lost+found with id 3 and slot
             // 10 already holds a c.bin there, so no MAKE_DIR is planned and the orphan gets the
             // suffix .1.
             markDeleted(6);
             add(9, "lost+found", 0x18, 3, 0, 0, 0);
             add(10, "c.bin", 31 << 3, 0, 3, F + 20, 100);
             // The existing c.bin's one sector ends at itself, so its 100 bytes read back as
             // along({F + 20}, 100).
             setLink(F + 20, F + 20);
         },
         {{ROMFS_FINDING_ORPHAN, 7, kNo, 2}}, {"MOVE 7 /lost+found/c.bin.1"},
         with(keep({{"/d/e/c.bin", "/lost+found/c.bin.1"}}), {{"/lost+found/c.bin", along({F + 20}, 100)}})},
        {"a name clash at the name limit",
         [&] {
             // The orphan and the existing file both carry the 53-character name, so the rename
             // can fit the suffix only by shortening the name.
             setName(7, n53.c_str());
             markDeleted(6);
             add(9, "lost+found", 0x18, 3, 0, 0, 0);
             add(10, n53.c_str(), 31 << 3, 0, 3, F + 20, 100);
             setLink(F + 20, F + 20);
         },
         {{ROMFS_FINDING_ORPHAN, 7, kNo, 2}}, {"MOVE 7 /lost+found/" + n53.substr(0, 51) + ".1"},
         with(keep({{"/d/e/c.bin", "/lost+found/" + n53.substr(0, 51) + ".1"}}),
              {{"/lost+found/" + n53, along({F + 20}, 100)}})},
        {"no free folder id: to the root",
         [&] {
             // Ids 3 to 15 go to new directories in slots 9 to 21. With d and e holding 1 and 2,
             // every nonzero four-bit id is taken, so /lost+found cannot be made and orphans go to
             // the root instead.
             for (uint32_t id = 3; id <= 15; ++id)
                 add(6 + id, ("f" + std::to_string(id)).c_str(), 0x18, uint8_t(id), 0, 0, 0);
             // A slash leaves b.bin with an unreachable name; the repair replaces the slash with
             // an underscore.
             setName(5, "b/c");
             // e becomes its own parent; it moves to the root under its own name and c.bin follows
             // inside it.
             setDirIds(6, 2, 2);
         },
         {{ROMFS_FINDING_BAD_NAME, 5}, {ROMFS_FINDING_PARENT_LOOP, 6, kNo, 2}, {ROMFS_FINDING_ORPHAN, 7, kNo, 2, 6}},
         {"MOVE 5 /b_c", "MOVE 6 /e"}, keep({{"/d/b.bin", "/b_c"}, {"/d/e/c.bin", "/e/c.bin"}})},
        {"a directory no path reaches, with everything below it", [&] { setName(4, "x/y"); },
         {{ROMFS_FINDING_BAD_NAME, 4}, {ROMFS_FINDING_ORPHAN, 5, kNo, 1, 4}, {ROMFS_FINDING_ORPHAN, 6, kNo, 1, 4},
          {ROMFS_FINDING_ORPHAN, 7, kNo, 2, 6}},
         {"MAKE_DIR /lost+found", "MOVE 4 /lost+found/x_y"},
         keep({{"/d/b.bin", "/lost+found/x_y/b.bin"}, {"/d/e/c.bin", "/lost+found/x_y/e/c.bin"}})},
        {"a directory id defined twice", [&] { add(9, "dup", 0x18, 1, 0, 0, 0); },
         {{ROMFS_FINDING_DUPLICATE_DIR_ID, 9, kNo, 1, 4}}, {"REMOVE 9 DUPLICATE_DIR_ID"}, keep()},
        {"a directory without an id", [&] { add(9, "nil", 0x18, 0, 0, 0, 0); },
         {{ROMFS_FINDING_DIR_ID_RANGE, 9, kNo, 0}}, {"REMOVE 9 DIR_ID_RANGE"}, keep()},
        {"folders whose parents loop", [&] { setDirIds(4, 1, 2); },
         {{ROMFS_FINDING_PARENT_LOOP, 4, kNo, 1}, {ROMFS_FINDING_ORPHAN, 5, kNo, 1, 4},
          {ROMFS_FINDING_PARENT_LOOP, 6, kNo, 2}, {ROMFS_FINDING_ORPHAN, 7, kNo, 2, 6}},
         {"MAKE_DIR /lost+found", "MOVE 4 /lost+found/d"},
         keep({{"/d/b.bin", "/lost+found/d/b.bin"}, {"/d/e/c.bin", "/lost+found/d/e/c.bin"}})},
        {"a directory that is its own parent", [&] { setDirIds(6, 2, 2); },
         {{ROMFS_FINDING_PARENT_LOOP, 6, kNo, 2}, {ROMFS_FINDING_ORPHAN, 7, kNo, 2, 6}},
         {"MAKE_DIR /lost+found", "MOVE 6 /lost+found/e"}, keep({{"/d/e/c.bin", "/lost+found/e/c.bin"}})},
        {"names no path reaches",
         [&] { setName(3, ".."); setName(5, "b/c"); setName(7, "."); setName(8, ""); },
         {{ROMFS_FINDING_BAD_NAME, 3}, {ROMFS_FINDING_BAD_NAME, 5}, {ROMFS_FINDING_BAD_NAME, 7},
          {ROMFS_FINDING_BAD_NAME, 8}},
         {"MAKE_DIR /lost+found", "MOVE 3 /lost+found/unnamed", "MOVE 5 /lost+found/b_c", "MOVE 7 /lost+found/unnamed.1",
          "MOVE 8 /lost+found/unnamed.2"},
         keep({{"/a.bin", "/lost+found/unnamed"}, {"/d/b.bin", "/lost+found/b_c"}, {"/d/e/c.bin", "/lost+found/unnamed.1"},
               {"/z.bin", "/lost+found/unnamed.2"}})},
        {"the reserved chain broken", [&] { setLink(0, 7); },
         {{ROMFS_FINDING_RESERVED, 1, 0, 1}}, {}, keep()},
        {"a reserved entry's mode changed", [&] { entry(1)[54] = 0x0A; },
         {{ROMFS_FINDING_RESERVED, 1}}, {}, keep()},
        {"a reserved type outside the reserved slots", [&] { add(9, "fw2", 0x03, 0, 0, 0, 0); },
         {{ROMFS_FINDING_RESERVED, 9}}, {"REMOVE 9 RESERVED"}, keep()},
        {"a reserved entry with a name no path reaches", [&] { setName(0, "a/b"); },
         {{ROMFS_FINDING_BAD_NAME, 0}}, {}, keep()},
        {"a reserved entry in a directory that is gone", [&] { setDirIds(2, 0, 7); },
         {{ROMFS_FINDING_ORPHAN, 2, kNo, 7}}, {}, keep()},
    };

    for (const HostileCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the healthy image, so the damage of one case never carries into
        // the next.
        v.flash.bytes = healthy;
        c.damage();
        ASSERT_TRUE(v.mount());
        ASSERT_TRUE(romfs_is_formatted());

        Findings found;
        uint32_t damage = 0;
        for (const Expect &e : c.findings)
            damage += !isNote(e.kind);
        EXPECT_EQ(check(found), damage);
        EXPECT_EQ(found.texts(), texts(c.findings));
        for (const romfs_finding &f : found.all) {
            EXPECT_EQ(f.damage, !isNote(f.kind)) << kindName(f.kind);
            // Every case in this table is repairable; unrepairable findings are exercised
            // separately below.
            EXPECT_TRUE(f.repairable) << kindName(f.kind);
        }

        // The dry run writes nothing and gives the plan the repair then reports and carries out.
        const std::vector<uint8_t> before = v.flash.bytes;
        v.flash.resetCounters();
        Plan planned;
        // The dry run must not touch flash, not even to read, yet must produce the same plan the
        // repair then reports.
        ASSERT_EQ(romfs_repair_plan(&Plan::take, &planned), ROMFS_NOERR);
        EXPECT_EQ(planned.lines, c.plan);
        EXPECT_EQ(v.flash.erases + v.flash.writes + v.flash.reads, 0u);
        Plan done;
        ASSERT_EQ(romfs_repair(&Plan::take, &done), ROMFS_NOERR);
        EXPECT_EQ(done.lines, planned.lines);

        // The copies, then one table write; outside the tables only sectors that were free change.
        const uint32_t tablesEnd = flash_start + flash_list_size + flash_map_size;
        // With T table sectors and one one-sector COPY, expect T + 1 erases, T + 1 writes and 1
        // read. The tables are written exactly once, and nothing else touches flash.
        EXPECT_EQ(v.flash.erases, v.tableSectors() + done.copies);
        EXPECT_EQ(v.flash.writes, v.tableSectors() + done.copies);
        EXPECT_EQ(v.flash.reads, done.copies);
        // Any data sector whose contents changed must have been free (link 0xFFFF) before the
        // repair, so copies never land on sectors still in use.
        for (uint32_t s = tablesEnd / kSector; s < v.flash.size() / kSector; ++s) {
            if (!std::equal(before.begin() + s * kSector, before.begin() + (s + 1) * kSector, v.flash.bytes.begin() + s * kSector)) {
                uint16_t link;
                std::memcpy(&link, before.data() + flash_start + flash_list_size + 2 * s, 2);
                EXPECT_EQ(link, 0xFFFF) << "sector " << s << " was in use and changed";
            }
        }
        EXPECT_TRUE(v.flash.faults.empty());

        // Clean in memory and on flash.
        Findings after;
        // Checked first against the engine's tables in memory, then again after a remount, against
        // what reached flash.
        EXPECT_EQ(check(after), 0u);
        EXPECT_TRUE(after.all.empty()) << ::testing::PrintToString(after.texts());
        ASSERT_TRUE(v.mount());
        ASSERT_TRUE(romfs_is_formatted());
        Findings remounted;
        EXPECT_EQ(check(remounted), 0u);
        EXPECT_TRUE(remounted.all.empty()) << ::testing::PrintToString(remounted.texts());

        // Every readable byte is there, and nothing else.
        const FileBytes expected = c.after();
        const FileBytes got = filesOnVolume(v);
        std::vector<std::string> expectedPaths, gotPaths;
        for (const auto &[path, bytes] : expected)
            expectedPaths.push_back(path);
        for (const auto &[path, bytes] : got)
            gotPaths.push_back(path);
        // Map keys are sorted, so the path lists compare directly. A missing file fails this check
        // rather than the byte comparison below.
        EXPECT_EQ(gotPaths, expectedPaths);
        uint32_t held = 0;
        for (const auto &[path, bytes] : expected) {
            if (got.count(path)) {
                EXPECT_TRUE(got.at(path) == bytes) << path;
            }
            // Rounds each file up to whole sectors, e.g. 3 * kSector + 5 bytes hold four and an
            // empty file none.
            held += uint32_t((bytes.size() + kSector - 1) / kSector);
        }
        const uint32_t dataSectors = romfs_sector_limit() - romfs_first_data_sector();
        // After a repair no deleted space is left, so every data sector not held by an expected
        // file must be free in the map and in romfs_free.
        EXPECT_EQ(romfs_free(), (dataSectors - held) * kSector);
        EXPECT_EQ(freeSectors(), dataSectors - held);
        // The reserved entries are back as formatting laid them out.
        for (uint32_t slot = 0; slot < 3; ++slot) {
            romfs_list_entry formatted{};
            ASSERT_TRUE(romfs_reserved_entry(slot, &formatted));
            EXPECT_EQ(std::memcmp(entry(slot), &formatted, 64), 0) << slot;
        }
    }
}

// With too few free sectors for the copies, the files that share stay exactly as they are and
// the rest of the repair is made; once space is free, a second repair copies.
TEST_F(Check, CopiesThatFindNoFreeSectorLeaveTheSharersAsTheyAre)
{
    // x.bin shares b.bin's sector F + 4, so the repair needs one free sector for a copy.
    addFile(9, "x.bin", F + 4, 100);
    // Every free sector leaked: in use, so no copy may go there before the table write.
    for (uint32_t s = F + 7; s < romfs_sector_limit(); ++s)
        setLink(s, s);
    // a.bin's size now needs six sectors against its four-sector chain. Cutting it to a partial
    // file uses the existing sectors and needs no free one.
    setSize(3, 6 * kSector); // and a file to cut
    ASSERT_TRUE(v.mount());
    // The check tells what this repair cannot resolve.
    Findings found;
    check(found);
    for (const romfs_finding &f : found.all)
        EXPECT_EQ(f.repairable, f.kind != ROMFS_FINDING_CROSS_LINKED) << kindName(f.kind);

    Plan first;
    // The repair still makes the partial file and frees the leaks. It reports the copy it could
    // not make as NO_SPACE with its sector count.
    ASSERT_EQ(romfs_repair(&Plan::take, &first), ROMFS_NOERR);
    EXPECT_EQ(first.lines, (std::vector<std::string>{"MAKE_DIR /lost+found", "PARTIAL 3 /lost+found/a.bin.partial 16384",
                                                     "NO_SPACE 9 /x.bin 1"}));
    ASSERT_TRUE(v.mount());
    // The leaked sectors are free now, so the next repair can copy.
    Findings left;
    // Two findings remain, one for each sharer of F + 4. The table write freed the leaks, so both
    // are now repairable.
    EXPECT_EQ(check(left), 2u);
    for (const romfs_finding &f : left.all) {
        EXPECT_EQ(f.kind, ROMFS_FINDING_CROSS_LINKED);
        EXPECT_TRUE(f.repairable);
    }
    EXPECT_EQ(readFile(v, "/d/b.bin"), files.at("/d/b.bin"));
    // Both sharers read from F + 4, so x.bin is the first 100 bytes of b.bin.
    EXPECT_EQ(readFile(v, "/x.bin"), std::vector<uint8_t>(files.at("/d/b.bin").begin(), files.at("/d/b.bin").begin() + 100));
    EXPECT_EQ(readFile(v, "/lost+found/a.bin.partial").size(), 4 * kSector);

    Plan second;
    ASSERT_EQ(romfs_repair(&Plan::take, &second), ROMFS_NOERR);
    // With space free, the second repair makes only the copy left over from the first.
    EXPECT_EQ(second.lines, std::vector<std::string>{"COPY 9 /x.bin 1"});
    ASSERT_TRUE(v.mount());
    Findings clean;
    EXPECT_EQ(check(clean), 0u) << ::testing::PrintToString(clean.texts());
    EXPECT_EQ(readFile(v, "/d/b.bin"), files.at("/d/b.bin"));
    EXPECT_EQ(readFile(v, "/x.bin"), std::vector<uint8_t>(files.at("/d/b.bin").begin(), files.at("/d/b.bin").begin() + 100));
}

// A copy that fails leaves the volume as it was: nothing links to the sector yet.
TEST_F(Check, AFailedCopyChangesNoTable)
{
    addFile(9, "x.bin", F + 4, 100);
    const auto damaged = v.flash.bytes;
    ASSERT_TRUE(v.mount());
    // The first write is the copy's. The repair stops with an error before the table write, so the
    // tables on flash stay as damaged.
    v.flash.failNth(NorFlash::Op::Write, 1);
    EXPECT_EQ(romfs_repair(nullptr, nullptr), ROMFS_ERR_OPERATION);
    v.flash.clearFailures();
    const uint32_t tablesEnd = flash_start + flash_list_size + flash_map_size;
    EXPECT_TRUE(std::equal(damaged.begin(), damaged.begin() + tablesEnd, v.flash.bytes.begin()));
}

// A zeroed map sector loses every chain; the sectors of each file still lie on flash in order.
TEST_F(Check, SalvageTakesConsecutiveSectorsWhereTheMapIsLost)
{
    // Zeroes the first map sector, so every link stored there reads 0 and no chain in it can be
    // followed.
    std::memset(v.flash.bytes.data() + flash_start + flash_list_size, 0, kSector);
    ASSERT_TRUE(v.mount());
    const std::pair<uint32_t, const char *> wanted[] = {{3, "/a.bin"}, {5, "/d/b.bin"}, {7, "/d/e/c.bin"}};
    for (const auto &[slot, path] : wanted) {
        SCOPED_TRACE(path);
        uint16_t sectors[8];
        uint32_t guessed = 0;
        // Returns how many sectors it found, at most the 8 given. guessed receives how many were
        // taken as the next consecutive sector rather than from a link; here every sector after
        // the start is guessed.
        const uint32_t n = romfs_salvage_sectors(slot, sectors, 8, &guessed);
        const std::vector<uint8_t> &data = files.at(path);
        ASSERT_EQ(n, (data.size() + kSector - 1) / kSector);
        EXPECT_EQ(guessed, n - 1);
        std::vector<uint8_t> read;
        for (uint32_t k = 0; k < n; ++k)
            read.insert(read.end(), v.flash.bytes.begin() + sectors[k] * kSector, v.flash.bytes.begin() + (sectors[k] + 1) * kSector);
        read.resize(data.size());
        EXPECT_TRUE(read == data);
    }
    // An intact chain is followed, not guessed; folders and empty files give nothing.
    v.flash.bytes = healthy;
    // c.bin's chain now runs F + 5 to F + 30 and ends there. The salvage must follow this link
    // rather than guess F + 6.
    setLink(F + 5, F + 30); setLink(F + 30, F + 30); // c.bin moved its second sector
    ASSERT_TRUE(v.mount());
    uint16_t sectors[4];
    // Starts nonzero to show the call writes 0 when nothing is guessed.
    uint32_t guessed = 9;
    ASSERT_EQ(romfs_salvage_sectors(7, sectors, 4, &guessed), 2u);
    EXPECT_EQ(sectors[1], F + 30);
    EXPECT_EQ(guessed, 0u);
    // A directory and an empty file hold no sectors, and guessed may be null.
    EXPECT_EQ(romfs_salvage_sectors(4, sectors, 4, nullptr), 0u);
    EXPECT_EQ(romfs_salvage_sectors(8, sectors, 4, nullptr), 0u);
}

// What the collector would do to a deleted entry that runs into a live file, and what a
// repair does instead.
TEST_F(Check, RepairCollectsAroundALiveFileWhereTheCollectorWouldNot)
{
    // x.bin is deleted, but its chain runs from F + 20 into c.bin's F + 5 and on to F + 6.
    addFile(9, "x.bin", F + 20, 3 * kSector);
    setLink(F + 20, F + 5);
    setLink(F + 21, F + 21); // a sector of nobody's
    markDeleted(9);
    const auto damaged = v.flash.bytes;

    ASSERT_TRUE(v.mount());
    // The collector follows the deleted chain to its end and frees c.bin's sectors with it.
    ASSERT_TRUE(romfs_garbage_collect());
    EXPECT_EQ(flash_map_int[F + 5], 0xFFFF); // c.bin lost its sectors
    EXPECT_EQ(flash_map_int[F + 6], 0xFFFF);

    v.flash.bytes = damaged;
    ASSERT_TRUE(v.mount());
    // The repair frees only the deleted entry's own sector and the leak, and keeps c.bin's chain
    // from F + 5 to F + 6, which ends at itself.
    ASSERT_EQ(romfs_repair(nullptr, nullptr), ROMFS_NOERR);
    EXPECT_EQ(flash_map_int[F + 5], F + 6);
    EXPECT_EQ(flash_map_int[F + 6], F + 6);
    EXPECT_EQ(flash_map_int[F + 20], 0xFFFF);
    EXPECT_EQ(flash_map_int[F + 21], 0xFFFF);
    EXPECT_EQ(readFile(v, "/d/e/c.bin"), files.at("/d/e/c.bin"));
}

TEST_F(Check, ReservedEntryIsNotRenamedOverAFileThatHoldsItsName)
{
    // Reserved slot 0 gets an unreachable name, and a.bin takes the reserved entry's name.
    // Renaming slot 0 would therefore clash, so the finding is not repairable and the repair
    // leaves both as they are.
    setName(0, "a/b");
    setName(3, "firmware"); // /a.bin now holds the reserved entry's name
    ASSERT_TRUE(v.mount());
    Findings found;
    EXPECT_EQ(check(found), 1u);
    ASSERT_EQ(found.all.size(), 1u);
    EXPECT_EQ(found.all[0].kind, ROMFS_FINDING_BAD_NAME);
    EXPECT_EQ(found.all[0].slot, 0u);
    EXPECT_FALSE(found.all[0].repairable);

    ASSERT_EQ(romfs_repair(nullptr, nullptr), ROMFS_NOERR);
    EXPECT_EQ(readFile(v, "/firmware"), files.at("/a.bin"));
    Findings after;
    EXPECT_EQ(check(after), 1u);
    // The same single finding is still there after the repair.
    EXPECT_EQ(found.texts(), after.texts());
}

TEST(CheckUnformatted, IsReportedOnceAndRepairIsRefused)
{
    struct Case {
        const char *name;
        std::function<void(TestVolume &)> prepare;
    };
    // Blank flash, and a volume whose first entry has had its size changed, must both read as
    // unformatted.
    const Case cases[] = {
        {"blank flash", [](TestVolume &) {}},
        {"firmware entry of the wrong size",
         [](TestVolume &v) {
             v.formatFresh();
             ASSERT_EQ(writeFile(v, "f", pattern(100)), ROMFS_NOERR);
             const uint32_t size = 5;
             // Offset 60 of the entry at flash_start is slot 0's size field.
             std::memcpy(v.flash.bytes.data() + flash_start + 60, &size, 4);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestVolume v(kMiB);
        c.prepare(v);
        ASSERT_TRUE(v.mount());
        ASSERT_FALSE(romfs_is_formatted());
        Findings found;
        // Exactly one finding, UNFORMATTED, counted as damage and not repairable.
        EXPECT_EQ(romfs_check(&Findings::take, &found), 1u);
        ASSERT_EQ(found.all.size(), 1u) << ::testing::PrintToString(found.texts());
        EXPECT_EQ(found.all[0].kind, ROMFS_FINDING_UNFORMATTED);
        EXPECT_TRUE(found.all[0].damage);
        EXPECT_FALSE(found.all[0].repairable);
        const auto before = v.flash.bytes;
        v.flash.resetCounters();
        Plan plan;
        // Repair and dry run both refuse, report no action, and neither erase nor write.
        EXPECT_EQ(romfs_repair(&Plan::take, &plan), ROMFS_ERR_OPERATION);
        EXPECT_EQ(romfs_repair_plan(&Plan::take, &plan), ROMFS_ERR_OPERATION);
        EXPECT_TRUE(plan.lines.empty());
        EXPECT_EQ(v.flash.erases + v.flash.writes, 0u);
        EXPECT_TRUE(v.flash.bytes == before);
    }
}

// The table write of a repair goes through the same path as every other change: the hook is
// asked first, only changed sectors are written with a shadow, and a failure is reported.
TEST_F(Check, RepairIsOneTableWriteThroughTheUsualPath)
{
    // For its lifetime, installs map and list shadows of full table size plus a write hook, and
    // removes both on destruction so other tests run without them. The hook counts its calls and
    // answers with allow.
    struct Hook {
        int asked = 0;
        bool allow = true;
        std::vector<uint16_t> mapShadow = std::vector<uint16_t>(flash_map_size / 2);
        std::vector<uint8_t> listShadow = std::vector<uint8_t>(flash_list_size);
        Hook()
        {
            romfs_set_table_shadow(mapShadow.data(), flash_map_size, listShadow.data(), flash_list_size);
            romfs_set_table_write_hook(
                [](void *c) {
                    auto *h = static_cast<Hook *>(c);
                    ++h->asked;
                    return h->allow;
                },
                this);
        }
        ~Hook()
        {
            romfs_set_table_shadow(nullptr, 0, nullptr, 0);
            romfs_set_table_write_hook(nullptr, nullptr);
        }
    } hook;

    // A leak changes only one map entry, so with the shadow in place only that map sector should
    // be written.
    setLink(F + 30, F + 30); // leaked: only the map changes
    const auto leaked = v.flash.bytes;
    ASSERT_TRUE(v.mount());
    v.flash.resetCounters();
    EXPECT_EQ(romfs_repair(nullptr, nullptr), ROMFS_NOERR);
    EXPECT_EQ(hook.asked, 1);
    EXPECT_EQ(v.flash.writes, 1u);
    // Two logged operations, the second at the map's first sector, so no list sector was
    // rewritten.
    ASSERT_EQ(v.flash.log.size(), 2u);
    EXPECT_EQ(v.flash.log[1].offset, flash_start + flash_list_size);

    // Refused by the hook: nothing erased, and the failure is the repair's result.
    v.flash.bytes = leaked;
    ASSERT_TRUE(v.mount());
    hook.allow = false;
    v.flash.resetCounters();
    // A refusing hook stops the repair before any erase, and the repair returns the failure.
    EXPECT_EQ(romfs_repair(nullptr, nullptr), ROMFS_ERR_OPERATION);
    EXPECT_EQ(v.flash.erases + v.flash.writes, 0u);
    hook.allow = true;

    // A failed erase: the failure is the repair's result and the flash keeps the leak.
    v.flash.bytes = leaked;
    ASSERT_TRUE(v.mount());
    // The erase fails before any write, so the flash keeps the leak and the repair returns the
    // error.
    v.flash.failNth(NorFlash::Op::Erase, 1);
    EXPECT_EQ(romfs_repair(nullptr, nullptr), ROMFS_ERR_OPERATION);
    v.flash.clearFailures();
    EXPECT_TRUE(v.flash.bytes == leaked);
}

// Everything the engine itself does leaves a volume that checks clean, and the deleted space
// the check reports is what romfs_free counts beyond the free map entries.
TEST(CheckAfterOperations, EngineOperationsLeaveNoDamage)
{
    TestVolume v(kMiB);
    v.formatFresh();
    // After each engine step there must be no damage findings and no notes other than
    // DELETED_SPACE. romfs_free must equal the free map sectors plus the deleted bytes those notes
    // report.
    auto expectClean = [&](const char *step) {
        Findings found;
        EXPECT_EQ(romfs_check(&Findings::take, &found), 0u) << step << ::testing::PrintToString(found.texts());
        uint32_t deletedBytes = 0;
        for (const romfs_finding &f : found.all) {
            EXPECT_EQ(f.kind, ROMFS_FINDING_DELETED_SPACE) << step;
            deletedBytes += f.kind == ROMFS_FINDING_DELETED_SPACE ? f.count : 0;
        }
        uint32_t freeMap = 0;
        for (uint32_t s = romfs_first_data_sector(); s < romfs_sector_limit(); ++s)
            freeMap += flash_map_int[s] == 0xFFFF;
        EXPECT_EQ(romfs_free(), freeMap * kSector + deletedBytes) << step;
    };
    const std::function<uint32_t()> steps[] = {
        [&] { return writeFile(v, "/a", pattern(10000, 1)); },
        [&] { return writeFile(v, "/d/e/f", pattern(kSector, 2)); },
        [&] { return writeFile(v, "/d/empty", {}); },
        [&] {
            romfs_file f{};
            // Opens /a for appending with attribute 31 and the volume's io buffer. A short write
            // leaves its error in f.status; otherwise the close result is the step's result.
            uint32_t rc = romfs_open_append_path("/a", &f, 31, v.io.data(), false);
            const auto more = pattern(7000, 3);
            if (rc == ROMFS_NOERR && romfs_write_file(more.data(), uint32_t(more.size()), &f) != more.size())
                rc = f.status;
            return rc != ROMFS_NOERR ? rc : romfs_close_file(&f);
        },
        [&] { return romfs_rename_path("/a", "/d/e/a", false); },
        [&] { return romfs_rename_path("/d/e", "/e", false); },
        [&] { return romfs_rename("firmware", "fw"); },
        [&] { return romfs_delete_path("/d/empty"); },
        [&] { return romfs_delete_path("/e/f"); },
        [&] { return romfs_rmdir_path("/d"); },
        [&] { // fill the volume: the collector runs, the last file fails and commits nothing
            // Writes 20-sector files until one fails. Running out of space is this step's expected
            // end and counts as success; any other error fails the step.
            for (int i = 0;; ++i) {
                const std::string name = "/fill" + std::to_string(i);
                const uint32_t rc = writeFile(v, name.c_str(), pattern(20 * kSector, uint32_t(i)));
                if (rc != ROMFS_NOERR)
                    return rc == ROMFS_ERR_NO_SPACE ? uint32_t(ROMFS_NOERR) : rc;
            }
        },
        [&] { return v.mount() ? uint32_t(ROMFS_NOERR) : uint32_t(ROMFS_ERR_OPERATION); },
        [&] { return romfs_delete_path("/fill0"); },
        [&] { return romfs_format() == 1 ? uint32_t(ROMFS_NOERR) : uint32_t(ROMFS_ERR_OPERATION); },
    };
    int n = 0;
    for (const auto &step : steps) {
        const std::string name = "step " + std::to_string(++n);
        // The volume is checked after every step, so a failure names the step that left damage.
        ASSERT_EQ(step(), ROMFS_NOERR) << name;
        expectClean(name.c_str());
    }
}

TEST_F(Check, EntryPaths)
{
    struct Case {
        const char *name;
        std::function<void()> damage;
        uint32_t slot;
        const char *path;
        uint32_t status;
    };
    // A deleted entry shows ? for its first name byte, and a parent chain that cannot reach the
    // root is prefixed with ?. An empty name prints as ?. A free slot, or slot 64 past the table,
    // gives ROMFS_ERR_NO_ENTRY with an empty string.
    const Case cases[] = {
        {"a file in the root", [] {}, 3, "/a.bin", ROMFS_NOERR},
        {"a directory", [] {}, 6, "/d/e", ROMFS_NOERR},
        {"a file two levels down", [] {}, 7, "/d/e/c.bin", ROMFS_NOERR},
        {"a reserved entry", [] {}, 1, "/flashlist", ROMFS_NOERR},
        {"a deleted file", [&] { markDeleted(5); }, 5, "/d/?.bin", ROMFS_NOERR},
        {"a parent that is not defined", [&] { setDirIds(5, 0, 9); }, 5, "?/b.bin", ROMFS_NOERR},
        {"parents that hold each other", [&] { setDirIds(4, 1, 2); }, 7, "?/d/e/c.bin", ROMFS_NOERR},
        {"a directory that is its own parent", [&] { setDirIds(6, 2, 2); }, 6, "?/e", ROMFS_NOERR},
        {"an empty name", [&] { setName(3, ""); }, 3, "/?", ROMFS_NOERR},
        {"a free slot", [] {}, 20, "", ROMFS_ERR_NO_ENTRY},
        {"a slot past the table", [] {}, 64, "", ROMFS_ERR_NO_ENTRY},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        v.flash.bytes = healthy;
        c.damage();
        ASSERT_TRUE(v.mount());
        char buffer[128];
        // Filling with x shows that every outcome, errors included, leaves a terminated string.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(romfs_entry_path(c.slot, buffer, sizeof buffer), c.status);
        EXPECT_STREQ(buffer, c.path);
    }

    // The path of a healthy entry finds that entry.
    v.flash.bytes = healthy;
    ASSERT_TRUE(v.mount());
    char path[128];
    ASSERT_EQ(romfs_entry_path(7, path, sizeof path), ROMFS_NOERR);
    romfs_list_entry e{};
    // The built path resolves back to the same 64-byte entry.
    ASSERT_EQ(romfs_get_entry_path(path, &e), ROMFS_NOERR);
    EXPECT_EQ(std::memcmp(&e, entry(7), 64), 0);

    // Cut to the buffer, always terminated.
    char small[5];
    // Five bytes hold "/d/e" and its terminator, so the longer path is cut there and the call
    // reports the shortfall. A zero size or a null buffer gives the same error.
    EXPECT_EQ(romfs_entry_path(7, small, sizeof small), ROMFS_ERR_BUFFER_TOO_SMALL);
    EXPECT_STREQ(small, "/d/e");
    EXPECT_EQ(romfs_entry_path(7, small, 0), ROMFS_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(romfs_entry_path(7, nullptr, 10), ROMFS_ERR_BUFFER_TOO_SMALL);
}

} // namespace
