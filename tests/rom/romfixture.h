#pragma once

// Images the ROM tests make byte by byte.

#include <array>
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

// Sets the last four bytes of data so that its CRC-32 becomes target: the register is run
// back from the target through four bytes and met with the one the other bytes leave. A
// made-up boot code gets a chip's CRC this way, since real boot code cannot ship here.
inline void forceCrc32(uint8_t *data, size_t length, uint32_t target)
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (c & 1 ? 0xEDB88320 : 0);
        table[n] = c;
    }
    uint32_t front = 0xFFFFFFFF;
    for (size_t i = 0; i + 4 < length; ++i)
        front = table[(front ^ data[i]) & 0xFF] ^ (front >> 8);
    uint32_t back = ~target;
    for (int step = 0; step < 4; ++step) {
        uint32_t k = 0;
        while (table[k] >> 24 != back >> 24)  // the table's top bytes are all different
            ++k;
        back = ((back ^ table[k]) << 8) | k;
    }
    const uint32_t x = back ^ front;
    for (int i = 0; i < 4; ++i)
        data[length - 4 + i] = uint8_t(x >> (8 * i));
}
