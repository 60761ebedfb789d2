#pragma once

// Images the ROM tests make byte by byte.

#include <cstddef>
#include <cstdint>
#include <vector>

using Bytes = std::vector<uint8_t>;

// VALUE big-endian at AT, as a Z64 image stores every word.
inline void putWord(Bytes &b, size_t at, uint32_t value)
{
    b[at] = uint8_t(value >> 24);
    b[at + 1] = uint8_t(value >> 16);
    b[at + 2] = uint8_t(value >> 8);
    b[at + 3] = uint8_t(value);
}
