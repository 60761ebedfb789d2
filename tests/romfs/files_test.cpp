// Files: create, write, close, read, seek, append, sector lists and deletes.
#include "romfs_internal.h"
#include "volume_fixture.h"

namespace {

// Fixture for the file tests: it formats a fresh volume and provides helpers. create opens a file
// for writing with arguments 0 and 31, which makes attribute 31*8. v.io is the one-sector buffer
// that holds data not yet written to flash.
class Files : public ::testing::Test
{
protected:
    void SetUp() override { v.formatFresh(); }

    romfs_file create(const char *name)
    {
        romfs_file f{};
        EXPECT_EQ(romfs_create_file(name, &f, 0, 31, v.io.data()), ROMFS_NOERR);
        return f;
    }

    romfs_file openRead(const char *name)
    {
        romfs_file f{};
        EXPECT_EQ(romfs_open_file(name, &f, v.io.data()), ROMFS_NOERR);
        return f;
    }

    // Opens the file for reading and keeps only as many sector numbers as romfs_read_map_table
    // reports, out of a capacity of 64.
    std::vector<uint16_t> chainOf(const char *name, uint32_t capacity = 64)
    {
        romfs_file f = openRead(name);
        std::vector<uint16_t> sectors(capacity);
        sectors.resize(romfs_read_map_table(sectors.data(), capacity, &f));
        return sectors;
    }

    // Returns true when every logged flash operation from index `from` onward falls inside the
    // list and map region, which starts at flash_start.
    bool tableWritesOnly(size_t from) const
    {
        for (size_t i = from; i < v.flash.log.size(); ++i)
            if (v.flash.log[i].offset < flash_start || v.flash.log[i].offset >= flash_start + flash_list_size + flash_map_size)
                return false;
        return true;
    }

    TestVolume v;
};

TEST_F(Files, CommittedFileCostsOneEraseAndWritePerSectorPlusOneTableWrite)
{
    // Each full data sector costs one erase and one write inside romfs_write_file. The close adds
    // one erase and one write per table sector and no reads.
    for (uint32_t n : {1u, 3u, 7u}) {
        v.flash.resetCounters();
        const std::string name = "f" + std::to_string(n);
        const auto data = pattern(n * kSector, n);
        romfs_file f = create(name.c_str());
        ASSERT_EQ(romfs_write_file(data.data(), uint32_t(data.size()), &f), data.size());
        EXPECT_EQ(v.flash.erases, n);
        EXPECT_EQ(v.flash.writes, n);
        ASSERT_EQ(romfs_close_file(&f), ROMFS_NOERR);
        EXPECT_EQ(v.flash.erases, n + v.tableSectors());
        EXPECT_EQ(v.flash.writes, n + v.tableSectors());
        EXPECT_EQ(v.flash.reads, 0u);
        // Data first, tables last, list before map.
        EXPECT_TRUE(tableWritesOnly(2 * n));
        EXPECT_EQ(v.flash.log[2 * n].offset, flash_start);
        EXPECT_EQ(readFile(v, name.c_str()), data);
    }
    EXPECT_TRUE(v.flash.faults.empty());
}

TEST_F(Files, NothingReachesTheTablesOnFlashBeforeTheClose)
{
    // Snapshots of both tables are taken before the file is opened. Writing 3 sectors plus 10
    // bytes must leave them untouched, and only the close changes the list.
    const auto list = v.listOnFlash(), map = v.mapOnFlash();
    romfs_file f = create("a");
    const auto data = pattern(3 * kSector + 10);
    ASSERT_EQ(romfs_write_file(data.data(), uint32_t(data.size()), &f), data.size());
    EXPECT_EQ(v.listOnFlash(), list);
    EXPECT_EQ(v.mapOnFlash(), map);
    ASSERT_EQ(romfs_close_file(&f), ROMFS_NOERR);
    EXPECT_NE(v.listOnFlash(), list);
    ASSERT_TRUE(v.mount());
    EXPECT_EQ(readFile(v, "a"), data);
}

TEST_F(Files, TenThousandBytesInOneCall)
{
    const auto data = pattern(10000);
    romfs_file f = create("a");
    // 10000 bytes are two full sectors (8192), which are written during the call. The remaining
    // 1808 bytes stay in the io buffer, which is why offset is 1808, until the close writes them
    // as a third sector.
    ASSERT_EQ(romfs_write_file(data.data(), 10000, &f), 10000u);
    EXPECT_EQ(v.flash.writes, 2u);
    EXPECT_EQ(f.offset, 1808u);
    EXPECT_EQ(std::memcmp(v.io.data(), data.data() + 8192, 1808), 0);
    ASSERT_EQ(romfs_close_file(&f), ROMFS_NOERR);
    EXPECT_EQ(f.entry.size, 10000u);

    const auto chain = chainOf("a");
    ASSERT_EQ(chain.size(), 3u);
    const uint32_t first = romfs_first_data_sector();
    // The chain takes three consecutive sectors, starting at the first data sector.
    EXPECT_EQ(chain, (std::vector<uint16_t>{uint16_t(first), uint16_t(first + 1), uint16_t(first + 2)}));
    EXPECT_EQ(v.mapEntryOnFlash(chain[0]), chain[1]);
    EXPECT_EQ(v.mapEntryOnFlash(chain[1]), chain[2]);
    // Each map entry points to the next sector in the chain. The last one points to itself, which
    // ends the chain.
    EXPECT_EQ(v.mapEntryOnFlash(chain[2]), chain[2]);
    ASSERT_TRUE(v.mount());
    EXPECT_EQ(readFile(v, "a"), data);
}

TEST_F(Files, SingleBytesFillASectorBeforeItIsWritten)
{
    const auto data = pattern(kSector + 1);
    romfs_file f = create("a");
    // A sector goes to flash only when its 4096th byte arrives. Before that, every byte waits in
    // the io buffer.
    for (uint32_t i = 0; i < kSector; ++i) {
        ASSERT_EQ(romfs_write_file(&data[i], 1, &f), 1u);
        if (i + 1 < kSector) {
            ASSERT_EQ(v.flash.writes, 0u) << i;
        }
    }
    EXPECT_EQ(v.flash.writes, 1u);
    // Byte 4097 is buffered for a second sector. tell counts every byte taken so far, 4097.
    ASSERT_EQ(romfs_write_file(&data[kSector], 1, &f), 1u);
    uint32_t told = 0;
    EXPECT_EQ(romfs_tell_file(&f, &told), ROMFS_NOERR);
    EXPECT_EQ(told, kSector + 1);
    ASSERT_EQ(romfs_close_file(&f), ROMFS_NOERR);
    EXPECT_EQ(readFile(v, "a"), data);
}

TEST_F(Files, TellReportsBytesTakenSoFar)
{
    romfs_file f = create("a");
    const auto data = pattern(5000);
    ASSERT_EQ(romfs_write_file(data.data(), 5000, &f), 5000u);
    uint32_t told = 0;
    EXPECT_EQ(romfs_tell_file(&f, &told), ROMFS_NOERR);
    EXPECT_EQ(told, 5000u);
    // A null output pointer makes tell fail, and the failure is also stored in the handle's
    // status.
    EXPECT_EQ(romfs_tell_file(&f, nullptr), ROMFS_ERR_OPERATION);
    EXPECT_EQ(f.status, ROMFS_ERR_OPERATION);
}

TEST_F(Files, EmptyFileHasNoSectors)
{
    romfs_file f = create("empty");
    // A zero-length write transfers nothing but is not an error.
    ASSERT_EQ(romfs_write_file("x", 0, &f), 0u);
    EXPECT_EQ(f.status, ROMFS_NOERR);
    ASSERT_EQ(romfs_close_file(&f), ROMFS_NOERR);
    romfs_list_entry e{};
    ASSERT_EQ(romfs_get_entry("empty", &e), ROMFS_NOERR);
    EXPECT_EQ(e.size, 0u);
    // An empty file owns no sector, so start is 0xFFFF. Its attribute is the type 31 times 8.
    EXPECT_EQ(e.start, 0xFFFFu);
    EXPECT_EQ(e.attr, 31 * 8);

    romfs_file r = openRead("empty");
    uint8_t buf[16];
    // Reading an empty file returns 0 with EOF. Its map table has no sectors, so a zero-capacity
    // request succeeds.
    EXPECT_EQ(romfs_read_file(buf, sizeof buf, &r), 0u);
    EXPECT_EQ(r.status, ROMFS_ERR_EOF);
    EXPECT_EQ(romfs_read_map_table(nullptr, 0, &r), 0u);
    EXPECT_EQ(r.status, ROMFS_NOERR);
}

TEST_F(Files, CreateChecksArgumentsInOrder)
{
    romfs_file f{};
    const std::string longest(53, 'n'), too_long(54, 'n');
    romfs_dir root{}, bogus{7, 0xFFFF};
    romfs_dir_root(&root);
    // A null name or a null handle gives INVALID_DIR. A null io buffer gives NO_IO_BUFFER and also
    // sets the handle's status.
    EXPECT_EQ(romfs_create_file(nullptr, &f, 0, 31, v.io.data()), ROMFS_ERR_INVALID_DIR);
    EXPECT_EQ(romfs_create_file("a", nullptr, 0, 31, v.io.data()), ROMFS_ERR_INVALID_DIR);
    EXPECT_EQ(romfs_create_file("a", &f, 0, 31, nullptr), ROMFS_ERR_NO_IO_BUFFER);
    EXPECT_EQ(f.status, ROMFS_ERR_NO_IO_BUFFER);
    EXPECT_EQ(romfs_create_file_in_dir(&bogus, "a", &f, 0, 31, v.io.data()), ROMFS_ERR_INVALID_DIR);
    // Names must be 1 to 53 bytes long, the same limit as directory names.
    EXPECT_EQ(romfs_create_file("", &f, 0, 31, v.io.data()), ROMFS_ERR_TOO_LONG);
    EXPECT_EQ(romfs_create_file(too_long.c_str(), &f, 0, 31, v.io.data()), ROMFS_ERR_TOO_LONG);
    // A first byte of 0xFF or 0xFE would store the entry as a free or deleted slot.
    EXPECT_EQ(romfs_create_file("\xff" "abc", &f, 0, 31, v.io.data()), ROMFS_ERR_TOO_LONG);
    EXPECT_EQ(romfs_create_path("/\xfe", &f, 0, 31, v.io.data(), true), ROMFS_ERR_TOO_LONG);
    EXPECT_EQ(romfs_mkdir_path("\xff", false, nullptr), ROMFS_ERR_TOO_LONG);
    EXPECT_EQ(romfs_create_path(nullptr, &f, 0, 31, v.io.data(), true), ROMFS_ERR_INVALID_DIR);
    EXPECT_EQ(f.status, ROMFS_ERR_INVALID_DIR);
    // The types of the reserved entries and of directories are not file types.
    for (uint32_t type : {0u, 1u, 2u, 3u, 32u + 3u})
        EXPECT_EQ(romfs_create_file("a", &f, 0, type, v.io.data()), ROMFS_ERR_OPERATION) << type;

    EXPECT_EQ(romfs_create_file_in_dir(&root, longest.c_str(), &f, 5, 4, v.io.data()), ROMFS_NOERR);
    // The attribute is the type times 8 plus the third argument: 4*8+5 = 37. The file takes slot
    // 3, opens in write mode 1 and has no sector yet.
    EXPECT_EQ(f.entry.attr, 4 * 8 + 5);
    EXPECT_EQ(f.index, 3u);
    EXPECT_EQ(f.open_mode, 1u);
    EXPECT_EQ(f.entry.start, 0xFFFFu);
    ASSERT_EQ(romfs_close_file(&f), ROMFS_NOERR);
    romfs_list_entry e{};
    EXPECT_EQ(romfs_get_entry(longest.c_str(), &e), ROMFS_NOERR);
}

TEST_F(Files, ExistingFileRefusedButADirectoryOfTheNameIsNot)
{
    ASSERT_EQ(writeFile(v, "a", pattern(1)), ROMFS_NOERR);
    romfs_file f{};
    // An existing file blocks a create, and the refusal is also stored in the handle's status.
    EXPECT_EQ(romfs_create_file("a", &f, 0, 31, v.io.data()), ROMFS_ERR_FILE_EXISTS);
    EXPECT_EQ(f.status, ROMFS_ERR_FILE_EXISTS);

    ASSERT_EQ(romfs_mkdir_path("d", false, nullptr), ROMFS_NOERR);
    // A file may share its name with a directory. Both stay reachable, each through a lookup for
    // its own kind.
    ASSERT_EQ(writeFile(v, "d", pattern(2)), ROMFS_NOERR);
    romfs_dir d{};
    EXPECT_EQ(romfs_dir_open_path("d", &d), ROMFS_NOERR);
    EXPECT_EQ(readFile(v, "d"), pattern(2));
}

TEST_F(Files, ReadsStopAtTheEnd)
{
    const auto data = pattern(5000);
    ASSERT_EQ(writeFile(v, "a", data), ROMFS_NOERR);
    romfs_file f = openRead("a");
    std::vector<uint8_t> buf(8000);
    EXPECT_EQ(romfs_read_file(buf.data(), 100, &f), 100u);
    EXPECT_EQ(f.status, ROMFS_NOERR);
    // Only 4900 of the 8000 requested bytes remain. A short read sets EOF, and every later read
    // returns 0 with EOF.
    EXPECT_EQ(romfs_read_file(buf.data() + 100, 8000, &f), 4900u);
    EXPECT_EQ(f.status, ROMFS_ERR_EOF);
    buf.resize(5000);
    EXPECT_EQ(buf, data);
    EXPECT_EQ(romfs_read_file(buf.data(), 1, &f), 0u);
    EXPECT_EQ(f.status, ROMFS_ERR_EOF);
}

TEST_F(Files, ReadsNeverCrossASectorEnd)
{
    ASSERT_EQ(writeFile(v, "a", pattern(3 * kSector)), ROMFS_NOERR);
    romfs_file f = openRead("a");
    // Reading 5000 bytes from position 4000 takes 96 bytes from sector 0, 4096 from sector 1 and
    // 808 from sector 2. That makes three flash reads, each ending at or before a sector boundary.
    ASSERT_EQ(romfs_seek_file(&f, 4000, 0), ROMFS_NOERR);
    v.flash.resetCounters();
    std::vector<uint8_t> buf(5000);
    EXPECT_EQ(romfs_read_file(buf.data(), 5000, &f), 5000u);
    EXPECT_EQ(v.flash.reads, 3u);
    EXPECT_TRUE(v.flash.faults.empty());
    const auto data = pattern(3 * kSector);
    EXPECT_EQ(std::memcmp(buf.data(), data.data() + 4000, 5000), 0);
}

TEST_F(Files, WrongHandleKindIsAnOperationErrorWithNothingTransferred)
{
    ASSERT_EQ(writeFile(v, "a", pattern(10)), ROMFS_NOERR);
    romfs_file r = openRead("a");
    // A read handle cannot write. The call transfers nothing and sets OPERATION, yet closing the
    // handle still succeeds.
    EXPECT_EQ(romfs_write_file("abc", 3, &r), 0u);
    EXPECT_EQ(r.status, ROMFS_ERR_OPERATION);
    EXPECT_EQ(romfs_close_file(&r), ROMFS_NOERR);

    romfs_file w = create("b");
    uint8_t buf[4];
    // A write handle cannot read, seek or list its map table.
    EXPECT_EQ(romfs_read_file(buf, 4, &w), 0u);
    EXPECT_EQ(w.status, ROMFS_ERR_OPERATION);
    EXPECT_EQ(romfs_seek_file(&w, 0, 0), ROMFS_ERR_OPERATION);
    EXPECT_EQ(romfs_read_map_table(nullptr, 0, &w), 0u);
    EXPECT_EQ(w.status, ROMFS_ERR_OPERATION);
}

TEST_F(Files, Seek)
{
    const auto data = pattern(8192);
    ASSERT_EQ(writeFile(v, "a", data), ROMFS_NOERR);
    const auto chain = chainOf("a");
    ASSERT_EQ(chain.size(), 2u);

    // whence 0 counts from the start, 1 from the current position and 2 from the end. sector_index
    // picks the expected sector from the chain.
    struct Case {
        int32_t distance;
        int whence;
        uint32_t status;
        uint32_t position;
        uint32_t sector_index;
        uint32_t offset;
    };
    // For example, 5000 from the start lands in sector 1 at 5000 - 4096 = 904. Targets beyond the
    // end or before the start, whence 3 and INT32_MIN are all refused.
    const Case cases[] = {
        {0, 2, ROMFS_NOERR, 8192, 1, 0},
        {5000, 0, ROMFS_NOERR, 5000, 1, 904},
        {4096, 0, ROMFS_NOERR, 4096, 1, 0},
        {-1, 2, ROMFS_NOERR, 8191, 1, 4095},
        {0, 0, ROMFS_NOERR, 0, 0, 0},
        {8193, 0, ROMFS_ERR_OPERATION, 0, 0, 0},
        {-1, 0, ROMFS_ERR_OPERATION, 0, 0, 0},
        {1, 2, ROMFS_ERR_OPERATION, 0, 0, 0},
        {0, 3, ROMFS_ERR_OPERATION, 0, 0, 0},
        {INT32_MIN, 2, ROMFS_ERR_OPERATION, 0, 0, 0},
    };
    for (const auto &c : cases) {
        romfs_file f = openRead("a");
        EXPECT_EQ(romfs_seek_file(&f, c.distance, c.whence), c.status) << c.distance << "/" << c.whence;
        EXPECT_EQ(f.status, c.status);
        if (c.status != ROMFS_NOERR)
            continue;
        EXPECT_EQ(f.position, c.position);
        EXPECT_EQ(f.sector, chain[c.sector_index]);
        EXPECT_EQ(f.offset, c.offset);
        std::vector<uint8_t> buf(8192);
        const uint32_t n = romfs_read_file(buf.data(), 8192, &f);
        // After each successful seek, a read delivers exactly the bytes from the new position to
        // the end.
        EXPECT_EQ(n, 8192 - c.position);
        EXPECT_EQ(std::memcmp(buf.data(), data.data() + c.position, n), 0);
        EXPECT_EQ(f.status, ROMFS_ERR_EOF);
    }

    romfs_file f = openRead("a");
    ASSERT_EQ(romfs_seek_file(&f, 6000, 0), ROMFS_NOERR);
    // A relative seek: 6000 from the start, then 3000 back, puts the position at 3000.
    ASSERT_EQ(romfs_seek_file(&f, -3000, 1), ROMFS_NOERR);
    uint32_t told = 0;
    romfs_tell_file(&f, &told);
    EXPECT_EQ(told, 3000u);
    EXPECT_EQ(romfs_seek_file(nullptr, 0, 0), ROMFS_ERR_OPERATION);
}

TEST_F(Files, AppendRewritesTheLastSectorInPlaceThenGrows)
{
    const auto first = pattern(5000, 1), second = pattern(3192, 2);
    ASSERT_EQ(writeFile(v, "a", first), ROMFS_NOERR);
    const auto chain = chainOf("a");
    ASSERT_EQ(chain.size(), 2u);

    v.flash.resetCounters();
    romfs_file f{};
    // The file's last sector holds 5000 - 4096 = 904 bytes. Opening for append reads that sector
    // into io with one flash read and continues at offset 904.
    ASSERT_EQ(romfs_open_append("a", &f, 31, v.io.data()), ROMFS_NOERR);
    EXPECT_EQ(f.open_mode, 1u);
    EXPECT_EQ(f.sector, chain[1]);
    EXPECT_EQ(f.tail, 904u);
    EXPECT_EQ(f.offset, 904u);
    EXPECT_TRUE(f.tail_loaded);
    EXPECT_EQ(v.flash.reads, 1u);
    EXPECT_EQ(std::memcmp(v.io.data(), first.data() + 4096, 904), 0);

    // 904 + 3192 fills the sector exactly. It is erased and rewritten in place at chain[1] instead
    // of being moved.
    ASSERT_EQ(romfs_write_file(second.data(), 3192, &f), 3192u);
    EXPECT_EQ(f.entry.size, 8192u);
    EXPECT_EQ(v.flash.erases, 1u);
    ASSERT_EQ(v.flash.log.back().op, NorFlash::Op::Write);
    EXPECT_EQ(v.flash.log.back().offset, chain[1] * kSector);

    // The extra byte starts a third sector, which the close writes, giving 8193 bytes over three
    // sectors.
    ASSERT_EQ(romfs_write_file("!", 1, &f), 1u);
    ASSERT_EQ(romfs_close_file(&f), ROMFS_NOERR);
    EXPECT_EQ(f.entry.size, 8193u);
    EXPECT_TRUE(v.flash.faults.empty());

    ASSERT_TRUE(v.mount());
    auto expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    expected.push_back('!');
    EXPECT_EQ(readFile(v, "a"), expected);
    EXPECT_EQ(chainOf("a").size(), 3u);
}

TEST_F(Files, AppendAfterAWholeSectorStartsANewOne)
{
    const auto first = pattern(kSector, 1), second = pattern(10, 2);
    ASSERT_EQ(writeFile(v, "a", first), ROMFS_NOERR);
    romfs_file f{};
    ASSERT_EQ(romfs_open_append("a", &f, 31, v.io.data()), ROMFS_NOERR);
    // The last sector is full, so nothing is loaded into io. The new bytes go to a fresh sector
    // starting at offset 0.
    EXPECT_FALSE(f.tail_loaded);
    EXPECT_EQ(f.offset, 0u);
    ASSERT_EQ(romfs_write_file(second.data(), 10, &f), 10u);
    ASSERT_EQ(romfs_close_file(&f), ROMFS_NOERR);
    auto expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(readFile(v, "a"), expected);
}

TEST_F(Files, AppendToAMissingNameCreatesIt)
{
    romfs_file f{};
    // With the final argument true, appending to a missing path makes directory d and the file,
    // with attribute 9*8.
    ASSERT_EQ(romfs_open_append_path("d/new", &f, 9, v.io.data(), true), ROMFS_NOERR);
    EXPECT_EQ(f.entry.attr, 9 * 8);
    ASSERT_EQ(romfs_write_file("hello", 5, &f), 5u);
    ASSERT_EQ(romfs_close_file(&f), ROMFS_NOERR);
    const std::vector<uint8_t> hello{'h', 'e', 'l', 'l', 'o'};
    EXPECT_EQ(readFile(v, "/d/new"), hello);
    // A null io buffer is refused with NO_IO_BUFFER.
    EXPECT_EQ(romfs_open_append("a", &f, 31, nullptr), ROMFS_ERR_NO_IO_BUFFER);
}

TEST_F(Files, ReservedEntriesCanBeReadButNotDeletedOrAppended)
{
    TestVolume big(2 * kMiB, 32768);
    big.formatFresh();
    // The first 32768 flash bytes get a known pattern. Reading the firmware entry returns exactly
    // those bytes, and reading the flashlist entry returns the list table.
    for (uint32_t i = 0; i < 32768; ++i)
        big.flash.bytes[i] = uint8_t(i * 7);
    const auto firmware = big.flashBytes(0, 32768);
    EXPECT_EQ(readFile(big, "firmware"), firmware);
    EXPECT_EQ(readFile(big, "flashlist"), big.listOnFlash());

    big.flash.resetCounters();
    // For each reserved entry, delete, path delete and append are refused with no erase or write,
    // and the volume stays formatted.
    for (const char *name : {"firmware", "flashlist", "flashmap"}) {
        EXPECT_EQ(romfs_delete(name), ROMFS_ERR_OPERATION) << name;
        EXPECT_EQ(romfs_delete_path(name), ROMFS_ERR_OPERATION) << name;
        romfs_file f{};
        EXPECT_EQ(romfs_open_append(name, &f, 31, big.io.data()), ROMFS_ERR_OPERATION) << name;
        EXPECT_EQ(f.status, ROMFS_ERR_OPERATION);
    }
    EXPECT_EQ(big.flash.erases + big.flash.writes, 0u);
    EXPECT_TRUE(romfs_is_formatted());
}

TEST_F(Files, MapTableListsTheChain)
{
    ASSERT_EQ(writeFile(v, "a", pattern(5000)), ROMFS_NOERR);
    romfs_file f = openRead("a");
    uint16_t sectors[4] = {9, 9, 9, 9};
    // A capacity of 1 cannot hold the two-sector chain. The call returns 0 with BUFFER_TOO_SMALL,
    // sets sectors[0] to 0 and leaves sectors[1] untouched.
    EXPECT_EQ(romfs_read_map_table(sectors, 1, &f), 0u);
    EXPECT_EQ(f.status, ROMFS_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(sectors[0], 0);
    EXPECT_EQ(sectors[1], 9);
    EXPECT_EQ(romfs_read_map_table(sectors, 4, &f), 2u);
    EXPECT_EQ(f.status, ROMFS_NOERR);
    const uint32_t first = romfs_first_data_sector();
    EXPECT_EQ(sectors[0], first);
    EXPECT_EQ(sectors[1], first + 1);
    // With room to spare, the element after the chain is set to 0.
    EXPECT_EQ(sectors[2], 0);
}

TEST_F(Files, FullVolumeLosesTheChainAndChangesNothingOnFlash)
{
    // free_sectors is measured before "keep" takes one sector. The loop therefore uses every
    // sector that is left, and the single byte waits in io.
    const uint32_t free_sectors = romfs_free() / kSector;
    ASSERT_EQ(writeFile(v, "keep", pattern(100)), ROMFS_NOERR);
    const auto before = v.flash.bytes;
    const auto map_before = v.map;

    romfs_file f = create("big");
    const auto block = pattern(kSector);
    for (uint32_t i = 0; i + 1 < free_sectors; ++i)
        ASSERT_EQ(romfs_write_file(block.data(), kSector, &f), kSector);
    EXPECT_EQ(romfs_write_file(block.data(), 1, &f), 1u);
    // The next full-sector write needs a sector to flush into and finds none. It transfers
    // nothing, and the file's chain is dropped in memory.
    EXPECT_EQ(romfs_write_file(block.data(), kSector, &f), 0u);
    EXPECT_EQ(f.status, ROMFS_ERR_NO_SPACE);
    EXPECT_EQ(f.entry.start, 0xFFFFu);
    EXPECT_EQ(f.entry.size, 0u);
    EXPECT_EQ(v.map, map_before) << "the chain is released in memory";
    EXPECT_EQ(romfs_close_file(&f), ROMFS_ERR_NO_SPACE);

    // Data sectors were written, but the tables on flash still describe the old volume.
    EXPECT_EQ(v.listOnFlash(), std::vector<uint8_t>(before.begin() + flash_start, before.begin() + flash_start + flash_list_size));
    EXPECT_EQ(v.mapOnFlash(), std::vector<uint8_t>(before.begin() + flash_start + flash_list_size, before.begin() + flash_start + flash_list_size + flash_map_size));
    ASSERT_TRUE(v.mount());
    romfs_list_entry e{};
    EXPECT_EQ(romfs_get_entry("big", &e), ROMFS_ERR_NO_ENTRY);
    EXPECT_EQ(readFile(v, "keep"), pattern(100));
    EXPECT_TRUE(v.flash.faults.empty());
}

TEST_F(Files, OneTooManyOnAFullVolumeFailsAtTheClose)
{
    const uint32_t free_sectors = romfs_free() / kSector;
    romfs_file f = create("big");
    const auto block = pattern(kSector);
    // free_sectors full writes use every free sector. The 10 extra bytes can only be buffered, so
    // the close has nowhere to put them.
    for (uint32_t i = 0; i < free_sectors; ++i)
        ASSERT_EQ(romfs_write_file(block.data(), kSector, &f), kSector);
    ASSERT_EQ(romfs_write_file(block.data(), 10, &f), 10u);
    EXPECT_EQ(romfs_close_file(&f), ROMFS_ERR_NO_SPACE);
    ASSERT_TRUE(v.mount());
    // Nothing of "big" was committed: after the remount the free space is unchanged.
    EXPECT_EQ(romfs_free(), free_sectors * kSector);
}

TEST_F(Files, DeleteFreesSpaceAtOnceAndTheSlotOnlyAfterACollection)
{
    ASSERT_EQ(writeFile(v, "a", pattern(10000)), ROMFS_NOERR);
    const uint32_t before = romfs_free();
    v.flash.resetCounters();
    // A delete is a single table write. The 10000-byte file's three sectors (12288 bytes) are free
    // at once.
    ASSERT_EQ(romfs_delete("a"), ROMFS_NOERR);
    EXPECT_EQ(v.flash.writes, v.tableSectors());
    EXPECT_EQ(romfs_free(), before + 12288);
    EXPECT_EQ(romfs_delete("a"), ROMFS_ERR_NO_ENTRY);

    romfs_file f = create("b");
    // The deleted slot 3 is not reused yet, so "b" gets slot 4.
    EXPECT_EQ(f.index, 4u) << "the deleted slot 3 waits for the collector";
    romfs_close_file(&f);

    // Fill every remaining slot; the next create runs the collector and reuses slot 3.
    for (uint32_t i = 5; i < flash_list_size / 64; ++i) {
        romfs_file g = create(("n" + std::to_string(i)).c_str());
        ASSERT_EQ(g.index, i);
        ASSERT_EQ(romfs_close_file(&g), ROMFS_NOERR);
    }
    romfs_file last = create("last");
    EXPECT_EQ(last.index, 3u);
    romfs_close_file(&last);
    romfs_file none{};
    // After that no slot is left, free or deleted.
    EXPECT_EQ(romfs_create_file("none", &none, 0, 31, v.io.data()), ROMFS_ERR_NO_FREE_ENTRIES);
}

TEST_F(Files, DeleteChecksArguments)
{
    romfs_dir bogus{3, 0xFFFF};
    // Null names and handles give INVALID_DIR, and so does id 3, which no directory uses here. A
    // missing path, including the empty one, gives NO_ENTRY.
    EXPECT_EQ(romfs_delete(nullptr), ROMFS_ERR_INVALID_DIR);
    EXPECT_EQ(romfs_delete_in_dir(nullptr, "a"), ROMFS_ERR_INVALID_DIR);
    EXPECT_EQ(romfs_delete_in_dir(&bogus, "a"), ROMFS_ERR_INVALID_DIR);
    EXPECT_EQ(romfs_delete_path(nullptr), ROMFS_ERR_INVALID_DIR);
    EXPECT_EQ(romfs_delete_path("x/a"), ROMFS_ERR_NO_ENTRY);
    EXPECT_EQ(romfs_delete_path(""), ROMFS_ERR_NO_ENTRY);
}

TEST_F(Files, DeletingADirectoryNeedsItEmpty)
{
    ASSERT_EQ(writeFile(v, "d/f", pattern(1)), ROMFS_NOERR);
    // romfs_delete also removes directories, but only empty ones. Removing d frees its id, leaving
    // only the root's bit set.
    EXPECT_EQ(romfs_delete("d"), ROMFS_ERR_DIR_NOT_EMPTY);
    ASSERT_EQ(romfs_delete_path("d/f"), ROMFS_NOERR);
    ASSERT_EQ(romfs_delete("d"), ROMFS_NOERR);
    EXPECT_EQ(romfs_dir_used_mask, 1u);
    romfs_dir d{};
    EXPECT_EQ(romfs_dir_open_path("d", &d), ROMFS_ERR_NO_ENTRY);
}

// ---- sector failures ------------------------------------------------------

struct Step {
    NorFlash::Op op;
    uint32_t nth;
};

// Lists every erase from 1 to erases, then every write from 1 to writes, so each one is failed in
// its own run.
std::vector<Step> stepsOf(uint32_t erases, uint32_t writes)
{
    std::vector<Step> steps;
    for (uint32_t i = 1; i <= erases; ++i)
        steps.push_back({NorFlash::Op::Erase, i});
    for (uint32_t i = 1; i <= writes; ++i)
        steps.push_back({NorFlash::Op::Write, i});
    return steps;
}

TEST_F(Files, AFailedSectorOperationIsNeverReportedAsSuccess)
{
    ASSERT_EQ(writeFile(v, "old", pattern(6000, 7)), ROMFS_NOERR);
    const auto volume = v.flash.bytes;
    // "old" holds 6000 bytes. The new file is 3*4096 - 100 bytes: two full sectors are written
    // inside romfs_write_file, and the third, partial sector is written at the close.
    const uint32_t data_sectors = 3, table = v.tableSectors();
    const auto data = pattern(data_sectors * kSector - 100, 3);

    // Each run fails one erase or write of the three data sectors or of the table write. Before
    // each run the volume image is restored and remounted.
    for (const Step &step : stepsOf(data_sectors + table, data_sectors + table)) {
        v.flash.bytes = volume;
        ASSERT_TRUE(v.mount());
        v.flash.failNth(step.op, step.nth);
        romfs_file f = create("new");
        const uint32_t written = romfs_write_file(data.data(), uint32_t(data.size()), &f);
        const uint32_t closed = romfs_close_file(&f);
        v.flash.clearFailures();
        const bool in_data = step.nth <= data_sectors;
        SCOPED_TRACE((step.op == NorFlash::Op::Erase ? "erase " : "write ") + std::to_string(step.nth));
        EXPECT_EQ(closed, ROMFS_ERR_OPERATION);
        // A failure in the first two data sectors happens inside romfs_write_file, which then
        // reports 0 bytes. The third data sector fails only at the close.
        if (in_data && step.nth < data_sectors) {
            EXPECT_EQ(written, 0u);
            EXPECT_EQ(f.status, ROMFS_ERR_OPERATION);
        }
        EXPECT_TRUE(v.flash.faults.empty());

        const auto list_now = v.listOnFlash();
        const bool list_intact =
            std::equal(list_now.begin(), list_now.end(), volume.begin() + flash_start);
        if (in_data) {
            // Nothing of the new file reached the tables: the old volume survives whole.
            EXPECT_TRUE(list_intact);
            EXPECT_EQ(v.mapOnFlash(), std::vector<uint8_t>(volume.begin() + flash_start + flash_list_size,
                                                           volume.begin() + flash_start + flash_list_size + flash_map_size));
            ASSERT_TRUE(v.mount());
            EXPECT_EQ(readFile(v, "old"), pattern(6000, 7));
            romfs_list_entry e{};
            EXPECT_EQ(romfs_get_entry("new", &e), ROMFS_ERR_NO_ENTRY);
        } else if (step.op == NorFlash::Op::Erase && step.nth == data_sectors + 1) {
            // The list sector's erase failed before it changed anything.
            EXPECT_TRUE(list_intact);
        }
    }
}

// The second read fails, so the first sector's 4096 bytes are delivered with OPERATION.
TEST_F(Files, FailedReadsEndTheReadWithTheBytesSoFar)
{
    const auto data = pattern(3 * kSector);
    ASSERT_EQ(writeFile(v, "a", data), ROMFS_NOERR);
    romfs_file f = openRead("a");
    v.flash.failNth(NorFlash::Op::Read, 2);
    std::vector<uint8_t> buf(3 * kSector);
    EXPECT_EQ(romfs_read_file(buf.data(), 3 * kSector, &f), kSector);
    EXPECT_EQ(f.status, ROMFS_ERR_OPERATION);
    EXPECT_EQ(std::memcmp(buf.data(), data.data(), kSector), 0);
    // The position stays after the last byte delivered, so a retry continues there.
    EXPECT_EQ(romfs_read_file(buf.data() + kSector, 2 * kSector, &f), 2 * kSector);
    EXPECT_EQ(buf, data);

    // When the very first read fails, nothing is delivered.
    v.flash.failNth(NorFlash::Op::Read, 1);
    romfs_file g = openRead("a");
    EXPECT_EQ(romfs_read_file(buf.data(), 10, &g), 0u);
    EXPECT_EQ(g.status, ROMFS_ERR_OPERATION);
}

TEST_F(Files, FailedTailReadRefusesTheAppend)
{
    ASSERT_EQ(writeFile(v, "a", pattern(5000)), ROMFS_NOERR);
    // Opening for append reads the partly filled last sector (904 bytes). If that read fails, the
    // append is refused.
    v.flash.failNth(NorFlash::Op::Read, 1);
    romfs_file f{};
    EXPECT_EQ(romfs_open_append("a", &f, 31, v.io.data()), ROMFS_ERR_OPERATION);
    EXPECT_EQ(f.status, ROMFS_ERR_OPERATION);
}

TEST_F(Files, FailedInPlaceRewriteCommitsNothing)
{
    const auto data = pattern(5000);
    ASSERT_EQ(writeFile(v, "a", data), ROMFS_NOERR);
    const auto list = v.listOnFlash();
    romfs_file f{};
    ASSERT_EQ(romfs_open_append("a", &f, 31, v.io.data()), ROMFS_NOERR);
    v.flash.failNth(NorFlash::Op::Write, 1);
    const auto more = pattern(4000, 2);
    // 904 + 4000 bytes overflow the tail sector, so its in-place rewrite happens inside this call.
    // The failed write is reported as 0 bytes, and the close refuses to commit.
    EXPECT_EQ(romfs_write_file(more.data(), 4000, &f), 0u);
    EXPECT_EQ(f.status, ROMFS_ERR_OPERATION);
    EXPECT_EQ(romfs_close_file(&f), ROMFS_ERR_OPERATION);
    EXPECT_EQ(v.listOnFlash(), list);
}

} // namespace

namespace {

TEST(FilesMisuse, ASecondCreateBeforeTheCloseCannotOverwriteTheFirst)
{
    TestVolume v;
    v.formatFresh();
    // Each handle gets its own io buffer. Both are open for writing at the same time.
    std::vector<uint8_t> io2(kSector);
    romfs_file a{}, b{};
    ASSERT_EQ(romfs_create_file("a", &a, 0, 31, v.io.data()), ROMFS_NOERR);
    ASSERT_EQ(romfs_create_file("b", &b, 0, 31, io2.data()), ROMFS_NOERR);
    ASSERT_EQ(a.index, b.index) << "both were given the same free slot";
    ASSERT_EQ(romfs_write_file("aaaa", 4, &a), 4u);
    ASSERT_EQ(romfs_write_file("bbbb", 4, &b), 4u);
    // Only the first close commits. The second handle's close is refused, so after a remount "a"
    // still holds its own bytes.
    EXPECT_EQ(romfs_close_file(&a), ROMFS_NOERR);
    EXPECT_EQ(romfs_close_file(&b), ROMFS_ERR_OPERATION);
    ASSERT_TRUE(v.mount());
    EXPECT_EQ(readFile(v, "a"), (std::vector<uint8_t>{'a', 'a', 'a', 'a'}));
}

} // namespace

namespace {

TEST(FilesMisuse, WritingOnAfterAFailureCannotCommitATruncatedFile)
{
    TestVolume v;
    v.formatFresh();
    const auto list = v.listOnFlash();
    romfs_file f{};
    ASSERT_EQ(romfs_create_file("a", &f, 0, 31, v.io.data()), ROMFS_NOERR);
    const auto data = pattern(3 * kSector);
    // The first sector is written. The failed write of the second sector drops the chain and sets
    // OPERATION.
    ASSERT_EQ(romfs_write_file(data.data(), kSector, &f), kSector);
    v.flash.failNth(NorFlash::Op::Write, 1);
    EXPECT_EQ(romfs_write_file(data.data() + kSector, kSector, &f), 0u);
    EXPECT_EQ(f.status, ROMFS_ERR_OPERATION);
    // The first sector is gone from the chain; a later write must not start a new one.
    EXPECT_EQ(romfs_write_file(data.data() + 2 * kSector, kSector, &f), 0u);
    EXPECT_EQ(f.status, ROMFS_ERR_OPERATION);
    uint32_t told = 0;
    // tell still succeeds after the failure. The close refuses to commit, so the list on flash
    // stays as it was after the format.
    ASSERT_EQ(romfs_tell_file(&f, &told), ROMFS_NOERR);
    EXPECT_EQ(romfs_close_file(&f), ROMFS_ERR_OPERATION);
    EXPECT_EQ(v.listOnFlash(), list);
}

} // namespace
