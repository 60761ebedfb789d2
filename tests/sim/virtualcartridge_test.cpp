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

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using sim::CartridgeConfig;
using sim::VirtualCartridge;

namespace {

constexpr uint32_t Sector = ROMFS_SECTOR_SIZE;

CartridgeConfig smallFlash()
{
    CartridgeConfig config;
    config.flashSize = 16 * Sector;
    config.volumeStart = 2 * Sector;
    config.version = 0x0205;
    return config;
}

std::vector<uint8_t> pattern(uint8_t seed)
{
    std::vector<uint8_t> data(Sector);
    for (uint32_t i = 0; i < Sector; ++i)
        data[i] = uint8_t(seed + i * 7);
    return data;
}

// A cartridge already switched to SPI mode, as the device leaves it before sector work.
struct SpiCartridge : ::testing::Test {
    SpiCartridge() { EXPECT_EQ(cart.command(CMD_SPI_MODE).type, ACK_OK); }
    VirtualCartridge cart{smallFlash()};
};

class TempDir {
public:
    TempDir()
    {
        std::string name = (std::filesystem::temp_directory_path() / "vcart-XXXXXX").string();
        m_path = mkdtemp(name.data()) ? name : std::string();
    }
    ~TempDir() { std::filesystem::remove_all(m_path); }
    std::string file(const std::string &name) const { return m_path + "/" + name; }
    const std::string &path() const { return m_path; }

private:
    std::string m_path;
};

std::vector<uint8_t> fileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint64_t allocatedBytes(const std::string &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? uint64_t(info.st_blocks) * 512 : ~uint64_t(0);
}

} // namespace

TEST(VirtualCartridgeCommands, InfoReportsDefaultGeometryAndVersion)
{
    VirtualCartridge cart;
    const ack_header ack = cart.command(CMD_INFO);
    // Copies of the packed record's fields: a reference to one may be misaligned.
    const uint32_t start = ack.start, size = ack.size, version = ack.version;
    EXPECT_EQ(ack.type, ACK_OK);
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
    for (uint16_t restart : {CMD_REBOOT, CMD_BOOTLOADER}) {
        EXPECT_EQ(cart.command(CMD_SPI_MODE).type, ACK_OK);
        EXPECT_TRUE(cart.inSpiMode());
        EXPECT_EQ(cart.command(restart).type, ACK_OK);
        EXPECT_FALSE(cart.inSpiMode());
    }
    cart.command(CMD_SPI_MODE);
    EXPECT_EQ(cart.command(CMD_QUAD_MODE).type, ACK_OK);
    EXPECT_FALSE(cart.inSpiMode());
}

TEST(VirtualCartridgeCommands, UnknownAndUsbOnlyCodesAreRefused)
{
    VirtualCartridge cart(smallFlash());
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
    EXPECT_FALSE(cart.erase(0));
    EXPECT_FALSE(cart.write(0, data.data()));
    EXPECT_EQ(cart.counters().modeViolations, 2u);
    EXPECT_TRUE(std::all_of(cart.flash().begin(), cart.flash().end(), [](uint8_t b) { return b == 0xFF; }));

    // Reads cannot be refused on the wire; they are served and counted.
    std::vector<uint8_t> buffer(16, 0);
    EXPECT_TRUE(cart.read(0, buffer.data(), 16));
    EXPECT_EQ(buffer, std::vector<uint8_t>(16, 0xFF));
    EXPECT_EQ(cart.counters().modeViolations, 3u);
    EXPECT_FALSE(cart.isDirty());
}

TEST_F(SpiCartridge, EraseThenWriteStoresTheSectorExactly)
{
    const auto data = pattern(3);
    ASSERT_TRUE(cart.erase(5 * Sector));
    ASSERT_TRUE(cart.write(5 * Sector, data.data()));
    std::vector<uint8_t> back(Sector);
    ASSERT_TRUE(cart.read(5 * Sector, back.data(), Sector));
    EXPECT_EQ(back, data);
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
    for (const Case &c : {Case{"misaligned", 100}, Case{"last byte", size - 1}, Case{"end", size},
                          Case{"far", 0xFFFFF000u}}) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(cart.erase(c.offset));
        EXPECT_FALSE(cart.write(c.offset, data.data()));
    }
    std::vector<uint8_t> buffer(Sector, 0x5A);
    EXPECT_FALSE(cart.read(size - 10, buffer.data(), 11));
    EXPECT_FALSE(cart.read(0xFFFFFFFFu, buffer.data(), 2));
    EXPECT_EQ(buffer, std::vector<uint8_t>(Sector, 0x5A));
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
    ASSERT_TRUE(cart.read(Sector + 4000, back.data(), 100));
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + 96, data.begin() + 4000));
    EXPECT_EQ(back[96], 0xFF);
}

TEST_F(SpiCartridge, CountsEveryRequestByKind)
{
    const auto data = pattern(0);
    std::vector<uint8_t> buffer(Sector);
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
        EXPECT_GE(Clock::now() - begin, std::chrono::milliseconds(c.ms));
    }
}

// A new image is a hole the size of the flash, and reads as erased flash through its record.
TEST(VirtualCartridgeImage, MissingFileIsCreatedBlankAndSparse)
{
    TempDir dir;
    CartridgeConfig config = smallFlash();
    config.flashSize = 4096 * Sector;
    VirtualCartridge cart(config);
    std::string error;
    ASSERT_TRUE(cart.openImage(dir.file("cart.img"), &error)) << error;
    EXPECT_EQ(cart.contents(), std::vector<uint8_t>(config.flashSize, 0xFF));
    EXPECT_FALSE(cart.isDirty());
    EXPECT_EQ(std::filesystem::file_size(dir.file("cart.img")), config.flashSize);
    if (allocatedBytes(dir.file("cart.img")) != 0) {
        std::fprintf(stderr, "this file system keeps no holes; the blank image was written out\n");
        EXPECT_EQ(fileBytes(dir.file("cart.img")), std::vector<uint8_t>(config.flashSize, 0xFF));
        return;
    }
    EXPECT_TRUE(std::filesystem::exists(dir.file("cart.img.blank")));
}

// Each acknowledged erase and write is in the file at once, before any flush, so a program killed
// right after an answer has lost nothing; the image is written in place, never replaced.
TEST(VirtualCartridgeImage, WritesReachTheFileBeforeTheyAreAnswered)
{
    TempDir dir;
    const std::string path = dir.file("cart.img");
    VirtualCartridge cart(smallFlash());
    ASSERT_TRUE(cart.openImage(path, nullptr));
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    cart.command(CMD_SPI_MODE);
    const auto data = pattern(11);
    ASSERT_TRUE(cart.erase(3 * Sector));
    ASSERT_TRUE(cart.write(3 * Sector, data.data()));
    const auto bytes = fileBytes(path);
    ASSERT_EQ(bytes.size(), size_t(16 * Sector));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), bytes.begin() + 3 * Sector));
    EXPECT_TRUE(cart.isDirty());

    // The end of an operation flushes it.
    EXPECT_EQ(cart.command(CMD_QUAD_MODE).type, ACK_OK);
    EXPECT_FALSE(cart.isDirty());
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    VirtualCartridge again(smallFlash());
    ASSERT_TRUE(again.openImage(path, nullptr));
    EXPECT_EQ(again.contents(), cart.contents());
    // Only the image (and its record of blank sectors) is left in the folder: no temporary file.
    for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_TRUE(entry.path().filename() == "cart.img" || entry.path().filename() == "cart.img.blank") << entry.path();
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
            VirtualCartridge make(smallFlash());
            ASSERT_TRUE(make.openImage(target, nullptr));
        }
        ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
        c.link(target, name);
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
        out << "not a flash image";
    }
    VirtualCartridge cart(smallFlash());
    std::string error;
    EXPECT_FALSE(cart.openImage(path, &error));
    EXPECT_NE(error.find("expected 65536"), std::string::npos) << error;
    EXPECT_EQ(fileBytes(path).size(), 17u);  // left alone
}

TEST(VirtualCartridgeImage, WithoutAnImageThereIsNothingToFlush)
{
    VirtualCartridge cart(smallFlash());
    std::string error;
    EXPECT_TRUE(cart.sync(&error));
    EXPECT_EQ(cart.command(CMD_PROXY_SYNC).type, ACK_OK);
}

// An image that cannot be opened leaves nothing of itself, nor of the image opened before, to
// serve, and no file to write to.
TEST(VirtualCartridgeImage, AFailedOpenLeavesABlankFlashAttachedToNoFile)
{
    TempDir dir;
    CartridgeConfig config = smallFlash();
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
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.path.empty()) {
            std::fprintf(stderr, "no file here ends before its size; case '%s' left out\n", c.what);
            continue;
        }
        {
            std::ofstream out(good, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char *>(content.data()), std::streamsize(content.size()));
        }
        VirtualCartridge cart(config);
        std::string error;
        ASSERT_TRUE(cart.openImage(good, &error)) << error;
        ASSERT_EQ(cart.contents(), content);
        cart.command(CMD_SPI_MODE);
        ASSERT_TRUE(cart.erase(0));  // a change that reaches the image before

        EXPECT_FALSE(cart.openImage(c.path, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(cart.flash(), std::vector<uint8_t>(Sector, 0xFF));
        EXPECT_FALSE(cart.isDirty());
        const auto data = pattern(9);
        ASSERT_TRUE(cart.write(0, data.data()));
        EXPECT_EQ(fileBytes(good), [&] {
            auto erased = content;
            std::fill(erased.begin(), erased.end(), 0xFF);
            return erased;
        }());
    }
}

namespace {

// How many bytes this process has read from files so far.
uint64_t bytesReadByProcess()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    return 0;
}

struct SparseImage {
    TempDir dir;
    std::string path = dir.file("cart.img");
    CartridgeConfig config = [] {
        CartridgeConfig c = smallFlash();
        c.flashSize = 64 * Sector;
        return c;
    }();

    // False when the file system here keeps no holes: then there is nothing to tell apart.
    bool make()
    {
        VirtualCartridge cart(config);
        return cart.openImage(path, nullptr) && allocatedBytes(path) == 0;
    }
    std::vector<uint8_t> sector(VirtualCartridge &cart, uint32_t index)
    {
        std::vector<uint8_t> bytes(Sector);
        EXPECT_TRUE(cart.read(index * Sector, bytes.data(), Sector));
        return bytes;
    }
};

} // namespace

// Holes and erased flash told apart: only a hole the record lists reads as 0xFF; zeros written by
// the cartridge, holes of a copy and bytes in a listed sector read as what they are.
TEST(VirtualCartridgeImage, HolesReadAsErasedOnlyWhereTheRecordSaysSo)
{
    struct Case {
        const char *what;
        // Done to a fresh sparse image between two cartridges' lives; SECTOR 5 is looked at.
        std::function<void(SparseImage &)> between;
        std::vector<uint8_t> expected;
        std::vector<uint8_t> neighbour;  // sector 6, never written by anyone
    };
    const std::vector<uint8_t> zeros(Sector, 0x00), erased(Sector, 0xFF), data = pattern(7);
    auto writeThroughCartridge = [](const std::vector<uint8_t> &bytes) {
        return [bytes](SparseImage &image) {
            VirtualCartridge cart(image.config);
            ASSERT_TRUE(cart.openImage(image.path, nullptr));
            cart.command(CMD_SPI_MODE);
            ASSERT_TRUE(cart.erase(5 * Sector));
            ASSERT_TRUE(cart.write(5 * Sector, bytes.data()));
            EXPECT_EQ(image.sector(cart, 5), bytes);
        };
    };
    const Case cases[] = {
        {"never written", [](SparseImage &) {}, erased, erased},
        {"zeros written", writeThroughCartridge(zeros), zeros, erased},
        {"data written", writeThroughCartridge(data), data, erased},
        {"record gone, as for a copy", [](SparseImage &image) { std::filesystem::remove(image.path + ".blank"); },
         zeros, zeros},
        {"image replaced by a copy of itself",
         [](SparseImage &image) {
             std::filesystem::copy_file(image.path, image.path + ".copy");
             std::filesystem::rename(image.path + ".copy", image.path);
         },
         zeros, zeros},
        {"bytes reached a listed sector, and then the program was killed",
         [&data](SparseImage &image) {
             const int fd = ::open(image.path.c_str(), O_WRONLY);
             ASSERT_GE(fd, 0);
             EXPECT_EQ(::pwrite(fd, data.data(), Sector, 5 * Sector), ssize_t(Sector));
             ::close(fd);
         },
         data, erased},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SparseImage image;
        if (!image.make()) {
            std::fprintf(stderr, "this file system keeps no holes; nothing to tell apart\n");
            return;
        }
        c.between(image);
        VirtualCartridge cart(image.config);
        std::string error;
        ASSERT_TRUE(cart.openImage(image.path, &error)) << error;
        EXPECT_EQ(image.sector(cart, 5), c.expected);
        EXPECT_EQ(image.sector(cart, 6), c.neighbour);
    }
}

// An erase of a sector that was never written changes nothing in the file; a sector stays a
// hole until something other than 0xFF is written to it.
TEST(VirtualCartridgeImage, BlankSectorsStayHolesUntilWritten)
{
    SparseImage image;
    if (!image.make())
        GTEST_SKIP() << "this file system keeps no holes";
    VirtualCartridge cart(image.config);
    ASSERT_TRUE(cart.openImage(image.path, nullptr));
    cart.command(CMD_SPI_MODE);
    for (uint32_t s = 0; s < 64; ++s)
        ASSERT_TRUE(cart.erase(s * Sector));
    const std::vector<uint8_t> erased(Sector, 0xFF);
    ASSERT_TRUE(cart.write(9 * Sector, erased.data()));
    EXPECT_FALSE(cart.isDirty());
    EXPECT_EQ(allocatedBytes(image.path), 0u);

    const auto data = pattern(3);
    ASSERT_TRUE(cart.write(9 * Sector, data.data()));
    EXPECT_TRUE(cart.isDirty());
    EXPECT_GT(allocatedBytes(image.path), 0u);
    EXPECT_LT(allocatedBytes(image.path), uint64_t(image.config.flashSize));
    std::string error;
    ASSERT_TRUE(cart.sync(&error)) << error;
    EXPECT_EQ(image.sector(cart, 9), data);
    EXPECT_EQ(image.sector(cart, 8), erased);
    EXPECT_EQ(image.sector(cart, 10), erased);
}

// Opening a large image and reading its first sectors reads those from the file and the small
// record, not the image: memory and time follow what is touched.
TEST(VirtualCartridgeImage, ReadingALargeImageReadsOnlyWhatIsAskedFor)
{
    TempDir dir;
    const std::string path = dir.file("large.img");
    CartridgeConfig config;
    config.flashSize = 1024u * 1024 * 1024;
    {
        // A dense image made by another tool: every byte is the file's.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(config.flashSize)), 0);
        const auto data = pattern(1);
        ASSERT_EQ(::pwrite(fd, data.data(), Sector, 1024 * Sector), ssize_t(Sector));
        ::close(fd);
    }
    const uint64_t before = bytesReadByProcess();
    VirtualCartridge cart(config);
    std::string error;
    ASSERT_TRUE(cart.openImage(path, &error)) << error;
    std::vector<uint8_t> buffer(4 * Sector);
    ASSERT_TRUE(cart.read(1024 * Sector, buffer.data(), uint32_t(buffer.size())));
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + Sector, pattern(1).begin()));
    const uint64_t read = bytesReadByProcess() - before;
    EXPECT_GE(read, buffer.size());
    EXPECT_LT(read, 64u * 1024) << "bytes read from files";
}

// A file that ends before the size it claims (a sysfs attribute) reads as erased flash past its end.
TEST(VirtualCartridgeImage, PastTheFileEndTheFlashReadsErased)
{
    CartridgeConfig config = smallFlash();
    config.flashSize = Sector;
    // A sysfs attribute claims a page in its size but holds a few bytes: a read that ends half way.
    std::string endsEarly;
    for (const char *candidate : {"/sys/kernel/uevent_seqnum", "/sys/devices/system/cpu/online"}) {
        struct stat info {};
        if (::stat(candidate, &info) == 0 && S_ISREG(info.st_mode) && uint64_t(info.st_size) == Sector
            && fileBytes(candidate).size() < Sector) {
            endsEarly = candidate;
            break;
        }
    }

    if (endsEarly.empty())
        GTEST_SKIP() << "no file here ends before its size";
    const auto bytes = fileBytes(endsEarly);
    VirtualCartridge cart(config);
    std::string error;
    ASSERT_TRUE(cart.openImage(endsEarly, &error)) << error;
    std::vector<uint8_t> expected(Sector, 0xFF);
    std::copy(bytes.begin(), bytes.end(), expected.begin());
    EXPECT_EQ(cart.contents(), expected);
}
