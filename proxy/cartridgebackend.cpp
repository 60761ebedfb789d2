#include "cartridgebackend.h"

#include <cstdio>
#include <string>

namespace proxy {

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
