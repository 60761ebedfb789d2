#pragma once

// The cartridge's USB side as a state machine on top of the virtual cartridge: it takes the
// host's OUT packets and produces the IN packets the host reads back. No USB and no threads here;
// the tests' USB emulation moves the packets.

#include "cartridgeprotocol.h"
#include "virtualcartridge.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace sim {

class UsbFirmware {
public:
    enum class State { Idle, WriteData, Reading };

    explicit UsbFirmware(VirtualCartridge &cartridge);

    // One OUT packet from the host. Packets that fit no request are ignored, as a cartridge would.
    void receive(const uint8_t *data, size_t length);

    // IN packets, oldest first. An empty packet is how the cartridge turns down a read, which has
    // no acknowledgement to carry a refusal.
    bool hasReply() const { return !m_replies.empty(); }
    std::vector<uint8_t> takeReply();
    size_t pendingReplies() const { return m_replies.size(); }

    // The cartridge has gone away (the virtual cartridge dropped the link): nothing is answered
    // any more.
    bool detached() const { return m_detached; }
    State state() const { return m_state; }

    // The n-th acknowledgement from now (1 = the next) carries the refusal code `type`. The
    // cartridge still does what was asked; only its answer changes.
    void refuseAck(uint64_t n, uint16_t type = ACK_REFUSED)
    {
        m_refuseAckIn = n;
        m_refusalType = type;
    }

private:
    void handleRequest(uint16_t code, uint32_t argument);
    void handleChunk(const uint8_t *data);
    void sendAck(const ack_header &ack);
    void sendAck(bool ok);
    void sendReadPacket(uint32_t receivedSoFar);
    bool loadReadWindow(uint32_t position);

    VirtualCartridge &m_cartridge;
    std::deque<std::vector<uint8_t>> m_replies;
    State m_state = State::Idle;
    bool m_detached = false;
    uint64_t m_refuseAckIn = 0;
    uint16_t m_refusalType = ACK_REFUSED;

    // Sector write in progress.
    uint32_t m_writeOffset = 0;
    uint32_t m_chunksReceived = 0;
    std::vector<uint8_t> m_sector;

    // Read in progress.
    uint32_t m_readOffset = 0;
    uint32_t m_readSent = 0;
    uint32_t m_windowStart = 0;
    std::vector<uint8_t> m_window;  // flash bytes read for the packets of this read
};

} // namespace sim
