/*
 * Checks the virtual cartridge against the rules the device keeps: commands and their
 * acknowledgements, the SPI mode that sector erases and writes need, NOR programming that only
 * clears bits, range checks, counters and delays. The image tests attach a flash file and check
 * that each erase and write reaches the file in place before it is answered, and that inode, links
 * and permissions survive. They also check that a failed or truncated image is reported and never
 * served. Most tests use the 16-sector flash from smallFlash, and the SpiCartridge fixture starts
 * in SPI mode, which costs one command in its counters.
 */
#include "virtualcartridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using sim::CartridgeConfig;
using sim::VirtualCartridge;

namespace {

constexpr uint32_t Sector = ROMFS_SECTOR_SIZE;

// Sixteen sectors of 4096 bytes with the volume at sector 2, and a version unlike the default
// 0x0103 so InfoReportsConfiguredValues can tell them apart.
CartridgeConfig smallFlash()
{
    CartridgeConfig config;
    config.flashSize = 16 * Sector;
    config.volumeStart = 2 * Sector;
    config.version = 0x0205;
    return config;
}

// One sector of bytes seed + 7*i, wrapping mod 256, so neighbouring bytes differ and seeds give
// different sectors: pattern(5) starts 5, 12, 19.
std::vector<uint8_t> pattern(uint8_t seed)
{
    std::vector<uint8_t> data(Sector);
    for (uint32_t i = 0; i < Sector; ++i)
        data[i] = uint8_t(seed + i * 7);
    return data;
}

// A cartridge already switched to SPI mode, as the device leaves it before sector work.
struct SpiCartridge : ::testing::Test {
    // Switching here counts one command, which the counter checks in the tests include.
    SpiCartridge() { EXPECT_EQ(cart.command(CMD_SPI_MODE).type, ACK_OK); }
    VirtualCartridge cart{smallFlash()};
};

class TempDir {
public:
    TempDir()
    {
        std::string name = (std::filesystem::temp_directory_path() / "vcart-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX inside name's own buffer, so name holds the created
        // folder's path when it succeeds.
        m_path = mkdtemp(name.data()) ? name : std::string();
    }
    // The folder and every image in it are removed when the test ends, even when an assertion
    // returns early.
    ~TempDir() { std::filesystem::remove_all(m_path); }
    std::string file(const std::string &name) const { return m_path + "/" + name; }
    const std::string &path() const { return m_path; }

private:
    std::string m_path;
};

// Reads the whole file as bytes; a file that cannot be opened yields an empty vector, which
// differs from any expected image.
std::vector<uint8_t> fileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(VirtualCartridgeCommands, InfoReportsDefaultGeometryAndVersion)
{
    VirtualCartridge cart;
    const ack_header ack = cart.command(CMD_INFO);
    // Copies of the packed record's fields: a reference to one may be misaligned.
    const uint32_t start = ack.start, size = ack.size, version = ack.version;
    EXPECT_EQ(ack.type, ACK_OK);
    // With the default configuration the volume starts at 1 MiB in a 64 MiB flash, and the flash
    // vector has that full size.
    EXPECT_EQ(start, 1u * 1024 * 1024);
    EXPECT_EQ(size, 64u * 1024 * 1024);
    EXPECT_EQ(version, 0x0103u);
    EXPECT_EQ(cart.flash().size(), 64u * 1024 * 1024);
}

TEST(VirtualCartridgeCommands, InfoReportsConfiguredValues)
{
    VirtualCartridge cart(smallFlash());
    const ack_header ack = cart.command(CMD_INFO);
    const uint32_t start = ack.start, size = ack.size, version = ack.version;
    EXPECT_EQ(start, 2 * Sector);
    EXPECT_EQ(size, 16 * Sector);
    EXPECT_EQ(version, 0x0205u);
}

TEST(VirtualCartridgeCommands, ModeFollowsSpiQuadAndRestarts)
{
    VirtualCartridge cart(smallFlash());
    EXPECT_FALSE(cart.inSpiMode());
    // Both restart commands leave SPI mode, so each round must switch it on again first.
    for (uint16_t restart : {CMD_REBOOT, CMD_BOOTLOADER}) {
        EXPECT_EQ(cart.command(CMD_SPI_MODE).type, ACK_OK);
        EXPECT_TRUE(cart.inSpiMode());
        EXPECT_EQ(cart.command(restart).type, ACK_OK);
        EXPECT_FALSE(cart.inSpiMode());
    }
    cart.command(CMD_SPI_MODE);
    // Quad mode ends SPI mode too, as the restarts do.
    EXPECT_EQ(cart.command(CMD_QUAD_MODE).type, ACK_OK);
    EXPECT_FALSE(cart.inSpiMode());
}

TEST(VirtualCartridgeCommands, UnknownAndUsbOnlyCodesAreRefused)
{
    VirtualCartridge cart(smallFlash());
    // Eight codes, each counted once as a command and once as a refusal, so both counters reach 8.
    for (uint16_t code : {0x0000, 0x2346, 0x2348, 0x2349, 0x234A, 0x234B, 0x2350, 0xFFFF}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(cart.command(code).type, ACK_REFUSED);
    }
    EXPECT_EQ(cart.counters().commands, 8u);
    EXPECT_EQ(cart.counters().refusals, 8u);
}

TEST(VirtualCartridgeMode, SectorChangesOutsideSpiModeAreRefusedAndCounted)
{
    VirtualCartridge cart(smallFlash());
    const auto data = pattern(1);
    // A fresh cartridge is not in SPI mode, so erase and write are refused, each counting a mode
    // violation, and the flash stays at its blank 0xFF.
    EXPECT_FALSE(cart.erase(0));
    EXPECT_FALSE(cart.write(0, data.data()));
    EXPECT_EQ(cart.counters().modeViolations, 2u);
    EXPECT_TRUE(std::all_of(cart.flash().begin(), cart.flash().end(), [](uint8_t b) { return b == 0xFF; }));

    // Reads cannot be refused on the wire; they are served and counted.
    std::vector<uint8_t> buffer(16, 0);
    EXPECT_TRUE(cart.read(0, buffer.data(), 16));
    EXPECT_EQ(buffer, std::vector<uint8_t>(16, 0xFF));
    // Third mode violation: the two refused changes plus this read.
    EXPECT_EQ(cart.counters().modeViolations, 3u);
    EXPECT_FALSE(cart.isDirty());
}

TEST_F(SpiCartridge, EraseThenWriteStoresTheSectorExactly)
{
    const auto data = pattern(3);
    // Sector 5 begins at offset 5 * 4096 = 20480; the checks after the read look at the byte on
    // either side of it.
    ASSERT_TRUE(cart.erase(5 * Sector));
    ASSERT_TRUE(cart.write(5 * Sector, data.data()));
    std::vector<uint8_t> back(Sector);
    ASSERT_TRUE(cart.read(5 * Sector, back.data(), Sector));
    EXPECT_EQ(back, data);
    // Erasing before writing keeps the NOR rules, so no violation of either kind is counted.
    EXPECT_EQ(cart.counters().norViolations, 0u);
    EXPECT_EQ(cart.counters().modeViolations, 0u);
    // Neighbours stay blank.
    EXPECT_EQ(cart.flash()[5 * Sector - 1], 0xFF);
    EXPECT_EQ(cart.flash()[6 * Sector], 0xFF);
    // Held in memory only: there is no file to flush.
    EXPECT_FALSE(cart.isDirty());
}

TEST_F(SpiCartridge, EraseSetsTheWholeSectorToFF)
{
    // With the whole flash zeroed, the erase's reach is visible: only bytes 4096 to 8191 turn to
    // 0xFF, while bytes 4095 and 8192 keep 0x00.
    std::fill(cart.flash().begin(), cart.flash().end(), 0x00);
    ASSERT_TRUE(cart.erase(Sector));
    EXPECT_EQ(cart.flash()[Sector - 1], 0x00);
    EXPECT_TRUE(std::all_of(cart.flash().begin() + Sector, cart.flash().begin() + 2 * Sector,
                            [](uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(cart.flash()[2 * Sector], 0x00);
}

TEST_F(SpiCartridge, WriteOverUnerasedSectorOnlyClearsBitsAndCountsAViolation)
{
    std::vector<uint8_t> first(Sector, 0xF0), second(Sector, 0x0F);
    // Writing over fresh 0xFF flash without an erase is no violation. The second write would need
    // bits to rise, so it counts one and stores 0xF0 AND 0x0F = 0x00.
    ASSERT_TRUE(cart.write(0, first.data()));
    EXPECT_EQ(cart.counters().norViolations, 0u);
    ASSERT_TRUE(cart.write(0, second.data()));
    EXPECT_EQ(cart.counters().norViolations, 1u);
    EXPECT_EQ(cart.flash()[0], 0x00);
    EXPECT_EQ(cart.flash()[Sector - 1], 0x00);

    // Clearing further bits of a programmed sector is legal NOR programming.
    std::vector<uint8_t> zeros(Sector, 0x00);
    ASSERT_TRUE(cart.write(0, zeros.data()));
    EXPECT_EQ(cart.counters().norViolations, 1u);
}

TEST_F(SpiCartridge, RequestsOutsideTheFlashAreRefusedWithoutTouchingIt)
{
    const auto data = pattern(9);
    const uint32_t size = 16 * Sector;
    struct Case {
        const char *what;
        uint32_t offset;
    };
    // Offset 100 is off a sector boundary, size - 1 and size leave no whole sector inside the
    // flash, and 0xFFFFF000 is aligned but far past the end; each case refuses both erase and
    // write, 8 refusals.
    for (const Case &c : {Case{"misaligned", 100}, Case{"last byte", size - 1}, Case{"end", size},
                          Case{"far", 0xFFFFF000u}}) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(cart.erase(c.offset));
        EXPECT_FALSE(cart.write(c.offset, data.data()));
    }
    std::vector<uint8_t> buffer(Sector, 0x5A);
    // From ten bytes before the end, 11 bytes overshoot by one; the next read starts past the end,
    // and its end would wrap to 1 in 32 bits. Both refusals bring the count to 10 and leave the
    // 0x5A buffer untouched.
    EXPECT_FALSE(cart.read(size - 10, buffer.data(), 11));
    EXPECT_FALSE(cart.read(0xFFFFFFFFu, buffer.data(), 2));
    EXPECT_EQ(buffer, std::vector<uint8_t>(Sector, 0x5A));
    // A read that ends exactly at the end of the flash is allowed, and so is an empty read at the
    // end offset.
    EXPECT_TRUE(cart.read(size - 10, buffer.data(), 10));
    EXPECT_TRUE(cart.read(size, buffer.data(), 0));
    EXPECT_TRUE(std::all_of(cart.flash().begin(), cart.flash().end(), [](uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(cart.counters().refusals, 10u);
}

TEST_F(SpiCartridge, ReadNeedNotBeAligned)
{
    const auto data = pattern(5);
    ASSERT_TRUE(cart.write(Sector, data.data()));
    std::vector<uint8_t> back(100);
    // Offset 4096 + 4000 with 100 bytes: the first 96 come from bytes 4000 to 4095 of the written
    // sector, the last 4 from sector 2, still blank.
    ASSERT_TRUE(cart.read(Sector + 4000, back.data(), 100));
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + 96, data.begin() + 4000));
    EXPECT_EQ(back[96], 0xFF);
}

TEST_F(SpiCartridge, CountsEveryRequestByKind)
{
    const auto data = pattern(0);
    std::vector<uint8_t> buffer(Sector);
    // beginRequest only counts requests; it adds nothing to commands, erases, writes or reads.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(cart.beginRequest());
    cart.erase(0);
    cart.write(0, data.data());
    cart.write(Sector, data.data());
    cart.read(0, buffer.data(), Sector);
    cart.command(CMD_INFO);
    const auto &counters = cart.counters();
    EXPECT_EQ(counters.requests, 5u);
    EXPECT_EQ(counters.commands, 2u);  // the fixture's SPI mode and INFO
    EXPECT_EQ(counters.erases, 1u);
    EXPECT_EQ(counters.writes, 2u);
    EXPECT_EQ(counters.reads, 1u);
    EXPECT_EQ(counters.refusals, 0u);
}

TEST_F(SpiCartridge, DelaysEachKindOfSectorOperation)
{
    using Clock = std::chrono::steady_clock;
    const auto data = pattern(4);
    std::vector<uint8_t> buffer(16);
    // The three delays are for erase, write and read in that order, as the cases below pair them,
    // and each call must last at least its own delay.
    cart.setDelaysMs(60, 40, 20);
    struct Case {
        const char *what;
        std::function<bool()> run;
        int ms;
    };
    const Case cases[] = {
        {"erase", [&] { return cart.erase(0); }, 60},
        {"write", [&] { return cart.write(0, data.data()); }, 40},
        {"read", [&] { return cart.read(0, buffer.data(), 16); }, 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto begin = Clock::now();
        EXPECT_TRUE(c.run());
        // Only a lower bound is checked, since a busy machine can make any call slower.
        EXPECT_GE(Clock::now() - begin, std::chrono::milliseconds(c.ms));
    }
}

TEST(VirtualCartridgeImage, MissingFileIsCreatedBlank)
{
    TempDir dir;
    VirtualCartridge cart(smallFlash());
    std::string error;
    // With no file at the path, opening creates one of 16 sectors of 0xFF, the flash's blank
    // state.
    ASSERT_TRUE(cart.openImage(dir.file("cart.img"), &error)) << error;
    const auto bytes = fileBytes(dir.file("cart.img"));
    EXPECT_EQ(bytes, std::vector<uint8_t>(16 * Sector, 0xFF));
    EXPECT_FALSE(cart.isDirty());
}

// Each acknowledged erase and write is in the file at once, before any flush, so a program killed
// right after an answer has lost nothing; the image is written in place, never replaced.
TEST(VirtualCartridgeImage, WritesReachTheFileBeforeTheyAreAnswered)
{
    TempDir dir;
    const std::string path = dir.file("cart.img");
    VirtualCartridge cart(smallFlash());
    ASSERT_TRUE(cart.openImage(path, nullptr));
    // Comparing the inode before and after shows the image is written in place; a new file renamed
    // over it would have a new inode.
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    cart.command(CMD_SPI_MODE);
    const auto data = pattern(11);
    ASSERT_TRUE(cart.erase(3 * Sector));
    ASSERT_TRUE(cart.write(3 * Sector, data.data()));
    std::vector<uint8_t> expected(16 * Sector, 0xFF);
    std::copy(data.begin(), data.end(), expected.begin() + 3 * Sector);
    EXPECT_EQ(fileBytes(path), expected);
    // The bytes are already in the file, yet the cartridge stays dirty until a flush.
    EXPECT_TRUE(cart.isDirty());

    // The end of an operation flushes it.
    EXPECT_EQ(cart.command(CMD_QUAD_MODE).type, ACK_OK);
    EXPECT_FALSE(cart.isDirty());
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    VirtualCartridge again(smallFlash());
    // A second cartridge reading the same file sees the whole change.
    ASSERT_TRUE(again.openImage(path, nullptr));
    EXPECT_EQ(again.contents(), expected);
    // Only the image is left in the folder: no temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// An image reached through a link is changed where it lies: the link stays a link, a second name
// sees the change, and the file keeps the permissions its owner gave it.
TEST(VirtualCartridgeImage, LinksAndPermissionsSurviveWrites)
{
    struct Case {
        const char *what;
        std::function<void(const std::string &target, const std::string &name)> link;
    };
    const Case cases[] = {
        {"symlink", [](const std::string &t, const std::string &n) { std::filesystem::create_symlink(t, n); }},
        {"hard link", [](const std::string &t, const std::string &n) { std::filesystem::create_hard_link(t, n); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string target = dir.file("real.img");
        const std::string name = dir.file("link.img");
        {
            // This cartridge creates the blank 64 KiB target and closes it at the end of the
            // scope, before the mode and the link are set.
            VirtualCartridge make(smallFlash());
            ASSERT_TRUE(make.openImage(target, nullptr));
        }
        // 0600 is the mode the target must still have after the writes made through the link.
        ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
        c.link(target, name);
        // A hard link must stay a plain file and a symlink a symlink, so the check after the
        // writes compares with what the name was.
        const bool wasSymlink = std::filesystem::is_symlink(name);

        VirtualCartridge cart(smallFlash());
        ASSERT_TRUE(cart.openImage(name, nullptr));
        cart.command(CMD_SPI_MODE);
        const auto data = pattern(5);
        ASSERT_TRUE(cart.erase(4 * Sector));
        ASSERT_TRUE(cart.write(4 * Sector, data.data()));
        std::string error;
        ASSERT_TRUE(cart.sync(&error)) << error;

        EXPECT_EQ(std::filesystem::is_symlink(name), wasSymlink);
        // The data is read through the target's own name, so the change must have gone to the
        // shared file, not to a copy under the link's name.
        const auto bytes = fileBytes(target);
        ASSERT_EQ(bytes.size(), size_t(16 * Sector));
        EXPECT_TRUE(std::equal(data.begin(), data.end(), bytes.begin() + 4 * Sector));
        struct stat info {};
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
}

TEST(VirtualCartridgeImage, RefusesAFileOfTheWrongSize)
{
    TempDir dir;
    const std::string path = dir.file("short.img");
    {
        std::ofstream out(path, std::ios::binary);
        // 17 bytes of text, so the size check fails, and the file must be left at that length.
        out << "not a flash image";
    }
    VirtualCartridge cart(smallFlash());
    std::string error;
    EXPECT_FALSE(cart.openImage(path, &error));
    // The message names the size expected, 16 sectors of 4096 bytes.
    EXPECT_NE(error.find("expected 65536"), std::string::npos) << error;
    EXPECT_EQ(fileBytes(path).size(), 17u);  // left alone
}

TEST(VirtualCartridgeImage, WithoutAnImageThereIsNothingToFlush)
{
    VirtualCartridge cart(smallFlash());
    std::string error;
    // There is no file to flush, so both an explicit sync and the PROXY_SYNC command succeed.
    EXPECT_TRUE(cart.sync(&error));
    EXPECT_EQ(cart.command(CMD_PROXY_SYNC).type, ACK_OK);
}

// An image that cannot be opened leaves nothing of itself, nor of the image opened before, to
// serve, and no file to write to.
TEST(VirtualCartridgeImage, AFailedOpenLeavesABlankFlashAttachedToNoFile)
{
    TempDir dir;
    CartridgeConfig config = smallFlash();
    // One sector of 4096 bytes, so each failed open names expected 4096 and a blank flash is 4096
    // bytes of 0xFF.
    config.flashSize = Sector;
    const std::string good = dir.file("good.img");
    const auto content = pattern(21);
    {
        std::ofstream out(good, std::ios::binary);
        out.write(reinterpret_cast<const char *>(content.data()), std::streamsize(content.size()));
    }
    const std::string wrongSize = dir.file("short.img");
    {
        std::ofstream out(wrongSize, std::ios::binary);
        out << "not a flash image";
    }

    struct Case {
        const char *what;
        std::string path;
        const char *message;
    };
    const Case cases[] = {
        {"wrong size", wrongSize, "expected 4096"},
        {"not a file", dir.path(), "is not a regular file"},
        {"missing folder", dir.file("gone/cart.img"), "cannot create"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        {
            // good.img is rewritten for each case because the previous round's erase reached it.
            std::ofstream out(good, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char *>(content.data()), std::streamsize(content.size()));
        }
        VirtualCartridge cart(config);
        std::string error;
        ASSERT_TRUE(cart.openImage(good, &error)) << error;
        ASSERT_EQ(cart.contents(), content);
        cart.command(CMD_SPI_MODE);
        // This erase reaches good.img, which then holds 4096 bytes of 0xFF.
        ASSERT_TRUE(cart.erase(0));  // a change that reaches the image before

        // The failed open must drop the earlier image: the flash turns blank and clean, and the
        // write below must not reach good.img.
        EXPECT_FALSE(cart.openImage(c.path, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(cart.flash(), std::vector<uint8_t>(Sector, 0xFF));
        EXPECT_FALSE(cart.isDirty());
        const auto data = pattern(9);
        ASSERT_TRUE(cart.write(0, data.data()));
        // good.img keeps the erase made before the failed open and none of the pattern-9 write
        // made after it.
        EXPECT_EQ(fileBytes(good), [&] {
            auto erased = content;
            std::fill(erased.begin(), erased.end(), 0xFF);
            return erased;
        }());
    }
}

// With an image the file is the flash: an erase sets its sector to 0xFF, programming only clears
// bits (keeping the AND where a bit would have to rise), and nothing else of the file changes.
TEST(VirtualCartridgeImage, TheFileFollowsTheNorRules)
{
    TempDir dir;
    const std::string path = dir.file("cart.img");
    // A non-blank pattern, 13*i + 1 mod 256, so a byte changed outside the intended sector shows
    // in the whole-file comparison.
    std::vector<uint8_t> expected(16 * Sector);
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = uint8_t(i * 13 + 1);
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(expected.data()), std::streamsize(expected.size()));
    }
    VirtualCartridge cart(smallFlash());
    std::string error;
    ASSERT_TRUE(cart.openImage(path, &error)) << error;
    cart.command(CMD_SPI_MODE);

    struct Step {
        const char *what;
        bool erase;
        uint32_t sector;
        uint8_t fill;          // written, or for an erase what the sector must hold after it
        uint8_t holds;         // the sector's bytes after a write
        uint64_t violations;   // counted so far
    };
    // Sector 2 goes to 0xF0 then 0x30, which only clears bits. Writing 0x0F over 0x30 needs bits
    // to rise, so it gives 0x30 AND 0x0F = 0x00 and the first violation. A later erase does not
    // reset the count. Sector 15 starts at 61440, the last 4096 bytes of the file.
    const Step steps[] = {
        {"erase", true, 2, 0, 0xFF, 0},
        {"program an erased sector", false, 2, 0xF0, 0xF0, 0},
        {"clear more bits", false, 2, 0x30, 0x30, 0},
        {"raise bits", false, 2, 0x0F, 0x00, 1},
        {"erase after a violation", true, 2, 0, 0xFF, 1},
        {"the last sector", true, 15, 0, 0xFF, 1},
        {"program the last sector", false, 15, 0x5A, 0x5A, 1},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        const std::vector<uint8_t> data(Sector, step.fill);
        ASSERT_TRUE(step.erase ? cart.erase(step.sector * Sector) : cart.write(step.sector * Sector, data.data()));
        // Only the step's sector changes in expected, so the whole-file comparison also shows that
        // no other byte moved.
        std::fill_n(expected.begin() + step.sector * Sector, Sector, step.holds);
        EXPECT_EQ(fileBytes(path), expected);
        std::vector<uint8_t> back(Sector);
        ASSERT_TRUE(cart.read(step.sector * Sector, back.data(), Sector));
        EXPECT_EQ(back, std::vector<uint8_t>(Sector, step.holds));
        EXPECT_EQ(cart.counters().norViolations, step.violations);
    }
    // Programming over a sector the image held from the start keeps the AND with what it held.
    const auto data = pattern(3);
    // Sector 7 was never erased and holds the file's original bytes, so the write can only clear
    // bits of them.
    ASSERT_TRUE(cart.write(7 * Sector, data.data()));
    for (uint32_t i = 0; i < Sector; ++i)
        expected[7 * Sector + i] &= data[i];
    EXPECT_EQ(fileBytes(path), expected);
    EXPECT_EQ(cart.contents(), expected);
}

// Something else cuts the image short while it is served: what it held past the cut is gone, and
// the cartridge says so rather than serve it as blank or grow the file back over a hole of zeros.
TEST(VirtualCartridgeImage, AnImageCutShortWhileOpenFailsPastTheCut)
{
    TempDir dir;
    const std::string path = dir.file("cart.img");
    VirtualCartridge cart(smallFlash());
    ASSERT_TRUE(cart.openImage(path, nullptr));
    cart.command(CMD_SPI_MODE);
    // The file is cut to 8 sectors, 32768 bytes, while the cartridge holds it open.
    ASSERT_EQ(::truncate(path.c_str(), 8 * Sector), 0);

    std::vector<uint8_t> buffer(Sector);
    // Sector 7 lies wholly before the cut, so it is still served.
    EXPECT_TRUE(cart.read(7 * Sector, buffer.data(), Sector));
    EXPECT_EQ(buffer, std::vector<uint8_t>(Sector, 0xFF));
    const auto data = pattern(2);
    struct Case {
        const char *what;
        std::function<bool()> run;
    };
    // Each case touches bytes at or after 32768: the first read spans 32758 to 32777, and the
    // others start at sector 12.
    const Case cases[] = {
        {"read across the cut", [&] { return cart.read(8 * Sector - 10, buffer.data(), 20); }},
        {"read past it", [&] { return cart.read(12 * Sector, buffer.data(), Sector); }},
        {"erase past it", [&] { return cart.erase(12 * Sector); }},
        {"write past it", [&] { return cart.write(12 * Sector, data.data()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        cart.beginRequest();
        EXPECT_FALSE(c.run());
        // The file error names the full size the image should have, 65536 bytes.
        EXPECT_NE(cart.fileError().find("ended before 65536 bytes"), std::string::npos) << cart.fileError();
    }
    // All four failures count as refusals, and none of them grows the file back to 65536 bytes.
    EXPECT_EQ(cart.counters().refusals, 4u);
    EXPECT_EQ(fileBytes(path), std::vector<uint8_t>(8 * Sector, 0xFF));
}

// A command costs what it touches: a cartridge on a large image reads and changes a few sectors
// of it without taking memory of the image's size.
TEST(VirtualCartridgeImage, MemoryStaysFlatInTheImagesSize)
{
    // 1 GiB, so holding the image in memory would show clearly in the peak resident size.
    constexpr uint32_t Size = 1024u * 1024 * 1024;
    TempDir dir;
    const std::string path = dir.file("large.img");
    {
        // Sparse, so the test costs no disk; what the image holds does not matter here.
        std::ofstream out(path, std::ios::binary);
    }
    // Extending by truncate makes a sparse file whose 1 GiB reads as zeros without using disk.
    ASSERT_EQ(::truncate(path.c_str(), Size), 0);
    struct rusage before {};
    ASSERT_EQ(::getrusage(RUSAGE_SELF, &before), 0);
    // The test process has not yet been near the image's size, or the peak would hide it.
    ASSERT_LT(uint64_t(before.ru_maxrss), Size / 1024 / 2);

    CartridgeConfig config;
    config.flashSize = Size;
    VirtualCartridge cart(config);
    std::string error;
    ASSERT_TRUE(cart.openImage(path, &error)) << error;
    cart.command(CMD_SPI_MODE);
    std::vector<uint8_t> buffer(Sector);
    // Reads at both ends and a change in the middle touch three far-apart sectors of the image.
    ASSERT_TRUE(cart.read(0, buffer.data(), Sector));
    ASSERT_TRUE(cart.read(Size - Sector, buffer.data(), Sector));
    const auto data = pattern(8);
    ASSERT_TRUE(cart.erase(Size / 2));
    ASSERT_TRUE(cart.write(Size / 2, data.data()));
    EXPECT_EQ(cart.command(CMD_QUAD_MODE).type, ACK_OK);
    ASSERT_TRUE(cart.read(Size / 2, buffer.data(), Sector));
    EXPECT_EQ(buffer, data);

    struct rusage after {};
    ASSERT_EQ(::getrusage(RUSAGE_SELF, &after), 0);
    // The peak may grow by less than 64 MiB (65536 KiB), far below the 1 GiB image.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "KiB more at the peak";
}
