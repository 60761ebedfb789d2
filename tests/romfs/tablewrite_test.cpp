// Table writes that touch only the table sectors that changed.
#include "volume_fixture.h"

#include <functional>

namespace {

// A 64 MiB volume holding a folder and a file, with the table shadow in use or not.
struct Scenario {
    explicit Scenario(bool shadowed) : volume(64 * kMiB, kMiB)
    {
        uint32_t m = 0, l = 0;
        romfs_get_buffers_sizes(volume.flash.size(), &m, &l);
        mapShadow.assign(m / 2, 0);
        listShadow.assign(l, 0);
        if (shadowed)
            romfs_set_table_shadow(mapShadow.data(), m, listShadow.data(), l);
        else
            romfs_set_table_shadow(nullptr, 0, nullptr, 0);
    }
    ~Scenario()
    {
        romfs_set_table_shadow(nullptr, 0, nullptr, 0);
        romfs_set_table_write_hook(nullptr, nullptr);
    }

    void prepare()
    {
        volume.formatFresh();
        romfs_dir d{};
        ASSERT_EQ(romfs_mkdir_path("/saves", false, &d), ROMFS_NOERR);
        ASSERT_EQ(writeFile(volume, "/saves/a.sav", pattern(3 * kSector + 5)), ROMFS_NOERR);
        ASSERT_EQ(writeFile(volume, "/b.bin", pattern(kSector, 2)), ROMFS_NOERR);
        // A fresh mount, as every operation of the device starts with one.
        ASSERT_TRUE(volume.mount());
        volume.flash.resetCounters();
        volume.flash.log.clear();
    }

    // Erases and writes that fall on the tables.
    uint32_t tableSectorWrites() const
    {
        const uint32_t begin = flash_start, end = flash_start + flash_list_size + flash_map_size;
        uint32_t n = 0;
        for (const NorFlash::Access &a : volume.flash.log)
            n += a.op == NorFlash::Op::Write && a.offset >= begin && a.offset < end;
        return n;
    }
    uint32_t tableSectorErases() const
    {
        const uint32_t begin = flash_start, end = flash_start + flash_list_size + flash_map_size;
        uint32_t n = 0;
        for (const NorFlash::Access &a : volume.flash.log)
            n += a.op == NorFlash::Op::Erase && a.offset >= begin && a.offset < end;
        return n;
    }

    TestVolume volume;
    std::vector<uint16_t> mapShadow;
    std::vector<uint8_t> listShadow;
};

struct Operation {
    const char *name;
    std::function<uint32_t(TestVolume &)> run;
    uint32_t tableSectors;  // written on a 64 MiB flash with the shadow
};

const Operation Operations[] = {
    {"delete", [](TestVolume &) { return romfs_delete_path("/b.bin"); }, 1},
    {"new folder", [](TestVolume &) { romfs_dir d{}; return romfs_mkdir_path("/music", false, &d); }, 1},
    {"rename", [](TestVolume &) { return romfs_rename_path("/b.bin", "/c.bin", false); }, 1},
    {"move into a folder", [](TestVolume &) { return romfs_rename_path("/b.bin", "/saves/b.bin", false); }, 1},
    {"upload into the root", [](TestVolume &v) { return writeFile(v, "/new.bin", pattern(2 * kSector, 3)); }, 2},
    {"remove a folder", [](TestVolume &) {
         const uint32_t rc = romfs_delete_path("/saves/a.sav");
         return rc != ROMFS_NOERR ? rc : romfs_rmdir_path("/saves");
     }, 2},  // two changes, one list sector each
    {"format", [](TestVolume &) { return romfs_format() == 1 ? uint32_t(ROMFS_NOERR) : uint32_t(ROMFS_ERR_OPERATION); }, 2},
};

} // namespace

// Each change writes only what changed, and leaves the flash exactly as a whole write does.
TEST(TableWrite, OnlyChangedSectorsAndTheSameBytes)
{
    for (const Operation &op : Operations) {
        std::vector<uint8_t> wholeResult;
        uint32_t wholeWrites = 0;
        {
            Scenario whole(false);
            whole.prepare();
            ASSERT_EQ(op.run(whole.volume), ROMFS_NOERR) << op.name;
            wholeResult = whole.volume.flash.bytes;
            wholeWrites = whole.tableSectorWrites();
        }
        Scenario changed(true);
        changed.prepare();
        ASSERT_EQ(op.run(changed.volume), ROMFS_NOERR) << op.name;
        EXPECT_TRUE(changed.volume.flash.faults.empty()) << op.name;
        EXPECT_EQ(changed.tableSectorWrites(), op.tableSectors) << op.name;
        EXPECT_EQ(changed.tableSectorErases(), op.tableSectors) << op.name;
        EXPECT_GT(wholeWrites, changed.tableSectorWrites()) << op.name;
        EXPECT_TRUE(changed.volume.flash.bytes == wholeResult) << op.name << ": flash differs from a whole write";
    }
}

TEST(TableWrite, NothingChangedWritesNothingAndAsksNoOne)
{
    Scenario s(true);
    s.prepare();
    int asked = 0;
    romfs_set_table_write_hook([](void *c) { ++*static_cast<int *>(c); return true; }, &asked);
    // Renaming a file onto its own name changes no byte of the tables.
    ASSERT_EQ(romfs_rename_path("/b.bin", "/b.bin", false), ROMFS_NOERR);
    EXPECT_EQ(s.volume.flash.erases, 0u);
    EXPECT_EQ(s.volume.flash.writes, 0u);
    EXPECT_EQ(asked, 0);

    ASSERT_EQ(romfs_delete_path("/b.bin"), ROMFS_NOERR);
    EXPECT_EQ(asked, 1);
}

// The hook sees the whole change before anything is erased, and can stop it.
TEST(TableWrite, HookSeesTheChangeAndCanRefuseIt)
{
    Scenario s(true);
    s.prepare();
    const std::vector<uint8_t> before = s.volume.flash.bytes;
    struct Seen {
        uint32_t changed = 0;
        uint32_t erasesAtCall = 0;
    } seen;
    romfs_set_table_write_hook(
        [](void *c) {
            auto *seen = static_cast<Seen *>(c);
            for (uint32_t i = 0; i < romfs_table_sector_count(); ++i) {
                romfs_table_sector sector{};
                EXPECT_TRUE(romfs_table_sector_at(i, &sector));
                EXPECT_NE(sector.on_flash, nullptr);
                seen->changed += romfs_table_sector_changed(i);
            }
            return false;
        },
        &seen);
    EXPECT_EQ(romfs_delete_path("/b.bin"), ROMFS_ERR_OPERATION);
    EXPECT_EQ(seen.changed, 1u);
    EXPECT_EQ(s.volume.flash.erases, 0u);
    EXPECT_TRUE(s.volume.flash.bytes == before);
}

// After a failed table write the engine cannot know what a half-done sector holds, so the next
// write in the same mount writes every table sector again.
TEST(TableWrite, AfterAFailureEverySectorIsWrittenAgain)
{
    Scenario s(true);
    s.prepare();
    s.volume.flash.failNth(NorFlash::Op::Write, 1);
    EXPECT_EQ(romfs_delete_path("/b.bin"), ROMFS_ERR_OPERATION);
    s.volume.flash.clearFailures();
    s.volume.flash.log.clear();
    romfs_dir d{};
    ASSERT_EQ(romfs_mkdir_path("/music", false, &d), ROMFS_NOERR);
    EXPECT_EQ(s.tableSectorWrites(), s.volume.tableSectors());

    // A fresh mount knows the flash again.
    ASSERT_TRUE(s.volume.mount());
    s.volume.flash.log.clear();
    ASSERT_EQ(romfs_mkdir_path("/docs", false, &d), ROMFS_NOERR);
    EXPECT_EQ(s.tableSectorWrites(), 1u);
}

TEST(TableWrite, SectorsInTableOrder)
{
    Scenario s(true);
    s.prepare();
    const uint32_t count = romfs_table_sector_count();
    ASSERT_EQ(count, (flash_list_size + flash_map_size) / kSector);
    for (uint32_t i = 0; i < count; ++i) {
        romfs_table_sector sector{};
        ASSERT_TRUE(romfs_table_sector_at(i, &sector));
        EXPECT_EQ(sector.offset, flash_start + i * kSector);
        EXPECT_TRUE(std::memcmp(sector.in_memory, s.volume.flash.bytes.data() + sector.offset, kSector) == 0);
        EXPECT_FALSE(romfs_table_sector_changed(i));
    }
    romfs_table_sector past{};
    EXPECT_FALSE(romfs_table_sector_at(count, &past));
}

// A shadow sized for another flash is neither written by a mount nor trusted by a table write.
TEST(TableWrite, AShadowOfAnotherGeometryIsIgnored)
{
    std::vector<uint16_t> smallMap(64, 0x1234);
    std::vector<uint8_t> smallList(64, 0x56);
    TestVolume volume(64 * kMiB, kMiB);
    romfs_set_table_shadow(smallMap.data(), uint32_t(smallMap.size() * 2), smallList.data(), uint32_t(smallList.size()));
    volume.formatFresh();
    ASSERT_TRUE(volume.mount());
    volume.flash.resetCounters();
    romfs_dir d{};
    ASSERT_EQ(romfs_mkdir_path("/music", false, &d), ROMFS_NOERR);
    EXPECT_EQ(volume.flash.writes, volume.tableSectors());
    EXPECT_EQ(smallMap, std::vector<uint16_t>(64, 0x1234));
    EXPECT_EQ(smallList, std::vector<uint8_t>(64, 0x56));
    romfs_set_table_shadow(nullptr, 0, nullptr, 0);
}

// A group of changes reaches flash in one table write, or not at all.
TEST(TableWrite, AGroupIsOneTableWriteOrNone)
{
    for (bool commit : {true, false}) {
        Scenario s(true);
        s.prepare();
        const std::vector<uint8_t> before = s.volume.flash.bytes;
        int writes = 0;
        romfs_set_table_write_hook([](void *c) { ++*static_cast<int *>(c); return true; }, &writes);
        romfs_begin_change();
        ASSERT_EQ(writeFile(s.volume, "/new/deeper/file.bin", pattern(3 * kSector, 4)), ROMFS_NOERR);
        EXPECT_EQ(writes, 0);
        EXPECT_EQ(romfs_end_change(commit), ROMFS_NOERR);
        if (commit) {
            EXPECT_EQ(writes, 1);
            ASSERT_TRUE(s.volume.mount());
            EXPECT_EQ(readFile(s.volume, "/new/deeper/file.bin"), pattern(3 * kSector, 4));
        } else {
            EXPECT_EQ(writes, 0);
            // Memory holds what flash never will: nothing more until the next mount.
            romfs_dir d{};
            EXPECT_EQ(romfs_mkdir_path("/other", false, &d), ROMFS_ERR_OPERATION);
            ASSERT_TRUE(s.volume.mount());
            EXPECT_EQ(romfs_dir_open_path("/new", &d), ROMFS_ERR_NO_ENTRY);
            // Only the file's data sectors were written, into sectors the flash still calls free.
            const uint32_t tables_end = flash_start + flash_list_size + flash_map_size;
            for (uint32_t o = 0; o < tables_end; o += kSector)
                EXPECT_TRUE(std::equal(before.begin() + o, before.begin() + o + kSector, s.volume.flash.bytes.begin() + o));
        }
    }
}
