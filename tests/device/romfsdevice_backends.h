#pragma once

// The links the end-to-end device tests run over. Each serves a virtual cartridge kept in an
// image file, which holds the flash whenever the link is stopped.

#include "romfsdevice_cartridge.h"

#include <QString>

#include <memory>

namespace testsupport {
class UsbEmulation;
}

class Backend
{
public:
    virtual ~Backend() = default;

    virtual const sim::CartridgeConfig &config() const = 0;
    virtual int transportType() const = 0;
    // Serves the image at PATH (a blank flash when the file is missing). With refuseSectorOp n
    // above 0, the n-th sector request from now on is refused.
    virtual bool start(const QString &imagePath, uint64_t refuseSectorOp, QString *error) = 0;
    virtual bool connectDevice(TestDevice &device) = 0;
    // Stops serving; the image file then holds the flash. Safe to call twice.
    virtual void stop() = 0;

    // What start() can refuse on this link.
    virtual bool refusesSectorWrites() const { return true; }
    virtual bool refusesSectorReads() const { return true; }
    // Slow links leave out the cases that move a whole flash's worth of data.
    virtual bool isSlow() const { return false; }

    // Consecutive sectors come in one read request where the link takes long reads.
    virtual bool readsInRuns() const { return false; }

    // Sector read requests of one mount of this cartridge's volume.
    int mountReads() const
    {
        if (readsInRuns())
            return 1;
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
        config.version = 0x0207;
        return config;
    }
};

// The cartridge in this process, behind a transport that calls it directly.
std::unique_ptr<Backend> makeLocalBackend();
// flashkeep-proxy on a free loopback port.
std::unique_ptr<Backend> makeProxyBackend();
// The emulated USB cartridge of this process.
std::unique_ptr<Backend> makeUsbBackend(testsupport::UsbEmulation &usb);
