#pragma once

// The boot chip (CIC) a cartridge needs, told by its boot code, and the check code the
// console's boot code computes over the first megabyte of the game and compares with the one
// stored in the header. Every function here takes the image in Z64 order.

#include <cstddef>
#include <cstdint>
#include <optional>

enum class BootChip {
    Unknown,
    Cic5101,
    Cic6101,
    Cic6102_7101,  // the same boot code on NTSC and PAL
    Cic7102,
    CicX103,       // 6103 and 7103 alike, as the others named x
    CicX105,
    CicX106,
    Cic5167,
    Cic8301,
    Cic8302,
    Cic8303,
    Cic8401,
    Cic64DD,
};

// "5101", "6102/7101", "x105", "64DD", ...; "unknown" for Unknown.
const char *bootChipName(BootChip chip);

// The boot code lies between the header and the game.
inline constexpr size_t BootCodeStart = 0x40;
inline constexpr size_t BootCodeEnd = 0x1000;
// The check code covers the image's first megabyte after the boot code.
inline constexpr size_t CheckedStart = 0x1000;
inline constexpr size_t CheckedEnd = 0x101000;

// CRC-32 as zlib computes it (reflected polynomial 0xEDB88320).
uint32_t crc32(const uint8_t *data, size_t length);

// The chip whose boot code has this CRC-32, Unknown for none.
BootChip bootChipOfBootCodeCrc(uint32_t crc);

struct CheckCode
{
    uint32_t crc1 = 0;
    uint32_t crc2 = 0;
    bool operator==(const CheckCode &) const = default;
};

// Whether the check code of this chip can be computed here (5101, 6101, 6102/7101, 7102, x103,
// x105, x106).
bool bootChipHasCheckCode(BootChip chip);

// The check code as the chip's boot code computes it. No value for a chip without one here, or
// an image shorter than CheckedEnd.
std::optional<CheckCode> computeCheckCode(BootChip chip, const uint8_t *image, size_t length);

// The one stored in the header at 0x10 and 0x14 (no value for an image shorter than that).
std::optional<CheckCode> storedCheckCode(const uint8_t *image, size_t length);

enum class CheckCodeStatus { Valid, Invalid, ImageTooShort, NoCheckCode };

// The computed check code against the stored one.
CheckCodeStatus verifyCheckCode(BootChip chip, const uint8_t *image, size_t length);

// "valid", "invalid", "image shorter than 0x101000 bytes", "no check code for this boot chip".
const char *checkCodeStatusText(CheckCodeStatus status);

enum class BootChipSource {
    None,       // not identified
    BootCode,   // the boot code's CRC-32 is a known one
    CheckCode,  // exactly one chip's check code equals the stored one
};

struct BootChipFinding
{
    BootChip chip = BootChip::Unknown;
    BootChipSource source = BootChipSource::None;
};

// By the boot code first; when that is unknown (a patched or homebrew boot code), by the one
// chip whose check code equals the stored one. When several chips' check codes do (6101,
// 6102/7101 and 7102 compute the same one) or none does, the chip stays unknown.
BootChipFinding identifyBootChip(const uint8_t *image, size_t length);

// "by boot code", "by check code", "" for None.
const char *bootChipSourceText(BootChipSource source);
