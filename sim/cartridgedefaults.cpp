#include "cartridgedefaults.h"

#include "cartridgeprotocol.h"
#include "romfs.h"

namespace sim {

namespace {

// The engine puts a volume at a multiple of 32 KiB.
constexpr uint32_t LargeFlashVolumeStart = 1024 * 1024;
constexpr uint32_t SmallFlashVolumeStart = 32 * 1024;

} // namespace

uint32_t defaultVolumeStart(uint32_t flashSize)
{
    uint32_t mapSize = 0;
    uint32_t listSize = 0;
    romfs_get_buffers_sizes(flashSize, &mapSize, &listSize);
    const uint64_t volumeEnd = uint64_t(LargeFlashVolumeStart) + listSize + mapSize + ROMFS_SECTOR_SIZE;
    return volumeEnd <= flashSize ? LargeFlashVolumeStart : SmallFlashVolumeStart;
}

} // namespace sim
