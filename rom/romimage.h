#pragma once

// Nintendo 64 ROM images: which of the three byte orders a file is in, its conversion to the
// big-endian Z64 order the cartridge runs, and the PI bus fix in the header. Plain logic on
// bytes, no Qt, so that every program that stores ROMs shares it.

#include <cstddef>
#include <cstdint>
#include <string_view>

enum class RomOrder { Unknown, Z64, N64, V64 };

// From the first four bytes of the image (the PI bus word 0x80371240 in each order).
RomOrder detectRomOrder(const uint8_t *data, size_t length);

// "Z64", "N64", "V64", or "" for Unknown.
const char *romOrderName(RomOrder order);

// In place, over whole 4-byte groups; bytes past the last whole group stay as they are.
void convertToZ64(RomOrder order, uint8_t *data, size_t length);

// Whether a file name has one of the extensions of ROM images (.z64, .n64, .v64, any case).
bool hasRomExtension(std::string_view fileName);

enum class RomError {
    None,
    Unaligned,         // a chunk or a file whose length is not a multiple of 4
    UnknownOrder,      // the first word is no ROM header in any order
    PiBusFixNeedsZ64,  // the fix goes into a Z64 header only
};

// The message for an error, in English; the device layer reports it translated.
const char *romErrorText(RomError error);

// Prepares a ROM for storing chunk by chunk, in place: detects the order from the first chunk,
// converts every chunk to Z64 when asked, and puts the PI bus fix into byte 2 of the header.
// Every chunk but the last must hold a multiple of 4 bytes when converting.
class RomChunker
{
public:
    // piBusFix < 0: no fix; otherwise its low 8 bits go into byte 2 of the header.
    RomChunker(bool convert, int piBusFix) : m_convert(convert), m_piBusFix(piBusFix) {}

    RomError prepare(uint8_t *data, size_t length);

    // The order the first chunk was found in (Unknown until then, or when not converting).
    RomOrder order() const { return m_order; }

private:
    bool m_convert;
    int m_piBusFix;
    bool m_first = true;
    RomOrder m_order = RomOrder::Unknown;
};
