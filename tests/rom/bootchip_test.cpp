/*
 * Checks the ROM library's CRC-32, its naming of boot chips and its check-code computation against
 * fixed expected values. A chip is named first by the CRC-32 of the boot code region and, when
 * that CRC is in no table, by the one chip whose computed check code equals the words stored at
 * 0x10 and 0x14. The tests steer both paths with forceCrc32 and storeCheckCode. The check-code
 * tests share one image that python3 generates once, and tests that change it work on copies.
 * CheckCodeTest's SetUp fails when that image does not have the expected length.
 */
#include "bootchip.h"

#include "romfixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace {

void storeCheckCode(Bytes &image, CheckCode code)
{
    putWord(image, 0x10, code.crc1);
    putWord(image, 0x14, code.crc2);
}

// The test's own CRC-32 (bit by bit), so that the library's is not checked against itself.
uint32_t slowCrc32(const uint8_t *data, size_t length)
{
    // Reflected polynomial 0xEDB88320, register started at all ones and inverted at the end. For
    // "123456789" this gives 0xCBF43926; for no bytes, 0xFFFFFFFF inverted is 0.
    uint32_t c = 0xFFFFFFFF;
    for (size_t i = 0; i < length; ++i) {
        c ^= data[i];
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (c & 1 ? 0xEDB88320 : 0);
    }
    return ~c;
}

// The public test image: 0x1000 zero bytes, then a megabyte from Python's generator.
const Bytes &knownImage()
{
    // Built on first use and kept for the whole run; tests that change it take copies.
    static const Bytes image = [] {
        Bytes b(BootCodeEnd, 0);
        FILE *python = popen("python3 -c 'import random, sys; random.seed(0xA1F); "
                             "sys.stdout.buffer.write(bytes(random.randint(0, 255) "
                             "for _ in range(0x100000)))'",
                             "r");
        if (!python)
            return b;
        uint8_t buffer[65536];
        size_t n;
        // Reading stops at the end of python's output. If popen fails or python3 writes less, the
        // image ends short of CheckedEnd and CheckCodeTest's SetUp fails rather than comparing
        // against wrong data.
        while ((n = fread(buffer, 1, sizeof buffer, python)) > 0)
            b.insert(b.end(), buffer, buffer + n);
        pclose(python);
        return b;
    }();
    return image;
}

struct KnownAnswer
{
    BootChip chip;
    CheckCode code;
};

// 6101, 6102/7101 and 7102 share one answer on this image, which
// IdentifiedByCheckCodeWhenOnlyOneChipAgrees relies on.
const KnownAnswer KnownAnswers[] = {
    {BootChip::Cic6101, {0x31E282B9, 0xBA271CE1}},
    {BootChip::Cic6102_7101, {0x31E282B9, 0xBA271CE1}},
    {BootChip::Cic7102, {0x31E282B9, 0xBA271CE1}},
    {BootChip::CicX103, {0xABA8B044, 0x30D2A660}},
    {BootChip::CicX105, {0x1746232F, 0xE87AF1D3}},
    {BootChip::CicX106, {0x2D694D46, 0x9D1C8275}},
    {BootChip::Cic5101, {0x5E408948, 0xB447D3FC}},
};

class CheckCodeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(knownImage().size(), CheckedEnd) << "python3 did not produce the test image";
    }
};

} // namespace

TEST(BootChip, Crc32)
{
    const std::string check = "123456789";
    EXPECT_EQ(crc32(reinterpret_cast<const uint8_t *>(check.data()), check.size()), 0xCBF43926u);
    EXPECT_EQ(crc32(nullptr, 0), 0u);
    Bytes made(0xFC0);
    for (size_t i = 0; i < made.size(); ++i)
        made[i] = uint8_t(i * 7 + 3);
    // Bytes 3, 10, 17 and so on, wrapping at 256, checked against the bit-by-bit reference.
    EXPECT_EQ(crc32(made.data(), made.size()), slowCrc32(made.data(), made.size()));
}

TEST(BootChip, IdentifiedByBootCode)
{
    const struct {
        uint32_t crc;
        BootChip chip;
        const char *name;
    } cases[] = {
        {0x587BD543, BootChip::Cic5101, "5101"},      {0x6170A4A1, BootChip::Cic6101, "6101"},
        {0x009E9EA3, BootChip::Cic7102, "7102"},      {0x90BB6CB5, BootChip::Cic6102_7101, "6102/7101"},
        {0x0B050EE0, BootChip::CicX103, "x103"},      {0x98BC2C86, BootChip::CicX105, "x105"},
        {0xACC8580A, BootChip::CicX106, "x106"},      {0x0E018159, BootChip::Cic5167, "5167"},
        {0xBC605D0A, BootChip::Cic8301, "8301"},      {0x502C4466, BootChip::Cic8302, "8302"},
        {0x0C965795, BootChip::Cic8303, "8303"},      {0x10C68B18, BootChip::Cic8401, "8401"},
        {0x8FEBA21E, BootChip::Cic64DD, "64DD"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the boot code: a short image whose header's check code means nothing.
        Bytes image(BootCodeEnd);
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = uint8_t(i * 13 + c.crc);
        // forceCrc32 changes bytes in the boot code region so that its CRC-32 becomes c.crc. The
        // slow CRC confirms this independently before the library's lookups are checked.
        forceCrc32(&image[BootCodeStart], BootCodeEnd - BootCodeStart, c.crc);
        ASSERT_EQ(slowCrc32(&image[BootCodeStart], BootCodeEnd - BootCodeStart), c.crc);

        EXPECT_EQ(bootChipOfBootCodeCrc(c.crc), c.chip);
        // The image is only BootCodeEnd bytes long, too short for a check code, so the boot code
        // is the only way to a name.
        const BootChipFinding found = identifyBootChip(image.data(), image.size());
        EXPECT_EQ(found.chip, c.chip);
        EXPECT_EQ(found.source, BootChipSource::BootCode);
        EXPECT_STREQ(bootChipName(found.chip), c.name);
        EXPECT_STREQ(bootChipSourceText(found.source), "by boot code");

        // One byte more or less of boot code is another boot code.
        image[BootCodeEnd - 1] ^= 1;
        // With its last byte flipped the region's CRC no longer matches. Restored but passed one
        // byte short, the region is incomplete, and that also gives Unknown.
        EXPECT_EQ(identifyBootChip(image.data(), image.size()).chip, BootChip::Unknown);
        image[BootCodeEnd - 1] ^= 1;
        EXPECT_EQ(identifyBootChip(image.data(), image.size() - 1).chip, BootChip::Unknown);
    }
}

TEST(BootChip, MadeUpBootCodeIsUnknown)
{
    // A region of 0x5A bytes has a CRC in no table. The source is None because the short image
    // rules out the check code as well.
    Bytes image(BootCodeEnd, 0x5A);
    const uint32_t crc = slowCrc32(&image[BootCodeStart], BootCodeEnd - BootCodeStart);
    EXPECT_EQ(bootChipOfBootCodeCrc(crc), BootChip::Unknown);
    const BootChipFinding found = identifyBootChip(image.data(), image.size());
    EXPECT_EQ(found.chip, BootChip::Unknown);
    EXPECT_EQ(found.source, BootChipSource::None);
    EXPECT_STREQ(bootChipName(found.chip), "unknown");
}

TEST_F(CheckCodeTest, KnownAnswers)
{
    Bytes image = knownImage();
    for (const KnownAnswer &k : KnownAnswers) {
        SCOPED_TRACE(bootChipName(k.chip));
        // Every pass works on the same image, so the codes stored for earlier chips are in its
        // header when the next chip is computed.
        const auto code = computeCheckCode(k.chip, image.data(), image.size());
        ASSERT_TRUE(code);
        EXPECT_EQ(code->crc1, k.code.crc1);
        EXPECT_EQ(code->crc2, k.code.crc2);

        // The later chips' answers still match with earlier codes stored, so the words at 0x10 and
        // 0x14 do not enter the computation.
        storeCheckCode(image, k.code);
        EXPECT_EQ(verifyCheckCode(k.chip, image.data(), image.size()), CheckCodeStatus::Valid);
        storeCheckCode(image, {k.code.crc1, k.code.crc2 ^ 0x100});
        EXPECT_EQ(verifyCheckCode(k.chip, image.data(), image.size()), CheckCodeStatus::Invalid);
        storeCheckCode(image, {k.code.crc1 + 1, k.code.crc2});
        EXPECT_STREQ(checkCodeStatusText(verifyCheckCode(k.chip, image.data(), image.size())), "invalid");
    }
}

TEST_F(CheckCodeTest, OnlyTheFirstMegabyteCounts)
{
    Bytes image = knownImage();
    // 0x1000 bytes of 0xEE past CheckedEnd must leave x106's known answer unchanged.
    image.resize(CheckedEnd + 0x1000, 0xEE);
    const auto code = computeCheckCode(BootChip::CicX106, image.data(), image.size());
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, (CheckCode{0x2D694D46, 0x9D1C8275}));
}

TEST_F(CheckCodeTest, ShortImage)
{
    const Bytes &image = knownImage();
    for (const KnownAnswer &k : KnownAnswers) {
        SCOPED_TRACE(bootChipName(k.chip));
        // Both CheckedEnd - 4 and CheckedEnd - 1 fall short; the text below puts CheckedEnd at
        // 0x101000.
        EXPECT_FALSE(computeCheckCode(k.chip, image.data(), CheckedEnd - 4));
        const CheckCodeStatus status = verifyCheckCode(k.chip, image.data(), CheckedEnd - 1);
        EXPECT_EQ(status, CheckCodeStatus::ImageTooShort);
        EXPECT_STREQ(checkCodeStatusText(status), "image shorter than 0x101000 bytes");
    }
    // Chips whose check code is not computed here say so, whatever the length.
    EXPECT_EQ(verifyCheckCode(BootChip::Cic5167, image.data(), image.size()), CheckCodeStatus::NoCheckCode);
    EXPECT_EQ(verifyCheckCode(BootChip::Unknown, image.data(), image.size()), CheckCodeStatus::NoCheckCode);
    EXPECT_FALSE(computeCheckCode(BootChip::Cic64DD, image.data(), image.size()));
}

// x105 mixes 64 words of its boot code, at 0x750 to 0x84F, into the sum; the known answers
// cannot show that, their boot code being all zeros.
TEST_F(CheckCodeTest, X105MixesItsBootCodeWindow)
{
    const Bytes &base = knownImage();
    const auto x105 = [](const Bytes &b) { return computeCheckCode(BootChip::CicX105, b.data(), b.size()); };
    const auto x106 = [](const Bytes &b) { return computeCheckCode(BootChip::CicX106, b.data(), b.size()); };
    // The window runs from 0x750 to 0x84F, 0x100 bytes or 64 words. 0x74F and 0x850 sit just
    // outside it, 0x7A3 inside it, and 0x40 far below it. x106 must ignore every one of these
    // changes.
    const struct {
        size_t offset;
        bool counts;
    } cases[] = {
        {0x74F, false}, {0x750, true}, {0x7A3, true}, {0x84F, true}, {0x850, false}, {0x40, false},
    };
    for (const auto &c : cases) {
        Bytes image = base;
        image[c.offset] = 0x81;
        EXPECT_EQ(x105(image) != x105(base), c.counts) << std::hex << c.offset;
        EXPECT_EQ(x106(image), x106(base)) << std::hex << c.offset;
    }
}

TEST_F(CheckCodeTest, IdentifiedByCheckCodeWhenOnlyOneChipAgrees)
{
    const struct {
        const char *what;
        CheckCode stored;
        BootChip chip;
        BootChipSource source;
    } cases[] = {
        {"x103's", {0xABA8B044, 0x30D2A660}, BootChip::CicX103, BootChipSource::CheckCode},
        {"x105's", {0x1746232F, 0xE87AF1D3}, BootChip::CicX105, BootChipSource::CheckCode},
        {"x106's", {0x2D694D46, 0x9D1C8275}, BootChip::CicX106, BootChipSource::CheckCode},
        {"5101's", {0x5E408948, 0xB447D3FC}, BootChip::Cic5101, BootChipSource::CheckCode},
        // 6101, 6102/7101 and 7102 compute the same: no one of them can be named.
        {"shared by three", {0x31E282B9, 0xBA271CE1}, BootChip::Unknown, BootChipSource::None},
        {"half of one", {0xABA8B044, 0xE87AF1D3}, BootChip::Unknown, BootChipSource::None},
        {"none", {0x12345678, 0x9ABCDEF0}, BootChip::Unknown, BootChipSource::None},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes image = knownImage();
        storeCheckCode(image, c.stored);
        // "half of one" pairs x103's first word with x105's second, so no chip's full code matches
        // and nothing is named.
        const BootChipFinding found = identifyBootChip(image.data(), image.size());
        EXPECT_EQ(found.chip, c.chip);
        EXPECT_EQ(found.source, c.source);
        if (c.source == BootChipSource::CheckCode) {
            EXPECT_STREQ(bootChipSourceText(found.source), "by check code");
        }

        // Too short to compute: never a guess.
        EXPECT_EQ(identifyBootChip(image.data(), CheckedEnd - 4).chip, BootChip::Unknown);
    }
}

TEST_F(CheckCodeTest, BootCodeComesBeforeCheckCode)
{
    Bytes image = knownImage();
    storeCheckCode(image, {0xABA8B044, 0x30D2A660});  // x103's
    // The header holds x103's code while the boot code is forced to x106's CRC; the boot code
    // decides.
    forceCrc32(&image[BootCodeStart], BootCodeEnd - BootCodeStart, 0xACC8580A);  // x106's boot code
    const BootChipFinding found = identifyBootChip(image.data(), image.size());
    EXPECT_EQ(found.chip, BootChip::CicX106);
    EXPECT_EQ(found.source, BootChipSource::BootCode);
}
