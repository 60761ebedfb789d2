/*
 * Exercises the byte-order helpers. detectRomOrder classifies an image by its first four bytes,
 * romOrderName names the result, convertToZ64 rewrites a buffer in place, and hasRomExtension
 * judges file names. RomChunker combines detection, conversion to Z64 and the piBusFix byte for an
 * image fed to it chunk by chunk. The chunker tests build each chunk by joining a head with
 * payload bytes. They compare what prepare leaves in the chunk with the bytes expected to be
 * stored.
 */
#include "romimage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The first word in Z64 order; N64Head reverses it and V64Head swaps the bytes of each half-word.
const Bytes Z64Head{0x80, 0x37, 0x12, 0x40};
const Bytes N64Head{0x40, 0x12, 0x37, 0x80};
const Bytes V64Head{0x37, 0x80, 0x40, 0x12};

// Takes a by value and appends b, so the shared heads are never changed.
Bytes join(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(RomImage, DetectsEachOrder)
{
    // Fewer than four bytes, one changed byte, half-words in the wrong places or zeros all give
    // Unknown, whose name is the empty string.
    const struct {
        Bytes head;
        RomOrder order;
        const char *name;
    } cases[] = {
        {Z64Head, RomOrder::Z64, "Z64"},
        {N64Head, RomOrder::N64, "N64"},
        {V64Head, RomOrder::V64, "V64"},
        {{0x80, 0x37, 0x12, 0x41}, RomOrder::Unknown, ""},
        {{0x40, 0x12, 0x37}, RomOrder::Unknown, ""},  // too short to tell
        {{0x37, 0x80, 0x12, 0x40}, RomOrder::Unknown, ""},
        {{0, 0, 0, 0}, RomOrder::Unknown, ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(detectRomOrder(c.head.data(), c.head.size()), c.order) << c.name;
        EXPECT_STREQ(romOrderName(detectRomOrder(c.head.data(), c.head.size())), c.name);
    }
}

TEST(RomImage, ConvertsWholeGroupsOnly)
{
    // Only whole four-byte groups are converted and a shorter tail stays. The V64 case therefore
    // keeps 9, 8 even though they form a half-word, and Z64 and Unknown touch nothing.
    const struct {
        RomOrder order;
        Bytes in;
        Bytes out;
    } cases[] = {
        {RomOrder::N64, join(N64Head, {1, 2, 3, 4, 9}), join(Z64Head, {4, 3, 2, 1, 9})},
        {RomOrder::V64, join(V64Head, {1, 2, 3, 4, 9, 8}), join(Z64Head, {2, 1, 4, 3, 9, 8})},
        {RomOrder::Z64, join(Z64Head, {1, 2, 3}), join(Z64Head, {1, 2, 3})},
        {RomOrder::Unknown, {5, 6, 7, 8}, {5, 6, 7, 8}},
    };
    // Each case is copied because convertToZ64 rewrites the bytes in place and the table is const.
    for (auto c : cases) {
        convertToZ64(c.order, c.in.data(), c.in.size());
        EXPECT_EQ(c.in, c.out) << romOrderName(c.order);
    }
}

TEST(RomImage, RomExtensions)
{
    // The part after the last dot must be z64, n64 or v64 in upper or lower case, with a name
    // before it. A bare "z64", an extra suffix such as ".zip", or "z64x" is refused.
    const struct {
        const char *name;
        bool rom;
    } cases[] = {
        {"game.z64", true}, {"GAME.N64", true}, {"a.V64", true}, {"x.y.z64", true},
        {"z64", false}, {".z64x", false}, {"game.z6", false}, {"game.z64.zip", false},
        {"game.bin", false}, {"", false}, {"game.", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hasRomExtension(c.name), c.rom) << c.name;
}

// A ROM prepared chunk by chunk, as an upload feeds it.
TEST(RomImage, ChunkerConvertsAndFixes)
{
    // convert turns on detection and conversion. A negative piBusFix turns that step off;
    // otherwise its low byte replaces the third byte of the first chunk, so 300 (0x12C) writes
    // 0x2C. Only the first chunk is changed, as the second Z64-looking chunk of that case shows.
    // piBusFix needs a Z64 head of at least four bytes in the first chunk, after any conversion.
    const struct {
        const char *name;
        bool convert;
        int piBusFix;
        std::vector<Bytes> chunks;
        std::vector<Bytes> stored;  // what each chunk becomes, up to the error
        RomError error;             // on the last chunk
        RomOrder order;
    } cases[] = {
        {"v64 in two chunks", true, -1, {join(V64Head, {1, 2, 3, 4}), {5, 6, 7, 8}},
         {join(Z64Head, {2, 1, 4, 3}), {6, 5, 8, 7}}, RomError::None, RomOrder::V64},
        {"unaligned first chunk", true, -1, {join(V64Head, {1, 2})}, {}, RomError::Unaligned, RomOrder::V64},
        {"n64 in two chunks", true, -1, {join(N64Head, {1, 2, 3, 4}), {5, 6, 7, 8}},
         {join(Z64Head, {4, 3, 2, 1}), {8, 7, 6, 5}}, RomError::None, RomOrder::N64},
        {"last chunk may not be ragged when converting", true, -1, {N64Head, {1, 2, 3}},
         {Z64Head}, RomError::Unaligned, RomOrder::N64},
        {"ragged chunk is fine as it is", false, -1, {{1, 2, 3}}, {{1, 2, 3}}, RomError::None, RomOrder::Unknown},
        {"first chunk too short", true, -1, {{0x80, 0x37}}, {}, RomError::Unaligned, RomOrder::Unknown},
        {"not a rom", true, -1, {{1, 2, 3, 4}}, {}, RomError::UnknownOrder, RomOrder::Unknown},
        {"fix 300 keeps its low byte", false, 300, {join(Z64Head, {1}), {0x80, 0x37, 0x12, 0x40}},
         {join({0x80, 0x37, 0x2C, 0x40}, {1}), {0x80, 0x37, 0x12, 0x40}}, RomError::None, RomOrder::Unknown},
        {"fix after conversion", true, 0, {V64Head}, {{0x80, 0x37, 0x00, 0x40}}, RomError::None, RomOrder::V64},
        {"fix needs z64", false, 5, {V64Head}, {}, RomError::PiBusFixNeedsZ64, RomOrder::Unknown},
        {"fix needs a header", false, 5, {{0x80, 0x37}}, {}, RomError::PiBusFixNeedsZ64, RomOrder::Unknown},
    };
    for (const auto &c : cases) {
        // A new chunker per case, because the order found in the first chunk is kept for all later
        // chunks.
        RomChunker chunker(c.convert, c.piBusFix);
        RomError error = RomError::None;
        for (size_t i = 0; i < c.chunks.size(); ++i) {
            Bytes chunk = c.chunks[i];
            // prepare rewrites the chunk in place and returns an error code. When converting,
            // every chunk must be a multiple of four bytes; without conversion a ragged chunk
            // passes untouched.
            error = chunker.prepare(chunk.data(), chunk.size());
            if (error != RomError::None) {
                // An error must come from the last chunk listed; stored holds only the chunks
                // before it.
                EXPECT_EQ(i + 1, c.chunks.size()) << c.name << ": failed early";
                break;
            }
            ASSERT_LT(i, c.stored.size()) << c.name;
            EXPECT_EQ(chunk, c.stored[i]) << c.name << " chunk " << i;
        }
        EXPECT_EQ(error, c.error) << c.name;
        // Without conversion the order stays Unknown even for Z64 data. With conversion, the order
        // is kept once the first chunk's head is read, even if that chunk then fails as unaligned.
        EXPECT_EQ(chunker.order(), c.order) << c.name;
    }
    EXPECT_STREQ(romErrorText(RomError::Unaligned), "Unaligned ROM data chunk");
    EXPECT_STREQ(romErrorText(RomError::UnknownOrder), "Unknown ROM byte order");
    EXPECT_STREQ(romErrorText(RomError::PiBusFixNeedsZ64), "PI bus fix requires Z64 byte order");
}
