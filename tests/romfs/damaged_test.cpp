// Damaged tables: every link, start and parent is checked before use and every walk ends.
#include "romfs_internal.h"
#include "volume_fixture.h"

#include <functional>

namespace {

// Each test starts from a fresh volume that holds one three-sector file "f", corrupts raw table
// bytes in the flash image, and only then mounts, so the library meets the damage as if it had
// been read from flash.
class Damaged : public ::testing::Test
{
protected:
    void SetUp() override
    {
        v.formatFresh();
        ASSERT_EQ(writeFile(v, "f", pattern(3 * kSector)), ROMFS_NOERR); // slot 3
        // Tests take "f"'s chain to start at the first data sector, so links and starts are
        // written relative to this value.
        first = romfs_first_data_sector();
    }

    // Each entry is 64 bytes: the start sector sits at byte 56 and the size at byte 60, both
    // copied in host byte order. For example, slot 3 puts the start at flash_start + 248.
    void setStartAndSize(uint32_t slot, uint32_t start, uint32_t size)
    {
        uint8_t *e = v.flash.bytes.data() + flash_start + slot * 64;
        std::memcpy(e + 56, &start, 4);
        std::memcpy(e + 60, &size, 4);
    }
    // The map table follows the entry list with two bytes per sector, so the link of sector s is
    // at offset 2 * s from the table's start.
    void setLink(uint32_t sector, uint16_t next)
    {
        std::memcpy(v.flash.bytes.data() + flash_start + flash_list_size + 2 * sector, &next, 2);
    }
    // Used with offset 55, the byte the directory tests treat as the directory's own and parent
    // id.
    void setByte(uint32_t slot, uint32_t at, uint8_t value) { v.flash.bytes[flash_start + slot * 64 + at] = value; }

    // Runs everything that walks a chain on "f" and checks nothing strays off the tables.
    void exerciseFile()
    {
        // Mounting after the damage makes the library load the changed tables instead of the copy
        // it held from the format.
        ASSERT_TRUE(v.mount());
        romfs_file f{};
        // Open may succeed or fail here. The results of these calls are ignored on purpose: the
        // only checks are that nothing faults and every walk returns.
        if (romfs_open_file("f", &f, v.io.data()) == ROMFS_NOERR) {
            // The buffer and the sector list are far larger than the three real sectors, so a walk
            // that trusts a damaged size is not stopped by the caller's limit.
            std::vector<uint8_t> buf(64 * kSector);
            romfs_read_file(buf.data(), uint32_t(buf.size()), &f);
            // Whence 2 seeks from the end. Both seeks need the chain walked up to the size.
            romfs_seek_file(&f, 0, 2);
            romfs_seek_file(&f, -1, 2);
            std::vector<uint16_t> sectors(4096);
            romfs_read_map_table(sectors.data(), uint32_t(sectors.size()), &f);
        }
        romfs_file a{};
        if (romfs_open_append("f", &a, 31, v.io.data()) == ROMFS_NOERR) {
            const auto more = pattern(2 * kSector);
            romfs_write_file(more.data(), uint32_t(more.size()), &a);
            romfs_close_file(&a);
        }
        // Freeing, deleting and garbage collecting follow the damaged chain to release sectors.
        // Each must stop at the damage and leave reserved sectors alone.
        romfs_free();
        romfs_delete("f");
        romfs_free();
        romfs_garbage_collect();
        // A new five-sector write shows the free list still hands out usable data sectors after
        // the release.
        writeFile(v, "g", pattern(5 * kSector));
        // The streamed message is built only when the check fails, that is, when faults is not
        // empty.
        EXPECT_TRUE(v.flash.faults.empty()) << v.flash.faults.front();
        // The reserved chain below the first data sector is never released.
        for (uint32_t s = 0; s < first; ++s)
            EXPECT_EQ(flash_map_int[s], s + 1) << s;
    }

    TestVolume v;
    uint32_t first = 0;
};

TEST_F(Damaged, ChainThatLoopsOnItself)
{
    // The chain becomes first -> first+1 -> first. With a size of 40 sectors, a walk counting
    // toward the size would go round this loop indefinitely unless it is bounded.
    setLink(first + 1, uint16_t(first));
    setStartAndSize(3, first, 40 * kSector);
    exerciseFile();
}

TEST_F(Damaged, StartBeyondTheMap)
{
    // The start lies far past the map, so the first link lookup would index outside the table.
    setStartAndSize(3, 0x9999, 5000);
    ASSERT_TRUE(v.mount());
    romfs_file f{};
    // Opening only finds the entry and succeeds. The bad start is detected on the first operation
    // that needs the chain.
    ASSERT_EQ(romfs_open_file("f", &f, v.io.data()), ROMFS_NOERR);
    uint8_t buf[16];
    EXPECT_EQ(romfs_read_file(buf, sizeof buf, &f), 0u);
    EXPECT_EQ(f.status, ROMFS_ERR_OPERATION);
    EXPECT_EQ(romfs_seek_file(&f, 4096, 0), ROMFS_ERR_OPERATION);
    uint16_t sectors[4];
    EXPECT_EQ(romfs_read_map_table(sectors, 4, &f), 0u);
    EXPECT_EQ(f.status, ROMFS_ERR_OPERATION);
    EXPECT_EQ(romfs_open_append("f", &f, 31, v.io.data()), ROMFS_ERR_OPERATION);
    exerciseFile();
}

TEST_F(Damaged, LinkBeyondTheMap)
{
    // The first sector now links far outside the map, so the second step of any walk is out of
    // range.
    setLink(first, 0xF000);
    exerciseFile();
}

TEST_F(Damaged, LinkIntoTheReservedArea)
{
    // Sector 1 is part of the reserved chain. Deleting "f" must not free it, which the final loop
    // of exerciseFile checks.
    setLink(first + 1, 1);
    exerciseFile();
}

TEST_F(Damaged, ChainShorterThanTheSize)
{
    // One extra byte needs a fourth sector that the three-sector chain does not have. Appending
    // and seeking to the end both need that sector, so both are refused.
    setStartAndSize(3, first, 3 * kSector + 1);
    ASSERT_TRUE(v.mount());
    romfs_file a{};
    EXPECT_EQ(romfs_open_append("f", &a, 31, v.io.data()), ROMFS_ERR_OPERATION);
    romfs_file f{};
    ASSERT_EQ(romfs_open_file("f", &f, v.io.data()), ROMFS_NOERR);
    EXPECT_EQ(romfs_seek_file(&f, 0, 2), ROMFS_ERR_OPERATION);
    exerciseFile();
}

TEST_F(Damaged, EmptyFileThatHoldsASector)
{
    // A zero size with a start set leaves a sector owned by an empty file, and append refuses this
    // mismatch.
    setStartAndSize(3, first, 0);
    ASSERT_TRUE(v.mount());
    romfs_file a{};
    EXPECT_EQ(romfs_open_append("f", &a, 31, v.io.data()), ROMFS_ERR_OPERATION);
    exerciseFile();
}

TEST_F(Damaged, HugeSize)
{
    // The size is the largest 32-bit value, so any count of sectors or bytes derived from it is at
    // its extreme.
    setStartAndSize(3, first, 0xFFFFFFFF);
    exerciseFile();
}

TEST_F(Damaged, DirectoryParentsThatLoop)
{
    ASSERT_EQ(romfs_mkdir_path("a/b", true, nullptr), ROMFS_NOERR); // slots 4 (id 1) and 5 (id 2)
    // Only a's byte changes: a now names b as its parent, while b still names a.
    setByte(4, 55, 0x12); // a: own 1, parent 2 -- a and b now hold each other
    ASSERT_TRUE(v.mount());
    ASSERT_EQ(writeFile(v, "c", pattern(1)), ROMFS_NOERR);
    // The directory handles are built directly from the ids and slots noted at mkdir, because
    // neither directory can be reached from the root any more.
    romfs_dir r{}, b{2, 5}, a{1, 4};
    romfs_dir_root(&r);
    // Moving a file into a looped directory is allowed. Only the ancestry walk for a directory
    // move has to end on the loop.
    EXPECT_EQ(romfs_rename_in_dir(&r, "c", &b, "c"), ROMFS_NOERR);
    EXPECT_EQ(romfs_mkdir_path("top", false, nullptr), ROMFS_NOERR);
    // Inside the loop every directory lies below every other one: moves into it are refused.
    EXPECT_EQ(romfs_rename_in_dir(&r, "top", &a, "top"), ROMFS_ERR_INVALID_DIR);
    // "a" is an entry of b now. Renaming it inside b would put a below itself, so the move is
    // refused.
    EXPECT_EQ(romfs_rename_in_dir(&b, "a", &b, "a2"), ROMFS_ERR_INVALID_DIR);
    EXPECT_EQ(romfs_rename_in_dir(&b, "c", &r, "c"), ROMFS_NOERR);
    EXPECT_TRUE(v.flash.faults.empty());
}

TEST_F(Damaged, DirectoryEntryWithoutAnId)
{
    ASSERT_EQ(romfs_mkdir_path("d", false, nullptr), ROMFS_NOERR); // slot 4, id 1
    // A zero byte leaves the entry with no directory id.
    setByte(4, 55, 0x00);
    ASSERT_TRUE(v.mount());
    // Only bit 0 is set: the entry without an id claims no directory bit at mount.
    EXPECT_EQ(romfs_dir_used_mask, 1u);
    romfs_dir d{};
    EXPECT_EQ(romfs_dir_open_path("d", &d), ROMFS_ERR_INVALID_DIR);
    EXPECT_EQ(romfs_mkdir_path("d/x", false, nullptr), ROMFS_ERR_INVALID_DIR);
    // With parents to be created, the existing "d" entry is found by name, and because it is not a
    // usable directory the call reports a name clash.
    EXPECT_EQ(romfs_mkdir_path("d/x", true, nullptr), ROMFS_ERR_FILE_EXISTS);
    EXPECT_EQ(romfs_delete("d"), ROMFS_NOERR);
    // Deleting the entry clears index 0 of the id table back to its unused value.
    EXPECT_EQ(romfs_dir_entry_index[0], 0xFFFF);
}

// A file whose chain does not hold exactly the sectors its size needs still opens, but its
// first read fails with nothing read, and no seek or sector list walks into the damage.
TEST_F(Damaged, ReadsOfABrokenChainFailAtOnce)
{
    const uint32_t f0 = first, f1 = first + 1, f2 = first + 2; // "f": f0 -> f1 -> f2 -> f2
    struct Case {
        const char *name;
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"one sector with the largest size", [&] { setStartAndSize(3, f2, 0xFFFFFFFF); }},
        {"size beyond the chain", [&] { setStartAndSize(3, f0, 3 * kSector + 1); }},
        {"size short of the chain", [&] { setStartAndSize(3, f0, 2 * kSector); }},
        {"loop back to the start", [&] { setLink(f2, uint16_t(f0)); }},
        {"loop on a later sector", [&] { setLink(f2, uint16_t(f1)); }},
        {"loop longer than the size", [&] { setLink(f2, uint16_t(f0)); setStartAndSize(3, f0, 2 * kSector); }},
        {"link to a free sector", [&] { setLink(f1, uint16_t(first + 40)); }},
        {"link into the reserved area", [&] { setLink(f1, 1); }},
        {"link beyond the flash", [&] { setLink(f1, 0xF000); }},
        {"no start but a size", [&] { setStartAndSize(3, 0xFFFF, 10); }},
        {"start in the reserved area", [&] { setStartAndSize(3, 0, 10); }},
    };
    // The image is saved after setup, so each case damages a clean copy instead of adding to the
    // previous case.
    const auto formatted = v.flash.bytes;
    for (const Case &c : cases) {
        v.flash.bytes = formatted;
        c.damage();
        ASSERT_TRUE(v.mount()) << c.name;
        romfs_file f{};
        ASSERT_EQ(romfs_open_file("f", &f, v.io.data()), ROMFS_NOERR) << c.name;
        // Opening does not check the chain, so the status stays clear until a read.
        EXPECT_EQ(f.status, ROMFS_NOERR) << c.name;
        std::vector<uint8_t> buf(kSector);
        EXPECT_EQ(romfs_read_file(buf.data(), kSector, &f), 0u) << c.name;
        EXPECT_EQ(f.status, ROMFS_ERR_OPERATION) << c.name;
        EXPECT_EQ(romfs_seek_file(&f, 0, 0), ROMFS_ERR_OPERATION) << c.name;
        EXPECT_EQ(romfs_seek_file(&f, -1, 2), ROMFS_ERR_OPERATION) << c.name;
        // A second read fails again without reading anything. The first failure does not reset the
        // file into a readable state.
        EXPECT_EQ(romfs_read_file(buf.data(), kSector, &f), 0u) << c.name;
        EXPECT_EQ(f.status, ROMFS_ERR_OPERATION) << c.name;
        // 2^20 entries is enough for a sector list sized from the largest size, so only the
        // library's own checks can stop the walk.
        std::vector<uint16_t> sectors(1u << 20); // room for the largest size
        EXPECT_EQ(romfs_read_map_table(sectors.data(), uint32_t(sectors.size()), &f), 0u) << c.name;
        EXPECT_EQ(f.status, ROMFS_ERR_OPERATION) << c.name;
        // The path and directory variants open the same way.
        romfs_file p{};
        ASSERT_EQ(romfs_open_path("/f", &p, v.io.data()), ROMFS_NOERR) << c.name;
        EXPECT_EQ(romfs_read_file(buf.data(), kSector, &p), 0u) << c.name;
        EXPECT_EQ(p.status, ROMFS_ERR_OPERATION) << c.name;
        romfs_dir root{};
        romfs_dir_root(&root);
        romfs_file d{};
        ASSERT_EQ(romfs_open_file_in_dir(&root, "f", &d, v.io.data()), ROMFS_NOERR) << c.name;
        EXPECT_EQ(romfs_read_file(buf.data(), kSector, &d), 0u) << c.name;
        EXPECT_EQ(d.status, ROMFS_ERR_OPERATION) << c.name;
        EXPECT_TRUE(v.flash.faults.empty()) << c.name;
    }
    // The same file undamaged reads whole.
    v.flash.bytes = formatted;
    ASSERT_TRUE(v.mount());
    uint32_t status = 0;
    // A whole read of the undamaged file ends with end of file, not an error.
    EXPECT_EQ(readFile(v, "f", &status), pattern(3 * kSector));
    EXPECT_EQ(status, ROMFS_ERR_EOF);
}

// The reserved entries read their run of sectors below the first data sector, and nothing
// else when the map there or their size says otherwise.
TEST(DamagedReserved, ReadsStayInTheReservedRun)
{
    // With the entry list at 32768, the 32768 firmware bytes fill sectors 0 to 7.
    TestVolume v(2 * kMiB, 32768); // firmware: sectors 0-7
    v.formatFresh();
    // Each byte is set to i * 3 modulo 256, so a firmware read can be compared against known
    // content.
    for (uint32_t i = 0; i < 32768; ++i)
        v.flash.bytes[i] = uint8_t(i * 3);
    const auto formatted = v.flash.bytes;
    EXPECT_EQ(readFile(v, "firmware"), v.flashBytes(0, 32768));
    EXPECT_EQ(readFile(v, "flashmap"), v.mapOnFlash());

    // The map starts one 4096-byte sector after the entry list, which itself begins right after
    // the firmware.
    const uint32_t mapAt = 32768 + 4096;
    auto setLink = [&](uint32_t sector, uint16_t next) { std::memcpy(v.flash.bytes.data() + mapAt + 2 * sector, &next, 2); };
    // Slot 0 is the firmware entry and slot 2 is the map entry.
    auto setSize = [&](uint32_t slot, uint32_t size) { std::memcpy(v.flash.bytes.data() + 32768 + slot * 64 + 60, &size, 4); };
    struct Case {
        const char *name;
        const char *entry;
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"a link back inside the firmware", "firmware", [&] { setLink(3, 0); }},
        {"a free link inside the firmware", "firmware", [&] { setLink(5, 0xFFFF); }},
        {"firmware running into the data sectors", "firmware", [&] { setSize(0, 0xFFFFFFFF); }},
        {"map table running past the reserved area", "flashmap", [&] { setSize(2, 4 * kSector); }},
    };
    for (const Case &c : cases) {
        v.flash.bytes = formatted;
        c.damage();
        ASSERT_TRUE(v.mount()) << c.name;
        uint32_t status = 0;
        // Each damage must make the whole read return nothing with an operation error, not return
        // a partial run.
        EXPECT_TRUE(readFile(v, c.entry, &status).empty()) << c.name;
        EXPECT_EQ(status, ROMFS_ERR_OPERATION) << c.name;
    }
}

TEST(DamagedTables, ArbitraryBytesNeverLeadOffTheTables)
{
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        TestVolume v(kMiB);
        // Two sectors of noise overwrite the start of flash, so the entries and the beginning of
        // the map hold arbitrary bytes.
        const auto noise = pattern(2 * kSector, seed);
        std::copy(noise.begin(), noise.end(), v.flash.bytes.begin());
        // Keep the reserved entries so that changes are allowed too.
        ASSERT_TRUE(v.mount());
        TestVolume formatted(kMiB);
        formatted.formatFresh();
        // The first three 64-byte entries come from a fresh format. The volume is then treated as
        // formatted, so the calls that change it run too.
        std::copy_n(formatted.flash.bytes.begin(), 3 * 64, v.flash.bytes.begin());
        ASSERT_TRUE(v.mount());
        ASSERT_TRUE(romfs_is_formatted());

        romfs_file cursor{};
        // The first call restarts the listing. Later calls continue from cursor until it stops
        // returning success.
        for (bool restart = true; romfs_list(&cursor, restart) == ROMFS_NOERR; restart = false) {
            romfs_file f{};
            const std::string name = entryName(cursor.entry);
            // 0xFFFF is passed where the directory tests give a slot, since the listing supplies
            // only the parent id.
            romfs_dir parent{cursor.parent_id, 0xFFFF};
            if (romfs_open_file_in_dir(&parent, name.c_str(), &f, v.io.data()) == ROMFS_NOERR) {
                std::vector<uint8_t> buf(8 * kSector);
                romfs_read_file(buf.data(), uint32_t(buf.size()), &f);
                romfs_seek_file(&f, -1, 2);
            }
        }
        romfs_free();
        romfs_garbage_collect();
        // Return values are ignored. These changes only have to run on the noisy tables without
        // faulting.
        writeFile(v, "a/b/c", pattern(3 * kSector));
        romfs_rename_path("a/b/c", "x/y", true);
        romfs_rmdir_path("a/b");
        EXPECT_TRUE(v.flash.faults.empty()) << seed;
    }
}

} // namespace
