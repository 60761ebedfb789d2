/*
 * Checks readRomHeader against images built byte by byte. makeHeader lays a header out in Z64
 * order, and inOrder rewrites it into the V64 or N64 order with plain swaps, so the reader's own
 * conversion is tested rather than reused. Each test passes the buffer and its length to
 * readRomHeader. It then inspects the fields, region, TV system and libultra text of the result,
 * or expects a false result for input that is not a ROM.
 */
#include "romheader.h"

#include "romfixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A Z64 header as a game's would look, with the name given as its 20 raw bytes.
Bytes makeHeader(const std::string &name20, const char *gameCode = "NSME", uint8_t version = 2)
{
    // The buffer starts as RomHeadSize zero bytes, so every field not set below reads as zero.
    Bytes b(RomHeadSize, 0);
    // SameFieldsInEachByteOrder expects the words at 0x04, 0x08, 0x10 and 0x14 back as clockRate,
    // bootAddress, crc1 and crc2, and reads the word at 0x0C as the libultra release.
    putWord(b, 0x00, 0x80371240);
    putWord(b, 0x04, 0x0000000F);
    putWord(b, 0x08, 0x80246000);
    putWord(b, 0x0C, 0x0000144C);
    putWord(b, 0x10, 0x635A2BFF);
    putWord(b, 0x14, 0x8B022326);
    // At most 20 name bytes are copied; a shorter name leaves zeros behind it, which the reader
    // drops as trailing padding.
    std::memcpy(&b[0x20], name20.data(), std::min<size_t>(name20.size(), 20));
    // The game code is four bytes at 0x3B, so its last byte, at 0x3E, is the destination letter
    // that the region test varies; gameCode needs four readable bytes and no terminator.
    std::memcpy(&b[0x3B], gameCode, 4);
    b[0x3F] = version;
    return b;
}

// Written out here rather than with the library's conversion, which is what is being read.
Bytes inOrder(Bytes b, RomOrder order)
{
    // Only whole four-byte groups are rewritten, so a tail of one to three bytes stays as it is.
    // V64 swaps the bytes of each half-word and N64 reverses each word. For example, 80 37 12 40
    // becomes 37 80 40 12 or 40 12 37 80. Z64 leaves the image unchanged.
    for (size_t i = 0; i + 3 < b.size(); i += 4) {
        if (order == RomOrder::V64) {
            std::swap(b[i], b[i + 1]);
            std::swap(b[i + 2], b[i + 3]);
        } else if (order == RomOrder::N64) {
            std::swap(b[i], b[i + 3]);
            std::swap(b[i + 1], b[i + 2]);
        }
    }
    return b;
}

} // namespace

// Every field must read the same in all three orders, and the order found must be the one the
// image was written in.
TEST(RomHeader, SameFieldsInEachByteOrder)
{
    const Bytes z64 = makeHeader("SUPER MARIO 64      ");
    for (RomOrder order : {RomOrder::Z64, RomOrder::V64, RomOrder::N64}) {
        SCOPED_TRACE(romOrderName(order));
        const Bytes image = inOrder(z64, order);
        const auto h = readRomHeader(image.data(), image.size());
        ASSERT_TRUE(h);
        EXPECT_EQ(h->order, order);
        EXPECT_EQ(h->name, "SUPER MARIO 64");
        EXPECT_EQ(h->gameCode, "NSME");
        EXPECT_EQ(h->destination, 'E');
        EXPECT_STREQ(h->region(), "North America");
        EXPECT_FALSE(h->pal());
        EXPECT_EQ(h->version, 2);
        // 0x144C at 0x0C: the high byte 0x14 is 20, shown as 2.0, and the low byte 0x4C is the
        // letter L.
        EXPECT_EQ(h->libultra(), "2.0L");
        EXPECT_EQ(h->clockRate, 0x0000000Fu);
        EXPECT_EQ(h->bootAddress, 0x80246000u);
        EXPECT_EQ(h->crc1, 0x635A2BFFu);
        EXPECT_EQ(h->crc2, 0x8B022326u);
    }
}

TEST(RomHeader, NameKeepsAllButTrailingPadding)
{
    using namespace std::string_literals;
    // Padding is any trailing run of spaces and NULs in any mix. Inner NULs, inner spaces and
    // non-ASCII bytes are kept byte for byte, and twenty blanks give an empty name.
    const struct {
        const char *what;
        std::string raw;  // the 20 bytes at 0x20
        std::string name;
    } cases[] = {
        {"spaces", "ZELDA MAJORA'S MASK "s, "ZELDA MAJORA'S MASK"s},
        {"NULs", "F-ZERO X\0\0\0\0\0\0\0\0\0\0\0\0"s, "F-ZERO X"s},
        {"spaces and NULs mixed", "AB \0 \0\0  \0\0\0\0\0\0\0\0\0\0\0"s, "AB"s},
        {"inner NUL and spaces kept", "A\0B  C              "s, "A\0B  C"s},
        {"all twenty used", "ABCDEFGHIJKLMNOPQRST"s, "ABCDEFGHIJKLMNOPQRST"s},
        {"empty", std::string(20, ' '), ""s},
        {"Shift JIS", "\xCA\xDF\xB2\xDB\xC3\xDD\xBC\xAE\xDD\x36\x34         "s,
         "\xCA\xDF\xB2\xDB\xC3\xDD\xBC\xAE\xDD\x36\x34"s},
        {"control and high bytes", "\x01\x7F\x80\xFF\x1B[0m\xFE           "s,
         "\x01\x7F\x80\xFF\x1B[0m\xFE"s},
    };
    for (const auto &c : cases) {
        // makeHeader takes the first 20 bytes, so a shorter raw string would silently gain NUL
        // padding and test something else.
        ASSERT_EQ(c.raw.size(), 20u) << c.what;
        for (RomOrder order : {RomOrder::Z64, RomOrder::V64, RomOrder::N64}) {
            const Bytes image = inOrder(makeHeader(c.raw), order);
            const auto h = readRomHeader(image.data(), image.size());
            ASSERT_TRUE(h) << c.what;
            EXPECT_EQ(h->name, c.name) << c.what << " in " << romOrderName(order);
        }
    }
}

TEST(RomHeader, RegionAndTvSystemByDestination)
{
    // Letters marked true report PAL. Letters outside the table, lower case, NUL and high bytes
    // alike, give Unknown with NTSC.
    const struct {
        char letter;
        const char *region;
        bool pal;
    } cases[] = {
        {'E', "North America", false}, {'J', "Japan", false}, {'P', "Europe", true},
        {'D', "Germany", true},        {'F', "France", true}, {'I', "Italy", true},
        {'S', "Spain", true},          {'U', "Australia", true}, {'A', "Asia", false},
        {'B', "Brazil", false},        {'C', "China", false}, {'K', "Korea", false},
        {'N', "Canada", false},        {'H', "Netherlands", true}, {'W', "Scandinavia", true},
        {'X', "Other PAL", true},      {'Y', "Other PAL", true}, {'7', "Beta", false},
        {'G', "Gateway", false},       {'L', "Gateway", false},
        // Letters that name no region: NTSC, as the console would not refuse them.
        {'Z', "Unknown", false},       {'e', "Unknown", false}, {'\0', "Unknown", false},
        {'\xC5', "Unknown", false},
    };
    for (const auto &c : cases) {
        // Not terminated: makeHeader copies exactly four bytes, and the check below compares all
        // four, a NUL letter included.
        const char code[4] = {'N', 'S', 'M', c.letter};
        const Bytes image = makeHeader("X", code);
        const auto h = readRomHeader(image.data(), image.size());
        ASSERT_TRUE(h);
        EXPECT_EQ(h->gameCode, std::string(code, 4));
        EXPECT_STREQ(h->region(), c.region) << int(c.letter);
        EXPECT_EQ(h->pal(), c.pal) << int(c.letter);
    }
}

TEST(RomHeader, LibultraRelease)
{
    // Only the low 16 bits count. The high byte over ten gives the release number, so 0x0A gives
    // 1.0 and 0xFF gives 25.5. The low byte is appended as a letter, but not when it is zero or
    // lower case. A zero high byte gives an empty string.
    const struct {
        uint32_t word;
        const char *text;
    } cases[] = {
        {0x0000144C, "2.0L"}, {0x00001444, "2.0D"}, {0x00000A4B, "1.0K"},
        {0x0000154B, "2.1K"},
        {0x00001400, "2.0"},    // no revision letter
        {0x00001461, "2.0"},    // a lower-case byte is no revision letter
        {0x0000FF41, "25.5A"},  // odd, but shown as it says
        {0x0000004C, ""},       // no release recorded
        {0x00000000, ""},
        {0xABCD144C, "2.0L"},   // the upper half plays no part
    };
    for (const auto &c : cases)
        EXPECT_EQ(libultraRelease(c.word), c.text) << std::hex << c.word;
}

// readRomHeader must refuse a wrong first word, all zeros, a word order that matches none of the
// three, and any buffer shorter than RomHeaderSize, including an empty one.
TEST(RomHeader, NotARom)
{
    Bytes valid = makeHeader("GAME");
    const struct {
        const char *what;
        Bytes image;
    } cases[] = {
        {"first word wrong", [] {
             Bytes b = makeHeader("GAME");
             // Changes only the last byte of the first word.
             b[3] = 0x41;
             return b;
         }()},
        {"zeros", Bytes(RomHeadSize, 0)},
        {"a byte order that is none of the three", [] {
             Bytes b = makeHeader("GAME");
             // Swaps the two half-words of the first word, a layout that none of the three orders
             // produces.
             std::swap(b[0], b[2]);
             std::swap(b[1], b[3]);
             return b;
         }()},
        {"shorter than the header", Bytes(valid.begin(), valid.begin() + RomHeaderSize - 1)},
        {"empty", {}},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(readRomHeader(c.image.data(), c.image.size())) << c.what;

    // The header alone is enough.
    EXPECT_TRUE(readRomHeader(valid.data(), RomHeaderSize));
}
