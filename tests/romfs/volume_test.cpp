// Sizing, mounting, formatting and space accounting of a volume.
#include "romfs_internal.h"
#include "volume_fixture.h"

namespace {

// One sizing case: a flash size in bytes and the map and list table sizes in bytes that
// romfs_get_buffers_sizes must give for it.
struct Geometry {
    uint32_t flash;
    uint32_t map;
    uint32_t list;
};

TEST(Sizing, TableSizesFollowFlashSize)
{
    // The cases fit a map of two bytes per sector, rounded up to whole 4096-byte sectors with at
    // least one sector: 8 MiB is 2048 sectors and 4096 bytes, while 8 MiB + 4096 is 2049 sectors
    // and 4098 bytes, which rounds up to 8192. For 100 MiB + 5 the partial sector counts too, so
    // 25601 sectors give 51202 bytes, which rounds up to 53248.
    const Geometry cases[] = {
        {64 * kMiB, 32768, 4096},
        {0, 4096, 4096},
        {128 * kMiB, 65536, 8192},
        {kMiB, 4096, 4096},
        {8 * kMiB, 4096, 4096},
        {8 * kMiB + kSector, 8192, 4096},
        {256 * kMiB, 131072, 16384},
        {100 * kMiB + 5, 53248, 8192},
    };
    for (const auto &c : cases) {
        uint32_t m = 0, l = 0;
        // The call returns the list size, fills both out values and also sets the globals
        // flash_map_size and flash_list_size, which the next two checks read.
        EXPECT_EQ(romfs_get_buffers_sizes(c.flash, &m, &l), c.list) << c.flash;
        EXPECT_EQ(m, c.map) << c.flash;
        EXPECT_EQ(l, c.list) << c.flash;
        EXPECT_EQ(flash_map_size, c.map);
        EXPECT_EQ(flash_list_size, c.list);
    }
    // Null out pointers are accepted, and the list size is still returned.
    EXPECT_EQ(romfs_get_buffers_sizes(64 * kMiB, nullptr, nullptr), 4096u);
}

// A volume start is rounded up to the next multiple of 32768: 1 becomes 32768 and 32769 becomes
// 65536, while exact multiples stay as they are.
TEST(Mount, VolumeStartIsRoundedUpTo32K)
{
    const uint32_t cases[][2] = {{0, 0}, {1, 32768}, {32768, 32768}, {32769, 65536}, {kMiB, kMiB}};
    for (const auto &c : cases) {
        // A 4 MiB flash leaves room for the tables after even the largest start, 1 MiB.
        TestVolume v(4 * kMiB, c[0]);
        ASSERT_TRUE(v.mount());
        EXPECT_EQ(flash_start, c[1]) << c[0];
    }
}

// A mount reads the list table and then the map table, one 4096-byte read per sector: with 4096 +
// 32768 bytes that makes 9 reads at 1 MiB, 1 MiB + 4096 and so on, with no erase or write.
TEST(Mount, ReadsBothTablesSectorBySector)
{
    TestVolume v(64 * kMiB, kMiB);
    ASSERT_TRUE(v.mount());
    const uint32_t l = 4096, m = 32768;
    ASSERT_EQ(v.flash.reads, (l + m) / kSector);
    EXPECT_EQ(v.flash.erases + v.flash.writes, 0u);
    for (uint32_t i = 0; i < v.flash.reads; ++i)
        EXPECT_EQ(v.flash.log[i].offset, kMiB + i * kSector);
    EXPECT_TRUE(v.flash.faults.empty());
}

// On 8 MiB each table is one sector, so there are 2 reads, and each of them is failed in turn.
TEST(Mount, FailsWhenATableReadFails)
{
    TestVolume v(8 * kMiB);
    v.formatFresh();
    const uint32_t reads = v.tableSectors();
    for (uint32_t n = 1; n <= reads; ++n) {
        v.flash.failNth(NorFlash::Op::Read, n);
        EXPECT_FALSE(v.mount()) << "read " << n;
        // Nothing is mounted: changes and lookups are refused, no space is reported.
        EXPECT_FALSE(romfs_is_formatted());
        EXPECT_EQ(romfs_free(), 0u);
        EXPECT_EQ(romfs_format(), 0);
        EXPECT_EQ(romfs_mkdir_path("a", true, nullptr), ROMFS_ERR_OPERATION);
        romfs_list_entry e{};
        // A failed mount refuses lookups with ROMFS_ERR_OPERATION, while a blank but readable
        // flash answers ROMFS_ERR_NO_ENTRY (see the unformatted test).
        EXPECT_EQ(romfs_get_entry("firmware", &e), ROMFS_ERR_OPERATION);
    }
    v.flash.clearFailures();
    // The refused calls above left the formatted tables on flash as they were, so the same flash
    // mounts again as formatted.
    EXPECT_TRUE(v.mount());
    EXPECT_TRUE(romfs_is_formatted());
}

TEST(Mount, RefusesTablesThatDoNotFitOnTheFlash)
{
    // The start 1 MiB - 4096 rounds up to 1 MiB, which leaves no room for the tables, so the mount
    // fails before reading anything.
    TestVolume v(kMiB, kMiB - 4096); // rounds up to the end of the flash
    EXPECT_FALSE(v.mount());
    EXPECT_EQ(v.flash.reads, 0u);
}

TEST(Format, WritesTheExactTablesForA64MiBFlash)
{
    TestVolume v(64 * kMiB, kMiB);
    ASSERT_TRUE(v.mount());
    v.flash.resetCounters();
    ASSERT_EQ(romfs_format(), 1);
    // Nine erases and nine writes: one for each table sector, that is 1 list sector and 8 map
    // sectors.
    EXPECT_EQ(v.flash.erases, 9u);
    EXPECT_EQ(v.flash.writes, 9u);

    std::vector<uint8_t> list(4096, 0xFF);
    // A list entry is 64 bytes: a zero-padded name in bytes 0 to 53, the attribute byte at 54, a
    // zero at 55, then the start sector and the size in bytes, each little-endian, at 56 and 60.
    // Unused slots stay 0xFF.
    auto put = [&](uint32_t slot, const char *name, uint8_t attr, uint32_t start, uint32_t size) {
        uint8_t *e = list.data() + slot * 64;
        std::memset(e, 0, 54);
        std::memcpy(e, name, std::strlen(name));
        e[54] = attr;
        e[55] = 0;
        for (int i = 0; i < 4; ++i) {
            e[56 + i] = uint8_t(start >> (8 * i));
            e[60 + i] = uint8_t(size >> (8 * i));
        }
    };
    // The reserved entries: firmware covers the 1 MiB before the volume from sector 0, the list
    // starts at sector 256 (1 MiB / 4096) and the map at sector 257.
    put(0, "firmware", 0x03, 0, 1048576);
    put(1, "flashlist", 0x0B, 256, 4096);
    put(2, "flashmap", 0x13, 257, 32768);
    EXPECT_EQ(v.listOnFlash(), list);

    std::vector<uint8_t> map(32768, 0xFF);
    // 265 sectors are in use (256 firmware, 1 list, 8 map), and each holds its own index plus one.
    // Every other map entry is 0xFFFF.
    for (uint32_t i = 0; i < 265; ++i) {
        map[2 * i] = uint8_t((i + 1) & 0xFF);
        map[2 * i + 1] = uint8_t((i + 1) >> 8);
    }
    EXPECT_EQ(v.mapOnFlash(), map);
    // 67108864 - 265 * 4096 = 66023424 bytes are free.
    EXPECT_EQ(romfs_free(), 66023424u);
    EXPECT_TRUE(romfs_is_formatted());

    // The flash outside the tables is untouched, and the tables on flash equal memory.
    EXPECT_EQ(v.flashBytes(0, kMiB), std::vector<uint8_t>(kMiB, 0xFF));
    EXPECT_EQ(std::memcmp(v.list.data(), list.data(), list.size()), 0);
    EXPECT_TRUE(v.flash.faults.empty());
}

TEST(Format, ReportsAFailedTableWrite)
{
    TestVolume v(8 * kMiB);
    ASSERT_TRUE(v.mount());
    // On 8 MiB there are 2 table sectors, so 4 steps: odd steps fail erase (n+1)/2 and even steps
    // fail write n/2, which gives erase 1, write 1, erase 2, write 2.
    const uint32_t steps = 2 * v.tableSectors();
    for (uint32_t n = 1; n <= steps; ++n) {
        v.flash.failNth(n % 2 ? NorFlash::Op::Erase : NorFlash::Op::Write, (n + 1) / 2);
        EXPECT_EQ(romfs_format(), 0) << "step " << n;
    }
    v.flash.clearFailures();
    EXPECT_EQ(romfs_format(), 1);
    ASSERT_TRUE(v.mount());
    EXPECT_TRUE(romfs_is_formatted());
}

TEST(Format, DiscardsEveryFileAndDirectory)
{
    TestVolume v;
    v.formatFresh();
    const uint32_t empty = romfs_free();
    // 9000 bytes take 3 sectors, and the file's directory "d" is made as well.
    ASSERT_EQ(writeFile(v, "d/file", pattern(9000)), ROMFS_NOERR);
    ASSERT_EQ(romfs_format(), 1);
    ASSERT_TRUE(v.mount());
    EXPECT_EQ(romfs_free(), empty);
    romfs_list_entry e{};
    EXPECT_EQ(romfs_get_entry("d", &e), ROMFS_ERR_NO_ENTRY);
    // Only bit 0 of the directory mask is left set, as right after a fresh mount.
    EXPECT_EQ(romfs_dir_used_mask, 1u);
}

TEST(FlashSize, SectorsBeyondTheFlashAreNeitherCountedNorHandedOut)
{
    // 12 MiB: the map table has room for 4096 sectors, the flash holds 3072.
    TestVolume v(12 * kMiB);
    v.formatFresh();
    const uint32_t first = romfs_first_data_sector();
    // The 12 MiB flash is 3072 sectors, which fills 6144 bytes of an 8192-byte map. The limit
    // follows the flash, not the room in the map.
    EXPECT_EQ(romfs_sector_limit(), 3072u);
    EXPECT_EQ(romfs_free(), (3072 - first) * kSector);

    // Fill the whole flash; the one sector too many fails with "No free space".
    romfs_file f{};
    ASSERT_EQ(romfs_create_file("big", &f, 0, 31, v.io.data()), ROMFS_NOERR);
    const auto block = pattern(kSector);
    for (uint32_t s = first; s < 3072; ++s)
        ASSERT_EQ(romfs_write_file(block.data(), kSector, &f), kSector) << s;
    // The write past the last sector returns 0 and records the reason in the file's status.
    EXPECT_EQ(romfs_write_file(block.data(), kSector, &f), 0u);
    EXPECT_EQ(f.status, ROMFS_ERR_NO_SPACE);
    EXPECT_TRUE(v.flash.faults.empty());
    // No access reaches beyond the flash, not even on the failed write.
    for (const auto &a : v.flash.log)
        EXPECT_LT(a.offset, 12 * kMiB);
}

TEST(FreeSpace, DeletedFilesCountAtOnceAndTheCollectorReclaimsThem)
{
    TestVolume v;
    v.formatFresh();
    const uint32_t empty = romfs_free();
    ASSERT_EQ(writeFile(v, "keep", pattern(100)), ROMFS_NOERR);
    ASSERT_EQ(writeFile(v, "gone", pattern(10000)), ROMFS_NOERR);
    // "keep" takes 1 sector and "gone" takes 3 (10000 bytes), so 4 sectors fewer are free.
    EXPECT_EQ(romfs_free(), empty - 4 * kSector);

    romfs_list_entry gone{};
    ASSERT_EQ(romfs_get_entry("gone", &gone), ROMFS_NOERR);
    std::vector<uint16_t> chain(3);
    romfs_file f{};
    ASSERT_EQ(romfs_open_file("gone", &f, v.io.data()), ROMFS_NOERR);
    // Gets the 3 sector numbers of the chain of "gone" before it is deleted.
    ASSERT_EQ(romfs_read_map_table(chain.data(), 3, &f), 3u);

    ASSERT_EQ(romfs_delete("gone"), ROMFS_NOERR);
    // The 3 deleted sectors count as free at once.
    EXPECT_EQ(romfs_free(), empty - kSector);
    for (uint16_t s : chain)
        EXPECT_NE(flash_map_int[s], 0xFFFF) << "held until the collector runs";
    // Slots 0 to 2 are the reserved entries, 3 is "keep" and 4 is "gone". A deleted entry's first
    // byte becomes 0xFE.
    EXPECT_EQ(flash_list_int[4 * 64], 0xFE);

    // The collector returns true when it reclaimed something: it frees the chain's map entries and
    // turns the deleted slot into a free one (0xFF).
    EXPECT_TRUE(romfs_garbage_collect());
    for (uint16_t s : chain)
        EXPECT_EQ(flash_map_int[s], 0xFFFF);
    EXPECT_EQ(flash_list_int[4 * 64], 0xFF);
    EXPECT_EQ(romfs_free(), empty - kSector);
}

TEST(FreeSpace, CollectorWithoutDeletedEntriesChangesNothing)
{
    TestVolume v;
    v.formatFresh();
    ASSERT_EQ(writeFile(v, "a", pattern(5000)), ROMFS_NOERR);
    const std::vector<uint8_t> list(flash_list_int, flash_list_int + flash_list_size);
    const std::vector<uint16_t> map(flash_map_int, flash_map_int + flash_map_size / 2);
    // With nothing deleted the collector returns false and leaves both tables in memory byte for
    // byte as they were.
    EXPECT_FALSE(romfs_garbage_collect());
    EXPECT_EQ(std::vector<uint8_t>(flash_list_int, flash_list_int + flash_list_size), list);
    EXPECT_EQ(std::vector<uint16_t>(flash_map_int, flash_map_int + flash_map_size / 2), map);
}

TEST(Unformatted, BlankFlashRefusesEveryChangeAndWritesNothing)
{
    TestVolume v;
    // A blank flash mounts, but it is not formatted.
    ASSERT_TRUE(v.mount());
    EXPECT_FALSE(romfs_is_formatted());
    v.flash.resetCounters();

    romfs_file f{};
    romfs_dir root{}, d{};
    romfs_dir_root(&root);
    // Every change is refused with ROMFS_ERR_OPERATION. The path form also stores the code in
    // f.status.
    EXPECT_EQ(romfs_create_file("a", &f, 0, 31, v.io.data()), ROMFS_ERR_OPERATION);
    EXPECT_EQ(romfs_create_path("x/a", &f, 0, 31, v.io.data(), true), ROMFS_ERR_OPERATION);
    EXPECT_EQ(f.status, ROMFS_ERR_OPERATION);
    EXPECT_EQ(romfs_open_append("a", &f, 31, v.io.data()), ROMFS_ERR_OPERATION);
    EXPECT_EQ(romfs_open_append_path("x/a", &f, 31, v.io.data(), true), ROMFS_ERR_OPERATION);
    EXPECT_EQ(romfs_mkdir_path("x/y", true, nullptr), ROMFS_ERR_OPERATION);
    EXPECT_EQ(romfs_dir_create(&root, "x", &d), ROMFS_ERR_OPERATION);
    EXPECT_EQ(romfs_delete("a"), ROMFS_ERR_OPERATION);
    EXPECT_EQ(romfs_delete_path("x/a"), ROMFS_ERR_OPERATION);
    EXPECT_EQ(romfs_rmdir_path("x"), ROMFS_ERR_OPERATION);
    EXPECT_EQ(romfs_rename("a", "b"), ROMFS_ERR_OPERATION);
    EXPECT_EQ(romfs_rename_path("a", "x/b", true), ROMFS_ERR_OPERATION);
    EXPECT_EQ(v.flash.erases + v.flash.writes, 0u);

    // Lookups and listings simply find nothing.
    romfs_list_entry e{};
    EXPECT_EQ(romfs_get_entry("firmware", &e), ROMFS_ERR_NO_ENTRY);
    EXPECT_EQ(romfs_open_file("a", &f, v.io.data()), ROMFS_ERR_NO_ENTRY);
    // A listing of an empty list reports ROMFS_ERR_NO_FREE_ENTRIES.
    EXPECT_EQ(romfs_list(&f, true), ROMFS_ERR_NO_FREE_ENTRIES);

    EXPECT_EQ(romfs_format(), 1);
    EXPECT_TRUE(romfs_is_formatted());
    EXPECT_EQ(writeFile(v, "x/a", pattern(10)), ROMFS_NOERR);
}

TEST(Unformatted, ReservedEntriesMustMatchTheGeometry)
{
    struct Damage {
        const char *what;
        uint32_t offset;
        uint8_t value;
    };
    // The volume starts at 65536, so firmware is 65536 bytes and the list starts at sector 16.
    // Setting byte 60 to 1 makes the size 65537, the list start becomes 9, and 0x10 at byte 62
    // makes the map size 4096 + 0x100000. Any of these damages makes the volume count as
    // unformatted.
    const Damage cases[] = {
        {"firmware deleted", 0 * 64, 0xFE},
        {"flashlist free", 1 * 64, 0xFF},
        {"flashmap of another type", 2 * 64 + 54, 0x1B},
        {"firmware size", 0 * 64 + 60, 1},
        {"flashlist start", 1 * 64 + 56, 9},
        {"flashmap size", 2 * 64 + 62, 0x10},
    };
    for (const auto &c : cases) {
        TestVolume v(kMiB, 65536);
        v.formatFresh();
        v.flash.bytes[flash_start + c.offset] = c.value;
        // The mount itself still succeeds; only the formatted state and the changes are refused.
        ASSERT_TRUE(v.mount());
        EXPECT_FALSE(romfs_is_formatted()) << c.what;
        EXPECT_EQ(romfs_mkdir_path("a", true, nullptr), ROMFS_ERR_OPERATION) << c.what;
    }
}

TEST(Unformatted, RenamedAndMovedReservedEntriesStillCount)
{
    TestVolume v;
    v.formatFresh();
    ASSERT_EQ(romfs_mkdir_path("sys", true, nullptr), ROMFS_NOERR);
    // The reserved-entry check does not depend on the entries' names or on their staying in the
    // root.
    ASSERT_EQ(romfs_rename_path("firmware", "sys/boot", false), ROMFS_NOERR);
    ASSERT_EQ(romfs_rename("flashlist", "list"), ROMFS_NOERR);
    ASSERT_TRUE(v.mount());
    EXPECT_TRUE(romfs_is_formatted());
}

TEST(Status, MessagesOfEveryCode)
{
    const char *expected[] = {"No error", "No io buffer", "No list entry", "No free list entries",
                              "No free space", "File exists", "File data too long", "Buffer too small",
                              "End of file", "Operation error", "Directory limit reached",
                              "Invalid directory", "Directory not empty"};
    // Codes 0 to 12 each have a message; any other code, up to 0xFFFFFFFF, gives "Unknown".
    for (uint32_t code = 0; code < 13; ++code)
        EXPECT_STREQ(romfs_strerror(code), expected[code]);
    EXPECT_STREQ(romfs_strerror(13), "Unknown");
    EXPECT_STREQ(romfs_strerror(0xFFFFFFFF), "Unknown");
}

} // namespace
