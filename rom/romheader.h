#pragma once

// The header at the start of every N64 ROM image: its name, game code, region, versions, boot
// address and stored check code.

#include "romimage.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The header and boot code: what is read from the start of an image.
inline constexpr size_t RomHeadSize = 0x1000;
// The header fields end here; a shorter image is no ROM.
inline constexpr size_t RomHeaderSize = 0x40;

struct RomHeader
{
    RomOrder order = RomOrder::Unknown;  // the byte order the image is in
    // 20 bytes at 0x20 with trailing spaces and NULs removed. The other bytes are kept as they
    // are (Shift JIS on Japanese games, or anything): the caller decides how to show them.
    std::string name;
    std::string gameCode;       // bytes 0x3B-0x3E, e.g. "NSME"
    char destination = 0;       // the last letter of the game code
    uint8_t version = 0;        // byte 0x3F
    uint32_t release = 0;       // 0x0C, the libultra release word (see libultraRelease)
    uint32_t clockRate = 0;     // 0x04; 0 means the console's default
    uint32_t bootAddress = 0;   // 0x08
    uint32_t crc1 = 0;          // 0x10, the stored check code
    uint32_t crc2 = 0;          // 0x14

    const char *region() const;
    bool pal() const;
    std::string libultra() const;
};

// From the start of an image in any byte order (at least RomHeaderSize bytes; the first
// RomHeadSize are enough). No value when the first word is no ROM header in any order, or the
// image is shorter than the header.
std::optional<RomHeader> readRomHeader(const uint8_t *data, size_t length);

// The region a destination letter stands for ("North America", "Japan", ...), "Unknown" for a
// letter that stands for none.
const char *romRegionName(char destination);
// Whether a destination's consoles are PAL; all others, unknown letters too, are NTSC.
bool romRegionIsPal(char destination);

// The libultra release in the header: its low byte is the revision letter, the byte above it
// the version times ten, so 0x0000144C is "2.0L". "" when that byte is zero (no release was
// recorded); a low byte that is no upper-case letter is left out ("2.0").
std::string libultraRelease(uint32_t release);

// A big-endian 32-bit word, as everything in a Z64 image is stored.
inline uint32_t readBigEndian32(const uint8_t *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
