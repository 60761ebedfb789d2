#pragma once

#include "proxyserver.h"
#include "virtualcartridge.h"

namespace proxy {

// Serves a VirtualCartridge, whose image file takes every write before it is answered; the file
// is also flushed to disk whenever a client that changed it pauses or leaves.
class CartridgeBackend : public ProxyBackend {
public:
    explicit CartridgeBackend(sim::VirtualCartridge &cartridge) : m_cartridge(cartridge) {}

    uint64_t flashSize() const override { return m_cartridge.config().flashSize; }
    bool beginRequest() override { return m_cartridge.beginRequest(); }
    ack_header command(uint16_t code) override { return m_cartridge.command(code); }
    bool erase(uint32_t offset) override { return m_cartridge.erase(offset); }
    bool write(uint32_t offset, const uint8_t *data) override { return m_cartridge.write(offset, data); }
    bool read(uint32_t offset, uint8_t *buffer, uint32_t length) override;
    void idle() override;
    void sessionEnded() override;

private:
    sim::VirtualCartridge &m_cartridge;
};

} // namespace proxy
