#include "usbfirmware.h"

#include <algorithm>
#include <cstring>

namespace sim {

namespace {

constexpr uint16_t CmdFlashRead = 0x2346;
constexpr uint16_t CmdFlashReadNext = 0x2347;
constexpr uint16_t CmdFlashWrite = 0x2348;
constexpr uint16_t CmdFlashErase = 0x234A;

uint16_t le16(const uint8_t *p)
{
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t le32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void putLe16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void putLe32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

} // namespace

UsbFirmware::UsbFirmware(VirtualCartridge &cartridge)
    : m_cartridge(cartridge)
    , m_sector(VirtualCartridge::SectorSize)
{
}

std::vector<uint8_t> UsbFirmware::takeReply()
{
    if (m_replies.empty())
        return {};
    std::vector<uint8_t> reply = std::move(m_replies.front());
    m_replies.pop_front();
    return reply;
}

void UsbFirmware::receive(const uint8_t *data, size_t length)
{
    if (m_detached)
        return;
    // Data chunks are always a full packet; a request in the middle of a write abandons it, so a
    // host that gave up half way is understood again at its next request.
    if (m_state == State::WriteData && length == PacketSize) {
        handleChunk(data);
        return;
    }
    if (length != RequestSize)
        return;
    if (!m_cartridge.beginRequest()) {
        m_detached = true;
        m_replies.clear();
        return;
    }
    handleRequest(le16(data), le32(data + 2));
}

void UsbFirmware::handleRequest(uint16_t code, uint32_t argument)
{
    // Any request but a continuation ends a read that the host stopped early, and a packet the
    // host never collected (a read of 0 bytes still gets its first one) is dropped, so that it
    // cannot pass for the answer to this request.
    if (code != CmdFlashReadNext)
        m_state = State::Idle;
    m_replies.clear();

    switch (code) {
    case CmdFlashErase:
        sendAck(m_cartridge.erase(argument));
        return;
    case CmdFlashWrite: {
        // The cartridge takes the sector only once all 64 chunks are in, so the header is refused
        // for what can never be written; the rest is decided by the last chunk's acknowledgement.
        const bool fits = argument % VirtualCartridge::SectorSize == 0
                          && argument < m_cartridge.config().flashSize;
        if (fits) {
            m_state = State::WriteData;
            m_writeOffset = argument;
            m_chunksReceived = 0;
        }
        sendAck(fits);
        return;
    }
    case CmdFlashRead:
        m_state = State::Reading;
        m_readOffset = argument;
        m_readSent = 0;
        m_window.clear();
        sendReadPacket(0);
        return;
    case CmdFlashReadNext:
        sendReadPacket(argument);
        return;
    default:
        sendAck(m_cartridge.command(code));
        return;
    }
}

void UsbFirmware::handleChunk(const uint8_t *data)
{
    std::memcpy(m_sector.data() + m_chunksReceived * PacketSize, data, PacketSize);
    ++m_chunksReceived;
    if (m_chunksReceived < ChunksPerSector) {
        sendAck(true);
        return;
    }
    m_state = State::Idle;
    sendAck(m_cartridge.write(m_writeOffset, m_sector.data()));
}

void UsbFirmware::sendReadPacket(uint32_t receivedSoFar)
{
    // A continuation must name exactly the bytes already sent; anything else is a confused host
    // and gets an empty packet rather than bytes from the wrong place.
    const uint32_t flashSize = m_cartridge.config().flashSize;
    const bool inStep = m_state == State::Reading && receivedSoFar == m_readSent;
    const uint64_t position = uint64_t(m_readOffset) + m_readSent;
    if (!inStep || position >= flashSize || !loadReadWindow(uint32_t(position))) {
        m_state = State::Idle;
        m_replies.emplace_back();
        return;
    }
    // Past the end of the flash the last packet is padded: the host asked for less.
    std::vector<uint8_t> packet(PacketSize, 0xFF);
    const size_t at = size_t(position - m_windowStart);
    const size_t count = std::min(PacketSize, m_window.size() - at);
    std::copy_n(m_window.begin() + long(at), count, packet.begin());
    m_readSent += PacketSize;
    m_replies.push_back(std::move(packet));
}

bool UsbFirmware::loadReadWindow(uint32_t position)
{
    // The cartridge reads the flash a sector's worth at a time, so a read of up to 4096 bytes is
    // one read of the virtual cartridge, as through the proxy, not one per packet.
    if (!m_window.empty() && position >= m_windowStart && position - m_windowStart < m_window.size())
        return true;
    const uint32_t length = std::min<uint32_t>(VirtualCartridge::SectorSize, m_cartridge.config().flashSize - position);
    m_window.assign(length, 0);
    m_windowStart = position;
    if (m_cartridge.read(position, m_window.data(), length))
        return true;
    m_window.clear();
    return false;
}

void UsbFirmware::sendAck(bool ok)
{
    CartridgeAck ack{};
    ack.type = ok ? VirtualCartridge::AckOk : VirtualCartridge::AckRefused;
    sendAck(ack);
}

void UsbFirmware::sendAck(const CartridgeAck &ack)
{
    CartridgeAck sent = ack;
    if (m_refuseAckIn != 0 && --m_refuseAckIn == 0)
        sent.type = m_refusalType;
    // A refused header or chunk ends the write, as on the cartridge.
    if (sent.type != VirtualCartridge::AckOk && m_state == State::WriteData)
        m_state = State::Idle;

    std::vector<uint8_t> packet(AckSize);
    putLe16(packet.data(), sent.type);
    putLe32(packet.data() + 2, sent.start);
    putLe32(packet.data() + 6, sent.size);
    putLe32(packet.data() + 10, sent.version);
    m_replies.push_back(std::move(packet));
}

} // namespace sim
