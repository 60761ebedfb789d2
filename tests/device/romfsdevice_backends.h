#pragma once

// The links the end-to-end device tests run over. Each serves a virtual cartridge kept in an
// image file, which holds the flash whenever the link is stopped.

#include "romfsdevice_cartridge.h"

#include <QString>

#include <memory>

class Backend
{
public:
    virtual ~Backend() = default;

    virtual const sim::CartridgeConfig &config() const = 0;
    virtual int transportType() const = 0;
    // Serves the image at PATH (a blank flash when the file is missing).
    virtual bool start(const QString &imagePath, QString *error) = 0;
    virtual bool connectDevice(TestDevice &device) = 0;
    // Stops serving; the image file then holds the flash. Safe to call twice.
    virtual void stop() = 0;

    virtual bool canRefuseSectorOperations() const { return false; }
    // Refuses the n-th sector request from now on (1 is the next one).
    virtual bool refuseSectorOperation(uint64_t) { return false; }

    // Sector reads of one mount of this cartridge's volume.
    int mountReads() const
    {
        uint32_t mapSize = 0;
        uint32_t listSize = 0;
        romfs_get_buffers_sizes(config().flashSize, &mapSize, &listSize);
        return int((mapSize + listSize) / ROMFS_SECTOR_SIZE);
    }

    static sim::CartridgeConfig smallCartridge()
    {
        sim::CartridgeConfig config;
        config.flashSize = 1024 * 1024;
        config.volumeStart = 0x10000;
        config.version = 0x0103;
        return config;
    }
};

// "local", "proxy" or "usb"; null for anything else.
std::unique_ptr<Backend> makeBackend(const QString &name);
