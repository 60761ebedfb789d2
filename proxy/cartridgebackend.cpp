#include "cartridgebackend.h"

#include <cstdio>
#include <string>

namespace proxy {

// A failed read ends the client's connection without a word on the wire, so the image's reason
// is told here.
bool CartridgeBackend::read(uint32_t offset, uint8_t *buffer, uint32_t length)
{
    if (m_cartridge.read(offset, buffer, length))
        return true;
    if (!m_cartridge.fileError().empty())
        std::fprintf(stderr, "flashkeep-proxy: cannot read the image: %s\n", m_cartridge.fileError().c_str());
    return false;
}

void CartridgeBackend::idle()
{
    sessionEnded();
}

void CartridgeBackend::sessionEnded()
{
    std::string error;
    if (!m_cartridge.sync(&error))
        std::fprintf(stderr, "flashkeep-proxy: cannot flush the image: %s\n", error.c_str());
}

} // namespace proxy
