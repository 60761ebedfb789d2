#pragma once

#include "proxyserver.h"

#include <QString>

class RomfsTransport;

// Carries proxy requests to a cartridge through one of the program's own transports (USB).
class TransportBackend : public proxy::ProxyBackend
{
public:
    explicit TransportBackend(RomfsTransport &transport) : m_transport(transport) {}

    // Opens the link and asks the cartridge for its geometry, which bounds every later request.
    bool start(std::string *error);

    uint64_t flashSize() const override { return m_flashSize; }
    ack_header command(uint16_t code) override;
    bool erase(uint32_t offset) override;
    bool write(uint32_t offset, const uint8_t *data) override;
    bool read(uint32_t offset, uint8_t *buffer, uint32_t length) override;

private:
    bool settle(bool ok, const QString &error);

    RomfsTransport &m_transport;
    uint64_t m_flashSize = 0;
};
