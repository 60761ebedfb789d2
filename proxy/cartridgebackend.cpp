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
    if (!m_cartridge.isDirty())
        return;
    std::string error;
    if (!m_cartridge.save(&error))
        std::fprintf(stderr, "flashkeep-proxy: cannot write the image: %s\n", error.c_str());
}

} // namespace proxy
