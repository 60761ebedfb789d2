/*
 * Reads the fixed-layout header at the start of an N64 image and turns its destination letter and
 * libultra release word into text. readRomHeader detects the byte order from the first word,
 * converts a copy of the header to Z64 order and reads every field at a fixed offset; both region
 * helpers search one table of letters.
 */
#include "romheader.h"

#include <array>
#include <cstring>

namespace {

struct Region
{
    char letter;
    const char *name;
    bool pal;
};

// The destination letters, each with its region and TV system.
constexpr Region Regions[] = {
    {'E', "North America", false},
    {'J', "Japan", false},
    {'P', "Europe", true},
    {'D', "Germany", true},
    {'F', "France", true},
    {'I', "Italy", true},
    {'S', "Spain", true},
    {'U', "Australia", true},
    {'A', "Asia", false},
    {'B', "Brazil", false},
    {'C', "China", false},
    {'K', "Korea", false},
    {'N', "Canada", false},
    {'H', "Netherlands", true},
    {'W', "Scandinavia", true},
    {'X', "Other PAL", true},
    {'Y', "Other PAL", true},
    {'7', "Beta", false},
    {'G', "Gateway", false},
    {'L', "Gateway", false},
};

// Linear search; the first row with that letter wins, and a letter not in the table gives null,
// which the callers turn into "Unknown" or NTSC.
const Region *findRegion(char destination)
{
    for (const Region &r : Regions) {
        if (r.letter == destination)
            return &r;
    }
    return nullptr;
}

} // namespace

const char *romRegionName(char destination)
{
    const Region *r = findRegion(destination);
    return r ? r->name : "Unknown";
}

bool romRegionIsPal(char destination)
{
    const Region *r = findRegion(destination);
    return r && r->pal;
}

std::string libultraRelease(uint32_t release)
{
    // Bits 8 to 15 hold the version times ten and the low byte the letter; higher bits are
    // ignored. For 0x00001546, 0x15 is 21, giving "2.1", and 0x46 is 'F', giving "2.1F".
    const unsigned tenths = (release >> 8) & 0xFF;
    const char letter = char(release & 0xFF);
    if (tenths == 0)
        return {};
    std::string text = std::to_string(tenths / 10) + '.' + std::to_string(tenths % 10);
    if (letter >= 'A' && letter <= 'Z')
        text += letter;
    return text;
}

const char *RomHeader::region() const
{
    return romRegionName(destination);
}

bool RomHeader::pal() const
{
    return romRegionIsPal(destination);
}

std::string RomHeader::libultra() const
{
    return libultraRelease(release);
}

std::optional<RomHeader> readRomHeader(const uint8_t *data, size_t length)
{
    if (length < RomHeaderSize)
        return std::nullopt;
    RomHeader header;
    header.order = detectRomOrder(data, length);
    if (header.order == RomOrder::Unknown)
        return std::nullopt;

    // The header is copied before conversion, so the caller's bytes stay in their own order.
    std::array<uint8_t, RomHeaderSize> b;
    std::memcpy(b.data(), data, b.size());
    convertToZ64(header.order, b.data(), b.size());

    header.clockRate = readBigEndian32(&b[0x04]);
    header.bootAddress = readBigEndian32(&b[0x08]);
    header.release = readBigEndian32(&b[0x0C]);
    header.crc1 = readBigEndian32(&b[0x10]);
    header.crc2 = readBigEndian32(&b[0x14]);

    const char *name = reinterpret_cast<const char *>(&b[0x20]);
    size_t nameLength = 20;
    // Trims from the end only; spaces or NULs inside the name are kept.
    while (nameLength > 0 && (name[nameLength - 1] == ' ' || name[nameLength - 1] == '\0'))
        --nameLength;
    header.name.assign(name, nameLength);

    // The destination letter read from 0x3E below is also the last of these four bytes.
    header.gameCode.assign(reinterpret_cast<const char *>(&b[0x3B]), 4);
    header.destination = char(b[0x3E]);
    header.version = b[0x3F];
    return header;
}
