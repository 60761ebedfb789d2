// Directories, listings, entry queries, renames and paths.
#include "romfs_internal.h"
#include "volume_fixture.h"

namespace {

// Fixture for the directory tests: each test gets a freshly formatted TestVolume, plus helpers for
// counting whole table writes, collecting a directory listing and building the root handle.
class Dirs : public ::testing::Test
{
protected:
    // A fresh format makes slots and ids predictable. The reserved entries firmware, flashlist and
    // flashmap take slots 0 to 2, so the first new entry lands in slot 3 and the first new
    // directory gets id 1.
    void SetUp() override { v.formatFresh(); }

    // Each table write costs one flash write per table sector, so the raw counter is divided by
    // that count. With three table sectors, 6 writes means 2 table writes. The figure is only
    // meaningful when no data sectors were written since the counters were last reset.
    uint32_t tableWrites() const { return v.flash.writes / v.tableSectors(); }

    // Calls romfs_list_dir with restart=true once and false afterwards, so the cursor moves
    // forward through the table. The loop stops at the first status other than NOERR. That status
    // must be ROMFS_ERR_NO_FREE_ENTRIES, the end-of-listing status; any other error fails the
    // test.
    std::vector<std::string> listDir(const romfs_dir &dir, bool include_dirs)
    {
        std::vector<std::string> names;
        romfs_file cursor{};
        for (bool restart = true; romfs_list_dir(&cursor, restart, &dir, include_dirs) == ROMFS_NOERR; restart = false)
            names.push_back(entryName(cursor.entry));
        EXPECT_EQ(cursor.status, ROMFS_ERR_NO_FREE_ENTRIES);
        return names;
    }

    // The root handle always has id 0 and index 0xFFFF, because the root owns no slot in the list
    // table (DirectoryHandles checks both values).
    romfs_dir root()
    {
        romfs_dir r{};
        romfs_dir_root(&r);
        return r;
    }

    TestVolume v;
};

// Each path is resolved twice: once on the empty volume and once after "a/b" exists. Leading and
// repeated leading slashes make no difference. Malformed components such as "a//b", a trailing
// slash, "." and ".." get their own errors only once the lookup reaches them. While "a" is
// missing, the lookup stops there with NO_ENTRY.
TEST_F(Dirs, PathSyntax)
{
    struct Case {
        const char *path;
        uint32_t with_a;
        uint32_t without_a;
    };
    const Case cases[] = {
        {"/a/b", ROMFS_NOERR, ROMFS_ERR_NO_ENTRY},
        {"a/b", ROMFS_NOERR, ROMFS_ERR_NO_ENTRY},
        {"//a/b", ROMFS_NOERR, ROMFS_ERR_NO_ENTRY},
        {"a//b", ROMFS_ERR_OPERATION, ROMFS_ERR_NO_ENTRY},
        {"a/", ROMFS_ERR_TOO_LONG, ROMFS_ERR_NO_ENTRY},
        {"a/./b", ROMFS_ERR_INVALID_DIR, ROMFS_ERR_NO_ENTRY},
        {"a/..", ROMFS_ERR_INVALID_DIR, ROMFS_ERR_NO_ENTRY},
        {"", ROMFS_ERR_NO_ENTRY, ROMFS_ERR_NO_ENTRY},
        {"///", ROMFS_ERR_NO_ENTRY, ROMFS_ERR_NO_ENTRY},
        {"./a", ROMFS_ERR_INVALID_DIR, ROMFS_ERR_INVALID_DIR},
    };
    // On the empty volume every case reports NO_ENTRY, except "./a". Its "." component comes
    // first, so the lookup fails on it with INVALID_DIR before a missing name is ever met.
    for (const auto &c : cases) {
        romfs_list_entry e{};
        EXPECT_EQ(romfs_get_entry_path(c.path, &e), c.without_a) << c.path;
    }
    // writeFile makes the missing directory "a" as well as the file. That is why "a/." and "a/.."
    // only now reach their own errors.
    ASSERT_EQ(writeFile(v, "a/b", pattern(3)), ROMFS_NOERR);
    for (const auto &c : cases) {
        romfs_list_entry e{};
        EXPECT_EQ(romfs_get_entry_path(c.path, &e), c.with_a) << c.path;
        // The entry is checked only on success: it must describe the file "b", holding 3 bytes.
        if (c.with_a == ROMFS_NOERR) {
            EXPECT_EQ(entryName(e), "b");
            EXPECT_EQ(e.size, 3u);
        }
    }
    // Opening "/" as a directory fails with NO_ENTRY. Looking up "/" as an entry succeeds, as
    // EntryQueries shows.
    romfs_dir d{};
    EXPECT_EQ(romfs_dir_open_path("/", &d), ROMFS_ERR_NO_ENTRY);
}

// A name component may have at most 53 characters. Whether the 54-character component comes first
// or last in the path, it is refused with TOO_LONG.
TEST_F(Dirs, ComponentLengthLimit)
{
    const std::string ok(53, 'x'), too_long(54, 'x');
    romfs_dir d{};
    EXPECT_EQ(romfs_mkdir_path((ok + "/" + ok).c_str(), true, &d), ROMFS_NOERR);
    // The two new levels take ids 1 and 2, so the returned handle is the deeper one, id 2.
    EXPECT_EQ(d.id, 2);
    EXPECT_EQ(romfs_mkdir_path((too_long + "/y").c_str(), true, nullptr), ROMFS_ERR_TOO_LONG);
    EXPECT_EQ(romfs_mkdir_path((ok + "/" + too_long).c_str(), true, nullptr), ROMFS_ERR_TOO_LONG);
    romfs_dir r = root();
    EXPECT_EQ(romfs_dir_create(&r, too_long.c_str(), nullptr), ROMFS_ERR_TOO_LONG);
    // An empty name is refused with the same TOO_LONG code as an over-long one.
    EXPECT_EQ(romfs_dir_create(&r, "", nullptr), ROMFS_ERR_TOO_LONG);
}

// Ids 1 to 15 are given out in order. Together with the root's id 0 this sets all 16 bits of
// romfs_dir_used_mask, which is 0xFFFF.
TEST_F(Dirs, FifteenDirectoriesAtMostAndFreedIdsAreReused)
{
    romfs_dir r = root();
    for (int i = 1; i <= 15; ++i) {
        romfs_dir d{};
        ASSERT_EQ(romfs_dir_create(&r, ("d" + std::to_string(i)).c_str(), &d), ROMFS_NOERR);
        EXPECT_EQ(d.id, i);
    }
    EXPECT_EQ(romfs_dir_used_mask, 0xFFFF);
    // The write counter is saved so the next checks can show that refusing a sixteenth directory
    // touches no flash.
    const uint32_t writes = v.flash.writes;
    EXPECT_EQ(romfs_dir_create(&r, "d16", nullptr), ROMFS_ERR_DIR_LIMIT);
    // Neither level of "x/y" can get an id. The limit is reported before any table write happens.
    EXPECT_EQ(romfs_mkdir_path("x/y", true, nullptr), ROMFS_ERR_DIR_LIMIT);
    EXPECT_EQ(v.flash.writes, writes);

    // Removing d4 frees id 4, the only free id. The next create reuses it instead of failing.
    ASSERT_EQ(romfs_rmdir_path("d4"), ROMFS_NOERR);
    romfs_dir d{};
    ASSERT_EQ(romfs_dir_create(&r, "again", &d), ROMFS_NOERR);
    EXPECT_EQ(d.id, 4);
}

TEST_F(Dirs, MkdirPathCreatesEachLevelWithItsOwnTableWrite)
{
    romfs_dir d{};
    ASSERT_EQ(romfs_mkdir_path("a/b/c", true, &d), ROMFS_NOERR);
    EXPECT_EQ(d.id, 3);
    // Slots 0 to 2 are reserved, so a, b and c take slots 3, 4 and 5.
    EXPECT_EQ(d.index, 5u);
    // Each created level costs one whole table write, three in total. A zero remainder shows
    // nothing else was written, such as a data sector or a partial table.
    EXPECT_EQ(tableWrites(), 3u);
    EXPECT_EQ(v.flash.writes % v.tableSectors(), 0u);

    // On the second call every level already exists. The call only resolves the path, so it
    // neither erases nor writes flash.
    v.flash.resetCounters();
    romfs_dir again{};
    EXPECT_EQ(romfs_mkdir_path("a/b/c", true, &again), ROMFS_NOERR);
    EXPECT_EQ(again.id, 3);
    EXPECT_EQ(again.index, 5u);
    EXPECT_EQ(v.flash.erases + v.flash.writes, 0u);

    // The tables on flash hold the three entries with their ids and parents.
    ASSERT_TRUE(v.mount());
    // dir_ids holds the entry's own id in the high nibble and its parent's id in the low one. a is
    // 1 under 0 (0x10), b is 2 under 1 (0x21), c is 3 under 2 (0x32).
    const uint8_t expected_ids[] = {0x10, 0x21, 0x32};
    for (int i = 0; i < 3; ++i) {
        romfs_list_entry e{};
        // Slots are 64 bytes each. Slots 3 to 5 are copied out of the list table that the mount
        // reloaded from flash.
        std::memcpy(&e, v.list.data() + (3 + i) * 64, 64);
        EXPECT_EQ(e.attr, 0x18);
        EXPECT_EQ(e.dir_ids, expected_ids[i]);
        // Directory entries keep start and size at 0. An empty file has start 0xFFFF instead (see
        // EmptyFileHasNoSectors).
        EXPECT_EQ(e.start, 0u);
        EXPECT_EQ(e.size, 0u);
        // Each name has one character, so its second byte is the terminator.
        EXPECT_EQ(e.name[1], 0);
    }
    // The mount rebuilds the used mask from the tables: bit 0 for the root plus bits 1 to 3 for a,
    // b and c.
    EXPECT_EQ(romfs_dir_used_mask, 0x000F);
}

TEST_F(Dirs, MkdirPathErrors)
{
    ASSERT_EQ(writeFile(v, "f", pattern(1)), ROMFS_NOERR);
    // A file blocks a directory of the same name, both as the final component and as an
    // intermediate one.
    EXPECT_EQ(romfs_mkdir_path("f", true, nullptr), ROMFS_ERR_FILE_EXISTS);
    EXPECT_EQ(romfs_mkdir_path("f/g", true, nullptr), ROMFS_ERR_FILE_EXISTS);
    // With the create-missing flag false, a missing intermediate directory is reported as NO_ENTRY
    // instead of being made.
    EXPECT_EQ(romfs_mkdir_path("a/b", false, nullptr), ROMFS_ERR_NO_ENTRY);
    EXPECT_EQ(romfs_mkdir_path(nullptr, true, nullptr), ROMFS_ERR_INVALID_DIR);
    romfs_dir d{};
    // A file cannot be opened as a directory, and a path cannot run through a file. Both cases
    // give INVALID_DIR.
    EXPECT_EQ(romfs_dir_open_path("f", &d), ROMFS_ERR_INVALID_DIR);
    EXPECT_EQ(romfs_dir_open_path("f/x", &d), ROMFS_ERR_INVALID_DIR);
}

TEST_F(Dirs, RmdirPath)
{
    ASSERT_EQ(writeFile(v, "a/f", pattern(1)), ROMFS_NOERR);
    // A directory that holds a file cannot be removed. A file path and the root are not removable
    // directories either.
    EXPECT_EQ(romfs_rmdir_path("a"), ROMFS_ERR_DIR_NOT_EMPTY);
    EXPECT_EQ(romfs_rmdir_path("a/f"), ROMFS_ERR_INVALID_DIR);
    EXPECT_EQ(romfs_rmdir_path("/"), ROMFS_ERR_NO_ENTRY);
    EXPECT_EQ(romfs_rmdir_path("b"), ROMFS_ERR_NO_ENTRY);
    ASSERT_EQ(romfs_delete_path("a/f"), ROMFS_NOERR);
    v.flash.resetCounters();
    // Once the directory is empty, removing it costs exactly one table write.
    ASSERT_EQ(romfs_rmdir_path("a"), ROMFS_NOERR);
    EXPECT_EQ(tableWrites(), 1u);
    // Only the root's bit remains set. The registry slot for id 1 is cleared to 0xFFFF, and the
    // directory's slot on flash has its first byte set to 0xFE, the deleted mark.
    EXPECT_EQ(romfs_dir_used_mask, 1u);
    EXPECT_EQ(romfs_dir_entry_index[1], 0xFFFF);
    EXPECT_EQ(v.listOnFlash()[3 * 64], 0xFE);
}

TEST_F(Dirs, DirRemoveChecksItsHandle)
{
    // Handles are built as {id, index}. Id 16 is out of range and id 9 is not in use; both are
    // refused just like the root and null.
    romfs_dir r = root(), bogus{16, 0xFFFF}, unused{9, 0xFFFF};
    EXPECT_EQ(romfs_dir_remove(&r), ROMFS_ERR_INVALID_DIR);
    EXPECT_EQ(romfs_dir_remove(&bogus), ROMFS_ERR_INVALID_DIR);
    EXPECT_EQ(romfs_dir_remove(&unused), ROMFS_ERR_INVALID_DIR);
    EXPECT_EQ(romfs_dir_remove(nullptr), ROMFS_ERR_INVALID_DIR);

    // A handle whose slot now holds a file must not delete that file.
    romfs_dir d{};
    ASSERT_EQ(romfs_mkdir_path("d", false, &d), ROMFS_NOERR);
    ASSERT_EQ(writeFile(v, "f", pattern(5)), ROMFS_NOERR);
    // The handle names slot 4, which holds file f, but carries d's id. Removal works from the
    // registry entry for that id. So slot 3, where d was made, is the one marked deleted, and f's
    // data stays readable.
    romfs_dir stale{d.id, 4};
    ASSERT_EQ(romfs_dir_remove(&stale), ROMFS_NOERR);
    EXPECT_EQ(readFile(v, "f"), pattern(5));
    EXPECT_EQ(flash_list_int[3 * 64], 0xFE);

    // With the registry slot gone too there is nothing left to remove.
    ASSERT_EQ(romfs_mkdir_path("e", false, &d), ROMFS_NOERR);
    // Once the registry entry for the id is cleared, no slot can be found for the handle, and
    // removal reports NO_ENTRY.
    romfs_dir lost{d.id, 0xFFFF};
    romfs_dir_entry_index[d.id] = 0xFFFF; // as a damaged registry would have it
    EXPECT_EQ(romfs_dir_remove(&lost), ROMFS_ERR_NO_ENTRY);
}

TEST_F(Dirs, MovesAndRenames)
{
    ASSERT_EQ(romfs_mkdir_path("a/b", true, nullptr), ROMFS_NOERR);
    ASSERT_EQ(writeFile(v, "x", pattern(10)), ROMFS_NOERR);
    ASSERT_EQ(writeFile(v, "a/y", pattern(11)), ROMFS_NOERR);

    // A directory cannot be moved into itself or into anything below it.
    EXPECT_EQ(romfs_rename_path("a", "a/b/a", false), ROMFS_ERR_INVALID_DIR);
    EXPECT_EQ(romfs_rename_path("a", "a/a", false), ROMFS_ERR_INVALID_DIR);
    // The destination may not already exist, whether it is a file or a directory.
    EXPECT_EQ(romfs_rename_path("x", "a/y", false), ROMFS_ERR_FILE_EXISTS);
    EXPECT_EQ(romfs_rename_path("x", "a/b", false), ROMFS_ERR_FILE_EXISTS);
    EXPECT_EQ(romfs_rename_path("missing", "z", false), ROMFS_ERR_NO_ENTRY);
    // romfs_rename works on names in the root. ".." is refused as a name with TOO_LONG, and a null
    // name with INVALID_DIR.
    EXPECT_EQ(romfs_rename("x", ".."), ROMFS_ERR_TOO_LONG);
    EXPECT_EQ(romfs_rename(nullptr, "z"), ROMFS_ERR_INVALID_DIR);

    v.flash.resetCounters();
    // Renaming an entry to its own name succeeds without any erase or write.
    EXPECT_EQ(romfs_rename("x", "x"), ROMFS_NOERR);
    EXPECT_EQ(v.flash.erases + v.flash.writes, 0u);

    // A file moves with its data; a directory moves with everything below it.
    ASSERT_EQ(romfs_rename_path("x", "a/b/moved", false), ROMFS_NOERR);
    // A move only rewrites the entry's slot. Data sectors stay where they are, so the cost is one
    // table write.
    EXPECT_EQ(tableWrites(), 1u);
    // After the move, "moved" is found under c and the old paths are gone. The remount shows this
    // state was committed to flash.
    ASSERT_EQ(romfs_rename_path("a/b", "c", false), ROMFS_NOERR);
    ASSERT_TRUE(v.mount());
    EXPECT_EQ(readFile(v, "c/moved"), pattern(10));
    romfs_list_entry e{};
    EXPECT_EQ(romfs_get_entry_path("x", &e), ROMFS_ERR_NO_ENTRY);
    EXPECT_EQ(romfs_get_entry_path("a/b", &e), ROMFS_ERR_NO_ENTRY);

    // Missing directories of the new path are made, and stay when the rename then fails.
    ASSERT_EQ(romfs_rename_path("c/moved", "p/q/r", true), ROMFS_NOERR);
    EXPECT_EQ(readFile(v, "p/q/r"), pattern(10));
    // With the create-missing flag false and "s" missing, the rename fails without making
    // anything. Run again with the flag true, it makes s and t before the final ".." component is
    // rejected.
    EXPECT_EQ(romfs_rename_path("a/y", "s/t/r", false), ROMFS_ERR_NO_ENTRY);
    EXPECT_EQ(romfs_rename_path("a/y", "s/t/..", true), ROMFS_ERR_INVALID_DIR);
    romfs_dir d{};
    // The directories made before the failure remain.
    EXPECT_EQ(romfs_dir_open_path("s/t", &d), ROMFS_NOERR);
}

TEST_F(Dirs, ReservedEntriesCanBeRenamedAndMoved)
{
    ASSERT_EQ(romfs_mkdir_path("sys", false, nullptr), ROMFS_NOERR);
    // The reserved flashmap entry can be moved into a directory and keeps its attribute. It then
    // counts as content, so "sys" is not empty. The volume still reports itself formatted.
    ASSERT_EQ(romfs_rename_path("flashmap", "sys/map", false), ROMFS_NOERR);
    romfs_list_entry e{};
    ASSERT_EQ(romfs_get_entry_path("sys/map", &e), ROMFS_NOERR);
    EXPECT_EQ(e.attr, 0x13);
    EXPECT_EQ(romfs_rmdir_path("sys"), ROMFS_ERR_DIR_NOT_EMPTY);
    EXPECT_TRUE(romfs_is_formatted());
}

TEST_F(Dirs, ListingsFollowSlotOrder)
{
    romfs_dir r = root();
    // Listings follow slot order, not name order. The reserved entries in slots 0 to 2 always come
    // first.
    EXPECT_EQ(listDir(r, true), (std::vector<std::string>{"firmware", "flashlist", "flashmap"}));

    ASSERT_EQ(romfs_mkdir_path("d", false, nullptr), ROMFS_NOERR);
    ASSERT_EQ(writeFile(v, "d/in", pattern(1)), ROMFS_NOERR);
    ASSERT_EQ(writeFile(v, "top", pattern(1)), ROMFS_NOERR);
    // d, d/in and top take slots 3, 4 and 5. Listing the root skips "in" because it belongs to d.
    EXPECT_EQ(listDir(r, true), (std::vector<std::string>{"firmware", "flashlist", "flashmap", "d", "top"}));
    // With include_dirs false, directory entries such as d are left out.
    EXPECT_EQ(listDir(r, false), (std::vector<std::string>{"firmware", "flashlist", "flashmap", "top"}));
    romfs_dir d{};
    ASSERT_EQ(romfs_dir_open(&r, "d", &d), ROMFS_NOERR);
    EXPECT_EQ(listDir(d, true), (std::vector<std::string>{"in"}));

    // The cursor points past the entry it returned; a listing of everything crosses directories.
    romfs_file cursor{};
    // romfs_list walks every slot whatever its parent. After returning slot 0 the cursor index is
    // 1.
    ASSERT_EQ(romfs_list(&cursor, true), ROMFS_NOERR);
    EXPECT_EQ(cursor.index, 1u);
    std::vector<std::string> all{entryName(cursor.entry)};
    while (romfs_list(&cursor, false) == ROMFS_NOERR) {
        all.push_back(entryName(cursor.entry));
        // The cursor carries the returned entry's own id and parent id. d is id 1 in the root, id
        // 0, and "in" has parent 1.
        if (all.back() == "d") {
            EXPECT_EQ(cursor.own_id, 1);
            EXPECT_EQ(cursor.parent_id, 0);
        }
        if (all.back() == "in") {
            EXPECT_EQ(cursor.parent_id, 1);
        }
    }
    EXPECT_EQ(all, (std::vector<std::string>{"firmware", "flashlist", "flashmap", "d", "in", "top"}));
    EXPECT_EQ(cursor.status, ROMFS_ERR_NO_FREE_ENTRIES);

    // Id 5 is not in use. The listing is refused with INVALID_DIR and leaves the cursor's status
    // unchanged, which is why 77 is set as a marker.
    romfs_dir bogus{5, 0xFFFF};
    cursor.status = 77;
    EXPECT_EQ(romfs_list_dir(&cursor, true, &bogus, true), ROMFS_ERR_INVALID_DIR);
    EXPECT_EQ(cursor.status, 77u);
    // A cursor index past the end of the table ends the listing at once.
    cursor.index = 1000;
    EXPECT_EQ(romfs_list_dir(&cursor, false, &r, true), ROMFS_ERR_NO_FREE_ENTRIES);
}

TEST_F(Dirs, EntryQueries)
{
    romfs_list_entry e;
    // Filling the entry with 0xAA first proves that the lookup of "/" writes every byte. The
    // result must equal the made-up root entry: all zero except the name "/" and attribute 0x18.
    std::memset(&e, 0xAA, sizeof e);
    ASSERT_EQ(romfs_get_entry_path("/", &e), ROMFS_NOERR);
    romfs_list_entry root_image{};
    root_image.name[0] = '/';
    root_image.attr = 0x18;
    EXPECT_EQ(std::memcmp(&e, &root_image, sizeof e), 0);

    ASSERT_EQ(writeFile(v, "d/File", pattern(1)), ROMFS_NOERR);
    // romfs_get_entry searches only the root, so a name inside d is not found.
    EXPECT_EQ(romfs_get_entry("File", &e), ROMFS_ERR_NO_ENTRY) << "lives in d, not in the root";
    EXPECT_EQ(romfs_get_entry_path("d/file", &e), ROMFS_ERR_NO_ENTRY) << "names are case-sensitive";
    EXPECT_EQ(romfs_get_entry_path("d/File", &e), ROMFS_NOERR);
    // "." and the empty name are refused as names with TOO_LONG. A null output entry is refused
    // with INVALID_DIR.
    EXPECT_EQ(romfs_get_entry(".", &e), ROMFS_ERR_TOO_LONG);
    EXPECT_EQ(romfs_get_entry("", &e), ROMFS_ERR_TOO_LONG);
    EXPECT_EQ(romfs_get_entry("d", nullptr), ROMFS_ERR_INVALID_DIR);
    // Only d, id 1, exists here, so id 2 names no directory.
    romfs_dir bogus{2, 0xFFFF};
    EXPECT_EQ(romfs_get_entry_in_dir(&bogus, "File", &e), ROMFS_ERR_INVALID_DIR);
    ASSERT_EQ(romfs_get_entry("d", &e), ROMFS_NOERR);
    EXPECT_EQ(e.attr, 0x18);
    // d is recorded as own id 1 with parent 0.
    EXPECT_EQ(e.dir_ids, 0x10);
}

TEST_F(Dirs, DirectoryHandles)
{
    romfs_dir r = root(), d{}, again{};
    // The root handle is id 0 with no slot (index 0xFFFF).
    EXPECT_EQ(r.id, 0);
    EXPECT_EQ(r.index, 0xFFFFu);
    ASSERT_EQ(romfs_dir_create(&r, "d", &d), ROMFS_NOERR);
    // Creating an existing directory is not an error. It returns a handle equal to the one from
    // the first create.
    EXPECT_EQ(romfs_dir_create(&r, "d", &again), ROMFS_NOERR);
    EXPECT_EQ(again.id, d.id);
    EXPECT_EQ(again.index, d.index);
    ASSERT_EQ(writeFile(v, "f", pattern(1)), ROMFS_NOERR);
    // A file name blocks creating a directory (FILE_EXISTS) and opening one (INVALID_DIR). A null
    // output handle is also refused.
    EXPECT_EQ(romfs_dir_create(&r, "f", nullptr), ROMFS_ERR_FILE_EXISTS);
    EXPECT_EQ(romfs_dir_open(&r, "f", &again), ROMFS_ERR_INVALID_DIR);
    EXPECT_EQ(romfs_dir_open(&r, "nope", &again), ROMFS_ERR_NO_ENTRY);
    EXPECT_EQ(romfs_dir_open(&r, "d", nullptr), ROMFS_ERR_INVALID_DIR);

    romfs_file f{};
    // A file made in d records d.id as its parent, both in the handle and in the entry. A file's
    // own id is 0, so dir_ids equals d.id.
    ASSERT_EQ(romfs_create_file_in_dir(&d, "inner", &f, 0, 31, v.io.data()), ROMFS_NOERR);
    EXPECT_EQ(f.parent_id, d.id);
    EXPECT_EQ(f.entry.dir_ids, d.id);
    ASSERT_EQ(romfs_close_file(&f), ROMFS_NOERR);
    romfs_file r2{};
    EXPECT_EQ(romfs_open_file_in_dir(&d, "inner", &r2, v.io.data()), ROMFS_NOERR);
    // The file is found only through d. romfs_open_file searches the root, and romfs_open_path
    // refuses the directory d as a file.
    EXPECT_EQ(romfs_open_file("inner", &r2, v.io.data()), ROMFS_ERR_NO_ENTRY);
    EXPECT_EQ(romfs_open_path("d", &r2, v.io.data()), ROMFS_ERR_NO_ENTRY) << "a directory is not a file";
}

TEST_F(Dirs, ADirectoryIsFoundEvenBehindAFileOfTheSameName)
{
    ASSERT_EQ(romfs_mkdir_path("x", false, nullptr), ROMFS_NOERR); // slot 3
    ASSERT_EQ(writeFile(v, "x", pattern(1)), ROMFS_NOERR);        // slot 4
    ASSERT_EQ(writeFile(v, "x/in", pattern(2)), ROMFS_NOERR);
    // Swap the two slots on flash, as slot reuse after a collection can leave them.
    std::vector<uint8_t> list = v.listOnFlash();
    // The 64-byte slots 3 and 4 are swapped in a copy of the list table. The copy is written back
    // to flash at flash_start and the volume is remounted from it, so the file now comes first.
    std::swap_ranges(list.begin() + 3 * 64, list.begin() + 4 * 64, list.begin() + 4 * 64);
    std::copy(list.begin(), list.end(), v.flash.bytes.begin() + flash_start);
    ASSERT_TRUE(v.mount());
    // Each lookup picks the entry of the kind it wants. A path through "x" finds the directory,
    // and reading "x" finds the file.
    EXPECT_EQ(readFile(v, "x/in"), pattern(2));
    EXPECT_EQ(readFile(v, "x"), pattern(1));
    romfs_dir d{};
    EXPECT_EQ(romfs_dir_open_path("x", &d), ROMFS_NOERR);
    // The directory is found in its new slot, 4. A mkdir of the same name then succeeds, because
    // the directory already exists.
    EXPECT_EQ(d.index, 4u);
    EXPECT_EQ(romfs_mkdir_path("x", false, &d), ROMFS_NOERR);
}

TEST_F(Dirs, CollectingARemovedDirectoryKeepsItsIdsNewOwner)
{
    romfs_dir a{}, b{};
    ASSERT_EQ(romfs_mkdir_path("a", false, &a), ROMFS_NOERR);
    ASSERT_EQ(romfs_rmdir_path("a"), ROMFS_NOERR);
    ASSERT_EQ(romfs_mkdir_path("b", false, &b), ROMFS_NOERR);
    // a's slot is deleted but not yet collected, while its id has already been given to b.
    ASSERT_EQ(b.id, a.id);
    EXPECT_TRUE(romfs_garbage_collect());
    romfs_file f{};
    // After the collection b is still a working directory. The collector's removal of a's slot
    // does not take the shared id away from b.
    EXPECT_EQ(romfs_create_file_in_dir(&b, "in", &f, 0, 31, v.io.data()), ROMFS_NOERR);
    EXPECT_EQ(romfs_close_file(&f), ROMFS_NOERR);
    EXPECT_EQ(romfs_dir_used_mask, 1u | (1u << b.id));
}

TEST_F(Dirs, FailedTableWriteIsReported)
{
    // failNth makes the nth flash operation of the given kind fail. Each change below reports
    // ROMFS_ERR_OPERATION when its table write or a step before it fails.
    v.flash.failNth(NorFlash::Op::Write, 1);
    EXPECT_EQ(romfs_mkdir_path("a", false, nullptr), ROMFS_ERR_OPERATION);
    v.flash.failNth(NorFlash::Op::Erase, 2);
    // The second erase falls on the second table sector, so part of the table has been rewritten
    // when the rename fails.
    EXPECT_EQ(romfs_rename("firmware", "fw"), ROMFS_ERR_OPERATION);
    // The mount reloads the tables from flash before the next case.
    ASSERT_TRUE(v.mount());
    ASSERT_EQ(writeFile(v, "f", pattern(1)), ROMFS_NOERR);
    v.flash.failNth(NorFlash::Op::Write, 2);
    EXPECT_EQ(romfs_delete("f"), ROMFS_ERR_OPERATION);
    v.flash.failNth(NorFlash::Op::Erase, 1);
    EXPECT_EQ(romfs_mkdir_path("p/q", true, nullptr), ROMFS_ERR_OPERATION);
    v.flash.clearFailures();
    // clearFailures leaves no fault pending for later tests.
    EXPECT_TRUE(v.flash.faults.empty());
}

} // namespace

namespace {

// Every changing operation ends with one table write; a failure at any sector of it is
// reported, and the flash then holds the new tables up to that sector and the old ones after.
TEST(TableWriteFailure, EachStepIsReportedAndLeavesAKnownMix)
{
    // Each operation is a capture-free lambda, which converts to the plain function pointer stored
    // here.
    struct Operation {
        const char *what;
        uint32_t (*run)(TestVolume &);
    };
    const Operation operations[] = {
        {"mkdir", [](TestVolume &) { return romfs_mkdir_path("new", false, nullptr); }},
        {"rmdir", [](TestVolume &) { return romfs_rmdir_path("d"); }},
        {"delete", [](TestVolume &) { return romfs_delete("f"); }},
        {"rename", [](TestVolume &) { return romfs_rename_path("f", "d/g", false); }},
        {"close", [](TestVolume &v) { return writeFile(v, "h", pattern(100)); }},
        {"format", [](TestVolume &) { return romfs_format() == 1 ? uint32_t(ROMFS_NOERR) : uint32_t(ROMFS_ERR_OPERATION); }},
    };
    // 16 MiB gives a table spanning three sectors, which the test asserts below.
    TestVolume v(16 * kMiB); // three table sectors
    v.formatFresh();
    ASSERT_EQ(romfs_mkdir_path("d", false, nullptr), ROMFS_NOERR);
    ASSERT_EQ(writeFile(v, "f", pattern(10)), ROMFS_NOERR);
    // Each case restores this image, which already holds d and f, and remounts it.
    const auto image = v.flash.bytes;
    const uint32_t sectors = v.tableSectors();
    ASSERT_EQ(sectors, 3u);

    for (const auto &operation : operations) {
        for (const NorFlash::Op op : {NorFlash::Op::Erase, NorFlash::Op::Write}) {
            // k picks the table sector, from 1 to 3, whose erase or write is made to fail.
            for (uint32_t k = 1; k <= sectors; ++k) {
                SCOPED_TRACE(std::string(operation.what) + (op == NorFlash::Op::Erase ? " erase " : " write ") +
                             std::to_string(k));
                v.flash.bytes = image;
                ASSERT_TRUE(v.mount());
                // The close case first erases and writes one data sector for its 100 bytes. The
                // failure is shifted by one so it still lands on table sector k.
                const uint32_t data_ops = std::string(operation.what) == "close" ? 1 : 0;
                v.flash.failNth(op, k + data_ops);
                EXPECT_EQ(operation.run(v), ROMFS_ERR_OPERATION);
                v.flash.clearFailures();

                // In memory the tables are the new ones; compare sector by sector.
                std::vector<uint8_t> fresh(v.list.begin(), v.list.end());
                const uint8_t *map_bytes = reinterpret_cast<const uint8_t *>(v.map.data());
                fresh.insert(fresh.end(), map_bytes, map_bytes + flash_map_size);
                for (uint32_t s = 0; s < sectors; ++s) {
                    const auto on_flash = v.flash.sector(flash_start / kSector + s);
                    const auto from = image.begin() + flash_start + s * kSector;
                    const std::vector<uint8_t> old(from, from + kSector);
                    const std::vector<uint8_t> now(fresh.begin() + s * kSector, fresh.begin() + (s + 1) * kSector);
                    // Sectors before k hold the new tables. If sector k's write failed, it was
                    // already erased and reads as all 0xFF. If its erase failed, it and every
                    // later sector still hold the old contents, so each sector is erased and
                    // written before the next is touched.
                    if (s + 1 < k)
                        EXPECT_EQ(on_flash, now) << "sector " << s;
                    else if (s + 1 == k && op == NorFlash::Op::Write)
                        EXPECT_EQ(on_flash, std::vector<uint8_t>(kSector, 0xFF)) << "sector " << s;
                    else
                        EXPECT_EQ(on_flash, old) << "sector " << s;
                }
                EXPECT_TRUE(v.flash.faults.empty());
            }
        }
    }
}

} // namespace

namespace {

// What the volume can still take follows every kind of change, and counts what a delete holds
// as free (the next change collects it).
TEST_F(Dirs, UsageFollowsChanges)
{
    // Fetches the usage figures and requires that romfs_get_usage succeeds.
    const auto usage = [] {
        romfs_usage u{};
        EXPECT_TRUE(romfs_get_usage(&u));
        return u;
    };
    const romfs_usage fresh = usage();
    EXPECT_EQ(fresh.entries_total, romfs_slot_count());
    // The three reserved entries use three slots. All 15 directory ids other than the root's are
    // free.
    EXPECT_EQ(fresh.entries_free, fresh.entries_total - 3);
    EXPECT_EQ(fresh.folders_total, 15u);
    EXPECT_EQ(fresh.folders_free, 15u);
    EXPECT_EQ(fresh.free_bytes, romfs_free());
    // Data bytes span the sectors from the first data sector up to the sector limit. On a fresh
    // volume all of them are free.
    EXPECT_EQ(fresh.data_bytes, (romfs_sector_limit() - romfs_first_data_sector()) * kSector);
    EXPECT_EQ(fresh.free_bytes, fresh.data_bytes);

    struct Step {
        const char *what;
        uint32_t (*change)();
        // Each count is the number free after the step minus the number free on the fresh volume;
        // negative means used.
        int entries, folders, sectors;  // free after the step, relative to a fresh volume
    };
    const Step steps[] = {
        {"mkdir a/b", [] { return romfs_mkdir_path("a/b", true, nullptr); }, -2, -2, 0},
        {"file in a", [] {
             romfs_file f{};
             uint8_t io[kSector];
             // kSector + 1 bytes need two sectors. The file also takes a third slot.
             std::vector<uint8_t> data(kSector + 1, 7);
             romfs_create_path("a/f", &f, 0, 31, io, false);
             romfs_write_file(data.data(), uint32_t(data.size()), &f);
             return romfs_close_file(&f);
         }, -3, -2, -2},
        {"delete the file", [] { return romfs_delete_path("a/f"); }, -2, -2, 0},
        {"rmdir b", [] { return romfs_rmdir_path("a/b"); }, -1, -1, 0},
    };
    for (const Step &step : steps) {
        ASSERT_EQ(step.change(), ROMFS_NOERR) << step.what;
        const romfs_usage now = usage();
        EXPECT_EQ(int(now.entries_free) - int(fresh.entries_free), step.entries) << step.what;
        EXPECT_EQ(int(now.folders_free) - int(fresh.folders_free), step.folders) << step.what;
        EXPECT_EQ(int(now.free_bytes / kSector) - int(fresh.free_bytes / kSector), step.sectors) << step.what;
    }

    // Every field is pre-set to 1, so the test can see that a failed query zeroes the output.
    romfs_usage none{1, 1, 1, 1, 1, 1};
    romfs_get_buffers_sizes(64 * kMiB, nullptr, nullptr);  // new sizes unmount
    EXPECT_FALSE(romfs_get_usage(&none));
    EXPECT_EQ(none.entries_total, 0u);
}

} // namespace
