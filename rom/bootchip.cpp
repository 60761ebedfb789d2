/*
 * Identifies a cartridge's boot chip and computes, checks and names its check code. One table,
 * Chips, ties each chip to its name, the CRC-32 of its boot code and, for seven of them, a recipe;
 * every public function looks a chip up there, either by its enum value or by boot code CRC.
 * runRecipe walks the megabyte after the boot code once per call, so identifyBootChip, which may
 * try several recipes, reuses the result of each distinct one. Words are read big-endian, so
 * images must already be in Z64 order.
 */
#include "bootchip.h"

#include "romheader.h"

#include <array>
#include <bit>

namespace {

enum class Combine { Xor, Add, Multiply };

// How a chip's boot code computes the check code.
struct CheckRecipe
{
    uint32_t seed;
    uint32_t multiplier;
    Combine combine;
    bool mixesBootCode;  // x105 adds words of its own boot code instead of the running sum
    // Defaulted equality lets identifyBootChip tell when consecutive table rows share a recipe.
    bool operator==(const CheckRecipe &) const = default;
};

struct Chip
{
    BootChip chip;
    const char *name;
    uint32_t bootCodeCrc;
    // No value for chips whose check code is not computed here; bootChipHasCheckCode and
    // computeCheckCode then report none.
    std::optional<CheckRecipe> recipe;
};

constexpr uint32_t MultiplierA = 0x5D588B65;
constexpr uint32_t MultiplierB = 0x6C078965;

// Every chip once: its name, the CRC-32 of its boot code and its check code recipe.
constexpr Chip Chips[] = {
    {BootChip::Cic5101, "5101", 0x587BD543, CheckRecipe{0xAC, MultiplierB, Combine::Add, false}},
    {BootChip::Cic6101, "6101", 0x6170A4A1, CheckRecipe{0x3F, MultiplierA, Combine::Xor, false}},
    {BootChip::Cic6102_7101, "6102/7101", 0x90BB6CB5, CheckRecipe{0x3F, MultiplierA, Combine::Xor, false}},
    {BootChip::Cic7102, "7102", 0x009E9EA3, CheckRecipe{0x3F, MultiplierA, Combine::Xor, false}},
    {BootChip::CicX103, "x103", 0x0B050EE0, CheckRecipe{0x78, MultiplierB, Combine::Add, false}},
    {BootChip::CicX105, "x105", 0x98BC2C86, CheckRecipe{0x91, MultiplierA, Combine::Xor, true}},
    {BootChip::CicX106, "x106", 0xACC8580A, CheckRecipe{0x85, MultiplierB, Combine::Multiply, false}},
    {BootChip::Cic5167, "5167", 0x0E018159, std::nullopt},
    {BootChip::Cic8301, "8301", 0xBC605D0A, std::nullopt},
    {BootChip::Cic8302, "8302", 0x502C4466, std::nullopt},
    {BootChip::Cic8303, "8303", 0x0C965795, std::nullopt},
    {BootChip::Cic8401, "8401", 0x10C68B18, std::nullopt},
    {BootChip::Cic64DD, "64DD", 0x8FEBA21E, std::nullopt},
};

// Linear search for the first row with that enum value. BootChip::Unknown has no row, so it yields
// null.
const Chip *findChip(BootChip chip)
{
    for (const Chip &c : Chips) {
        if (c.chip == chip)
            return &c;
    }
    return nullptr;
}

// Builds the byte-at-a-time table for the reflected CRC-32 at compile time: each entry is its
// index shifted right eight times, xoring in the polynomial whenever the bit shifted out is 1.
constexpr std::array<uint32_t, 256> makeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320 ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr auto CrcTable = makeCrcTable();

// x105's boot code mixes in one of these 64 words for each word of the game.
constexpr size_t X105Words = 0x750;

// Six running sums start from seed times multiplier plus one, wrapping at 32 bits. Each big-endian
// word d from CheckedStart to CheckedEnd feeds them, and the recipe's combine step folds them into
// the two check code words.
CheckCode runRecipe(const CheckRecipe &recipe, const uint8_t *image)
{
    const uint32_t start = recipe.seed * recipe.multiplier + 1;
    uint32_t t1 = start, t2 = start, t3 = start, t4 = start, t5 = start, t6 = start;
    for (size_t offset = CheckedStart, i = 0; offset < CheckedEnd; offset += 4, ++i) {
        const uint32_t d = readBigEndian32(image + offset);
        // Rotates d left by its own low five bits; d = 0x00000023, for example, rotates by 3.
        const uint32_t r = std::rotl(d, int(d & 0x1F));
        // Unsigned addition wraps, so a sum smaller than t6 means it overflowed: with t6 =
        // 0xFFFFFFF0 and d = 0x20 the sum is 0x10, and t4 counts one carry.
        if (t6 + d < t6)
            ++t4;  // the carry out of t6
        t6 += d;
        t3 ^= d;
        t5 += r;
        t2 ^= t2 > d ? r : t6 ^ d;
        // The x105 variant cycles through 64 words from offset 0x750, inside the boot code: word i
        // uses index i & 0x3F, so i = 65 reads offset 0x754.
        if (recipe.mixesBootCode)
            t1 += readBigEndian32(image + X105Words + (i & 0x3F) * 4) ^ d;
        else
            t1 += t5 ^ d;
    }
    switch (recipe.combine) {
    case Combine::Add:
        return {(t6 ^ t4) + t3, (t5 ^ t2) + t1};
    case Combine::Multiply:
        return {t6 * t4 + t3, t5 * t2 + t1};
    // Xor leaves the switch for the shared return below, which also gives every path a return
    // value.
    case Combine::Xor:
        break;
    }
    return {t6 ^ t4 ^ t3, t5 ^ t2 ^ t1};
}

} // namespace

const char *bootChipName(BootChip chip)
{
    const Chip *c = findChip(chip);
    return c ? c->name : "unknown";
}

// Starts from all ones and inverts the result; an empty input therefore returns 0.
uint32_t crc32(const uint8_t *data, size_t length)
{
    uint32_t c = 0xFFFFFFFF;
    for (size_t i = 0; i < length; ++i)
        c = CrcTable[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFF;
}

BootChip bootChipOfBootCodeCrc(uint32_t crc)
{
    for (const Chip &c : Chips) {
        if (c.bootCodeCrc == crc)
            return c.chip;
    }
    return BootChip::Unknown;
}

bool bootChipHasCheckCode(BootChip chip)
{
    const Chip *c = findChip(chip);
    return c && c->recipe;
}

std::optional<CheckCode> computeCheckCode(BootChip chip, const uint8_t *image, size_t length)
{
    const Chip *c = findChip(chip);
    // The recipe reads up to CheckedEnd, so a shorter image gets no value instead of a read past
    // its end.
    if (!c || !c->recipe || length < CheckedEnd)
        return std::nullopt;
    return runRecipe(*c->recipe, image);
}

std::optional<CheckCode> storedCheckCode(const uint8_t *image, size_t length)
{
    // The two words occupy bytes 0x10 through 0x17, hence the 0x18 minimum.
    if (length < 0x18)
        return std::nullopt;
    return CheckCode{readBigEndian32(image + 0x10), readBigEndian32(image + 0x14)};
}

CheckCodeStatus verifyCheckCode(BootChip chip, const uint8_t *image, size_t length)
{
    // The chip test comes first, so a chip without a recipe reports NoCheckCode even for a short
    // image.
    if (!bootChipHasCheckCode(chip))
        return CheckCodeStatus::NoCheckCode;
    if (length < CheckedEnd)
        return CheckCodeStatus::ImageTooShort;
    // Both sides hold values here, since the length already passed both checks.
    return computeCheckCode(chip, image, length) == storedCheckCode(image, length)
               ? CheckCodeStatus::Valid
               : CheckCodeStatus::Invalid;
}

// NoCheckCode, and any value outside the enum, reach the final return.
const char *checkCodeStatusText(CheckCodeStatus status)
{
    switch (status) {
    case CheckCodeStatus::Valid:
        return "valid";
    case CheckCodeStatus::Invalid:
        return "invalid";
    case CheckCodeStatus::ImageTooShort:
        return "image shorter than 0x101000 bytes";
    case CheckCodeStatus::NoCheckCode:
        break;
    }
    return "no check code for this boot chip";
}

BootChipFinding identifyBootChip(const uint8_t *image, size_t length)
{
    // A boot code CRC hit is taken at once, without looking at the check code.
    if (length >= BootCodeEnd) {
        const BootChip chip = bootChipOfBootCodeCrc(crc32(image + BootCodeStart, BootCodeEnd - BootCodeStart));
        if (chip != BootChip::Unknown)
            return {chip, BootChipSource::BootCode};
    }
    // Below CheckedEnd no recipe can run, so the result is the default: Unknown, found by None.
    if (length < CheckedEnd)
        return {};
    const auto stored = storedCheckCode(image, length);
    BootChipFinding found;
    int matches = 0;
    // Chips that share a recipe stand next to each other in the table: each recipe's megabyte
    // is worked through once.
    std::optional<CheckRecipe> recipe;
    std::optional<CheckCode> code;
    for (const Chip &c : Chips) {
        if (!c.recipe)
            continue;
        // With the current table this makes five passes for seven chips, because the three chips
        // sharing a recipe reuse one result.
        if (c.recipe != recipe) {
            recipe = c.recipe;
            code = computeCheckCode(c.chip, image, length);
        }
        if (code == stored) {
            found = {c.chip, BootChipSource::CheckCode};
            ++matches;
        }
    }
    // found holds the last matching chip; it is returned only when the count shows it was the sole
    // match.
    return matches == 1 ? found : BootChipFinding{};
}

const char *bootChipSourceText(BootChipSource source)
{
    switch (source) {
    case BootChipSource::BootCode:
        return "by boot code";
    case BootChipSource::CheckCode:
        return "by check code";
    case BootChipSource::None:
        break;
    }
    return "";
}
