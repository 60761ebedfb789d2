#include "usbfirmware.h"

#include <algorithm>
#include <cstring>

namespace sim {

UsbFirmware::UsbFirmware(VirtualCartridge &cartridge)
    : m_cartridge(cartridge)
    , m_sector(ROMFS_SECTOR_SIZE)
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
    if (m_state == State::WriteData && length == USB_PACKET_SIZE) {
        handleChunk(data);
        return;
    }
    if (length != USB_REQUEST_SIZE)
        return;
    if (!m_cartridge.beginRequest()) {
        m_detached = true;
        m_replies.clear();
        return;
    }
    handleRequest(wire::get_le16(data), wire::get_le32(data + 2));
}

void UsbFirmware::handleRequest(uint16_t code, uint32_t argument)
{
    // Any request but a continuation ends a read that the host stopped early, and a packet the
    // host never collected (a read of 0 bytes still gets its first one) is dropped, so that it
    // cannot pass for the answer to this request.
    if (code != CMD_FLASH_READ_NEXT)
        m_state = State::Idle;
    m_replies.clear();

    switch (code) {
    case CMD_FLASH_ERASE:
        sendAck(m_cartridge.erase(argument));
        return;
    case CMD_FLASH_WRITE: {
        // The cartridge takes the sector only once all 64 chunks are in, so the header is refused
        // for what can never be written; the rest is decided by the last chunk's acknowledgement.
        const bool fits = argument % ROMFS_SECTOR_SIZE == 0
                          && argument < m_cartridge.config().flashSize;
        if (fits) {
            m_state = State::WriteData;
            m_writeOffset = argument;
            m_chunksReceived = 0;
        }
        sendAck(fits);
        return;
    }
    case CMD_FLASH_READ:
        m_state = State::Reading;
        m_readOffset = argument;
        m_readSent = 0;
        m_window.clear();
        sendReadPacket(0);
        return;
    case CMD_FLASH_READ_NEXT:
        sendReadPacket(argument);
        return;
    default:
        sendAck(m_cartridge.command(code));
        return;
    }
}

void UsbFirmware::handleChunk(const uint8_t *data)
{
    std::memcpy(m_sector.data() + m_chunksReceived * USB_PACKET_SIZE, data, USB_PACKET_SIZE);
    ++m_chunksReceived;
    if (m_chunksReceived < USB_CHUNKS_PER_SECTOR) {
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
    std::vector<uint8_t> packet(USB_PACKET_SIZE, 0xFF);
    const size_t at = size_t(position - m_windowStart);
    const size_t count = std::min(USB_PACKET_SIZE, m_window.size() - at);
    std::copy_n(m_window.begin() + long(at), count, packet.begin());
    m_readSent += USB_PACKET_SIZE;
    m_replies.push_back(std::move(packet));
}

bool UsbFirmware::loadReadWindow(uint32_t position)
{
    // The cartridge reads the flash a sector's worth at a time, so a read of up to 4096 bytes is
    // one read of the virtual cartridge, as through the proxy, not one per packet.
    if (!m_window.empty() && position >= m_windowStart && position - m_windowStart < m_window.size())
        return true;
    const uint32_t length = std::min<uint32_t>(ROMFS_SECTOR_SIZE, m_cartridge.config().flashSize - position);
    m_window.assign(length, 0);
    m_windowStart = position;
    if (m_cartridge.read(position, m_window.data(), length))
        return true;
    m_window.clear();
    return false;
}

void UsbFirmware::sendAck(bool ok)
{
    ack_header ack{};
    ack.type = ok ? ACK_OK : ACK_REFUSED;
    sendAck(ack);
}

void UsbFirmware::sendAck(const ack_header &ack)
{
    ack_header sent = ack;
    if (m_refuseAckIn != 0 && --m_refuseAckIn == 0)
        sent.type = m_refusalType;
    // A refused header or chunk ends the write, as on the cartridge.
    if (sent.type != ACK_OK && m_state == State::WriteData)
        m_state = State::Idle;

    std::vector<uint8_t> packet(USB_ACK_SIZE);
    wire::put_ack_le(packet.data(), sent);
    m_replies.push_back(std::move(packet));
}

} // namespace sim
