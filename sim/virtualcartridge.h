#pragma once

// The virtual cartridge: a flash image with NOR flash rules and the cartridge's command set. With a
// file attached, the flash is the file, read and written by the sector (see imagefile.h): an erase
// or a write is in the file before it is answered, so a killed program never loses an
// acknowledged change, and memory stays flat in the image's size. Without one it is kept in
// memory. Both the proxy program and the emulated USB cartridge of the tests sit on top of it. No
// Qt, so it can run on any thread.

#include "cartridgedefaults.h"
#include "cartridgeprotocol.h"
#include "imagefile.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sim {

struct CartridgeConfig {
    uint32_t flashSize = DefaultFlashSize;    // bytes, a multiple of 4096
    uint32_t volumeStart = 1u * 1024 * 1024;  // reported in the CMD_INFO reply
    uint32_t version = DefaultFirmwareVersion;  // major << 8 | minor
};

struct CartridgeCounters {
    uint64_t requests = 0;    // every request of any kind
    uint64_t commands = 0;    // command requests (INFO, SPI, QUAD, REBOOT, BOOTLOADER, unknown)
    uint64_t erases = 0;
    uint64_t writes = 0;
    uint64_t reads = 0;
    uint64_t refusals = 0;    // requests answered with a failure
    uint64_t norViolations = 0;   // a write that needed a bit to go from 0 to 1
    uint64_t modeViolations = 0;  // a sector request outside SPI mode
    uint64_t readBytes = 0;
    uint64_t spiSwitches = 0;     // CMD_SPI_MODE requests
    // Per offset asked for, so that a test can tell the volume's tables from file data.
    std::map<uint32_t, uint64_t> erasesAt;
    std::map<uint32_t, uint64_t> readsAt;
};

class VirtualCartridge {
public:
    // In memory only, blank (0xFF). The memory is taken when first used, so a cartridge that is
    // given an image never holds the flash's size.
    explicit VirtualCartridge(const CartridgeConfig &config = {});
    virtual ~VirtualCartridge();
    VirtualCartridge(const VirtualCartridge &) = delete;
    VirtualCartridge &operator=(const VirtualCartridge &) = delete;

    // Opens PATH, or creates it as a blank flash (every byte 0xFF) when missing. An existing file
    // must hold exactly config.flashSize bytes; it is the flash from then on, read and written in
    // place (through a symlink or a hard link, keeping its permissions). On failure the flash is
    // blank and no file is attached.
    bool openImage(const std::string &path, std::string *error);
    // Flushes what was written to the image file to the disk (fsync). Also done by the cartridge
    // itself when the flash is switched back to quad mode and on CMD_PROXY_SYNC.
    bool sync(std::string *error);

    const CartridgeConfig &config() const { return m_config; }
    const CartridgeCounters &counters() const { return m_counters; }
    bool inSpiMode() const { return m_spiMode; }
    // The flash of a cartridge without an image, for tests to set up and look at. An image's flash
    // is only in its file: asking for it here is a mistake that stops the program. See contents().
    std::vector<uint8_t> &flash();
    const std::vector<uint8_t> &flash() const { return const_cast<VirtualCartridge *>(this)->flash(); }
    // The whole flash as it reads now, from memory or the image (empty when the image cannot be
    // read). Not a request, so not counted; for tests, which can afford the flash's size.
    std::vector<uint8_t> contents();

    // Call once per incoming request, before handling it. False means: drop the connection now,
    // the request is not handled (only a cartridge with faults ever says so).
    bool beginRequest();

    ack_header command(uint16_t code);
    bool erase(uint32_t offset);                       // offset must be sector-aligned
    bool write(uint32_t offset, const uint8_t *data);  // one whole sector
    // Any range inside the flash. Neither link can refuse a read, so one outside SPI mode is served
    // and counted as a mode violation; only a range outside the flash or a fault fails.
    bool read(uint32_t offset, uint8_t *buffer, uint32_t length);

    // Every erase, write and read takes this long, as on a real cartridge's flash chip.
    void setDelaysMs(uint32_t erase, uint32_t write, uint32_t read);

    // Writes reached the image file since it was opened or last synced.
    bool isDirty() const { return m_image.isDirty(); }
    // Why the image file failed the request being handled (erase, write or read), or empty.
    const std::string &fileError() const { return m_fileError; }

protected:
    // Where a cartridge that fails on purpose (the tests' FaultyCartridge) decides to; this one
    // never does. Each is asked once per request of its kind, before anything else happens.
    // True: the link is dropped instead of answering the request.
    virtual bool dropsRequest() { return false; }
    // True: the command is answered with ACK_REFUSED and has no effect.
    virtual bool refusesCommand(uint16_t /*code*/) { return false; }
    // True: this erase, write or read fails and leaves the flash alone.
    virtual bool refusesSectorOperation() { return false; }
    // Told after each erase has changed the flash, before the request is answered.
    virtual void erased(uint32_t /*offset*/) {}
    // Told of each read that is served, before it is answered.
    virtual void readServed(uint32_t /*offset*/, uint32_t /*length*/) {}

private:
    bool sectorRangeValid(uint32_t offset) const;
    bool loadRange(uint32_t offset, uint8_t *buffer, uint32_t length);
    bool storeSector(uint32_t offset, const uint8_t *bytes);

    CartridgeConfig m_config;
    std::vector<uint8_t> m_flash;  // without an image only
    ImageFile m_image;
    std::string m_fileError;
    CartridgeCounters m_counters;
    bool m_spiMode = false;
    uint32_t m_eraseDelayMs = 0;
    uint32_t m_writeDelayMs = 0;
    uint32_t m_readDelayMs = 0;
};

} // namespace sim
