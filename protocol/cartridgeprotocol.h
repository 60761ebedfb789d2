#pragma once

// The cartridge protocol, written down once for both ends: the program's transports and what
// answers them (the virtual cartridge, the network proxy, the emulated USB firmware).

#include <cstddef>
#include <cstdint>

// ---- Commands and their reply ----------------------------------------------------------------

// Reply to every cartridge command: 14 bytes, no padding, host order in memory. Over USB it
// travels exactly as it lies in memory (little-endian); through the proxy every field is
// big-endian.
#pragma pack(push, 1)
struct ack_header {
    uint16_t type;     // ACK_OK, or the cartridge's refusal code
    uint32_t start;    // CMD_INFO: where the volume may begin
    uint32_t size;     // CMD_INFO: flash size in bytes
    uint32_t version;  // CMD_INFO: firmware version, major << 8 | minor
};
#pragma pack(pop)
static_assert(sizeof(ack_header) == 14);

enum : uint16_t {
    ACK_OK = 0x5432,
    // What the virtual cartridge answers when it will not do what was asked. Real cartridges may
    // refuse with other codes; the program only shows them.
    ACK_REFUSED = 0x0001,
    // CMD_PROXY_SYNC only: the proxy could not flush its image; what it acknowledged may be lost.
    ACK_NOT_FLUSHED = 0x0002,

    CMD_INFO = 0x2345,
    CMD_FLASH_READ = 0x2346,       // USB only: argument the flash offset
    CMD_FLASH_READ_NEXT = 0x2347,  // USB only: argument the bytes of this read received so far
    CMD_FLASH_WRITE = 0x2348,      // USB only: argument the flash offset
    CMD_FLASH_ERASE = 0x234A,      // USB only: argument the flash offset
    CMD_SPI_MODE = 0x234C,
    CMD_QUAD_MODE = 0x234D,
    CMD_BOOTLOADER = 0x234E,
    CMD_REBOOT = 0x234F,

    // Not a cartridge command: what the proxy answers itself, never passing it on. Every erase and
    // write it acknowledged before is on its disk once this is answered with ACK_OK, and may not
    // be when it is answered with ACK_NOT_FLUSHED. A proxy from before it refuses it otherwise;
    // then there is nothing it can be asked to flush.
    CMD_PROXY_SYNC = 0x2360,
};

constexpr uint32_t ROMFS_SECTOR_SIZE = 4096;

// ---- Through the network proxy ---------------------------------------------------------------
// Every request starts with its kind; every field of a request and of a command reply is
// big-endian.

enum : uint16_t {
    PROXY_OP_COMMAND = 0,  // u16 code, u32 argument (0)                      -> 14-byte ack_header
    PROXY_OP_ERASE = 1,    // u32 offset, u32 length (0)                      -> 1 status byte, 0 = failed
    PROXY_OP_READ = 2,     // u32 offset, u32 length                          -> length data bytes
    PROXY_OP_WRITE = 3,    // u32 offset, u32 length (4096), 4096 data bytes  -> 1 status byte, 0 = failed
};

constexpr size_t PROXY_KIND_SIZE = 2;
constexpr size_t PROXY_COMMAND_REQUEST_SIZE = 8;  // kind, code, argument
constexpr size_t PROXY_SECTOR_HEADER_SIZE = 10;   // kind, offset, length
// A read has no status to refuse with, so the proxy ends the connection on a longer one.
constexpr uint32_t PROXY_MAX_READ_LENGTH = 1024 * 1024;

// ---- Over USB ----------------------------------------------------------------------------------
// Requests are a little-endian u16 code and u32 argument on the bulk OUT endpoint; replies are
// ack_headers and 64-byte data packets on the bulk IN endpoint. A sector write sends the sector
// in 64-byte chunks, each acknowledged.

constexpr uint16_t USB_VENDOR_ID = 0x1209;
constexpr uint16_t USB_PRODUCT_ID = 0x6800;
constexpr int USB_INTERFACE = 0;
constexpr uint8_t USB_ENDPOINT_OUT = 0x01;
constexpr uint8_t USB_ENDPOINT_IN = 0x82;
constexpr size_t USB_REQUEST_SIZE = 6;
constexpr size_t USB_ACK_SIZE = sizeof(ack_header);
constexpr size_t USB_PACKET_SIZE = 64;
constexpr uint32_t USB_CHUNKS_PER_SECTOR = ROMFS_SECTOR_SIZE / USB_PACKET_SIZE;

// ---- Byte order on the wire ----------------------------------------------------------------------

namespace wire {

inline uint16_t get_be16(const uint8_t *p)
{
    return uint16_t(p[0] << 8 | p[1]);
}

inline uint32_t get_be32(const uint8_t *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline void put_be16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

inline void put_be32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

inline uint16_t get_le16(const uint8_t *p)
{
    return uint16_t(p[0] | p[1] << 8);
}

inline uint32_t get_le32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void put_le16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

inline void put_le32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// An ack_header as the proxy sends it: every field big-endian.
inline void put_ack_be(uint8_t *p, const ack_header &ack)
{
    put_be16(p, ack.type);
    put_be32(p + 2, ack.start);
    put_be32(p + 6, ack.size);
    put_be32(p + 10, ack.version);
}

inline ack_header get_ack_be(const uint8_t *p)
{
    return {get_be16(p), get_be32(p + 2), get_be32(p + 6), get_be32(p + 10)};
}

// An ack_header as the cartridge sends it over USB: every field little-endian.
inline void put_ack_le(uint8_t *p, const ack_header &ack)
{
    put_le16(p, ack.type);
    put_le32(p + 2, ack.start);
    put_le32(p + 6, ack.size);
    put_le32(p + 10, ack.version);
}

} // namespace wire
