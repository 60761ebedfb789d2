#pragma once

// What a virtual cartridge is when the command line does not say otherwise, and the numbers a
// command line gives it, the same for flashkeep-proxy --image and flashkeep-cli --image. No Qt.

#include <cstdint>
#include <optional>
#include <string>

namespace sim {

// Flash sizes a virtual cartridge can have, in bytes (a multiple of 4096 as well).
constexpr uint32_t DefaultFlashSize = 64u * 1024 * 1024;
constexpr uint32_t MinFlashSize = 64u * 1024;
constexpr uint32_t MaxFlashSize = 1024u * 1024 * 1024;

// The firmware version a virtual cartridge reports, major << 8 | minor: 1.3.
constexpr uint32_t DefaultFirmwareVersion = 0x0103;

// Where the volume may begin when --start is not given: 1 MiB, as on a cartridge whose firmware
// takes the first mebibyte, when a volume with room for data fits behind it; on a smaller flash
// 32 KiB, the first place the engine can put a volume past a firmware area. Uses the engine's
// table sizes, so a program that calls it supplies the engine's sector functions (the device
// layer does).
uint32_t defaultVolumeStart(uint32_t flashSize);

// A whole number, decimal or 0x hex.
std::optional<uint64_t> parseNumber(const std::string &text);
// A byte count: decimal or 0x hex, optionally followed by K/KiB or M/MiB (powers of 1024).
std::optional<uint64_t> parseByteCount(const std::string &text);

} // namespace sim
