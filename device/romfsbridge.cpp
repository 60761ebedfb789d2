#include "romfsbridge.h"

#include <QPointer>

namespace {
// Guarded, so that a transport deleted without unregistering turns into "none registered"
// instead of a dangling pointer the engine would call through.
QPointer<RomfsTransport> g_currentTransport;
} // namespace

void registerRomfsTransport(RomfsTransport *transport)
{
    g_currentTransport = transport;
}

RomfsTransport *currentRomfsTransport()
{
    return g_currentTransport.data();
}

int romfs_flash_sector_erase(uint32_t offset)
{
    RomfsTransport *transport = currentRomfsTransport();
    return transport && transport->eraseSector(offset) ? 1 : 0;
}

int romfs_flash_sector_write(uint32_t offset, const uint8_t *data)
{
    RomfsTransport *transport = currentRomfsTransport();
    return transport && transport->writeSector(offset, data) ? 1 : 0;
}

int romfs_flash_sector_read(uint32_t offset, uint8_t *buffer, uint32_t length)
{
    RomfsTransport *transport = currentRomfsTransport();
    return transport && transport->readSector(offset, buffer, length) ? 1 : 0;
}
