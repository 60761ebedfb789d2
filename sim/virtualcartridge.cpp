#include "virtualcartridge.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace sim {

namespace {

constexpr uint32_t SectorSize = ROMFS_SECTOR_SIZE;

void pause(uint32_t ms)
{
    if (ms)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

VirtualCartridge::VirtualCartridge(const CartridgeConfig &config)
    : m_config(config)
{
}

VirtualCartridge::~VirtualCartridge()
{
    std::string ignored;
    sync(&ignored);
}

std::vector<uint8_t> &VirtualCartridge::flash()
{
    if (m_image.isOpen()) {
        std::fprintf(stderr, "VirtualCartridge::flash() asked of a cartridge with an image\n");
        std::abort();
    }
    if (m_flash.empty())
        m_flash.assign(m_config.flashSize, 0xFF);
    return m_flash;
}

std::vector<uint8_t> VirtualCartridge::contents()
{
    if (!m_image.isOpen())
        return flash();
    std::vector<uint8_t> bytes(m_config.flashSize);
    std::string ignored;
    if (!m_image.read(0, bytes.data(), m_config.flashSize, &ignored))
        bytes.clear();
    return bytes;
}

bool VirtualCartridge::openImage(const std::string &path, std::string *error)
{
    // Until an image is in, nothing may be written to any file, and the flash is blank.
    m_image.close();
    m_flash.clear();
    m_flash.shrink_to_fit();
    if (m_config.flashSize == 0 || m_config.flashSize % SectorSize != 0) {
        if (error)
            *error = "flash size must be a non-zero multiple of 4096 bytes";
        return false;
    }
    return m_image.open(path, m_config.flashSize, error);
}

bool VirtualCartridge::sync(std::string *error)
{
    return m_image.sync(error);
}

bool VirtualCartridge::loadRange(uint32_t offset, uint8_t *buffer, uint32_t length)
{
    if (m_image.isOpen())
        return m_image.read(offset, buffer, length, &m_fileError);
    if (length)
        std::memcpy(buffer, flash().data() + offset, length);
    return true;
}

// With an image the sector goes to the file before the answer: what was acknowledged is in the
// file even if this process is killed the next moment.
bool VirtualCartridge::storeSector(uint32_t offset, const uint8_t *bytes)
{
    if (m_image.isOpen())
        return m_image.write(offset, bytes, SectorSize, &m_fileError);
    std::memcpy(flash().data() + offset, bytes, SectorSize);
    return true;
}

bool VirtualCartridge::beginRequest()
{
    ++m_counters.requests;
    m_fileError.clear();
    return !dropsRequest();
}

ack_header VirtualCartridge::command(uint16_t code)
{
    ++m_counters.commands;
    if (code == CMD_SPI_MODE)
        ++m_counters.spiSwitches;
    ack_header ack{ACK_OK, 0, 0, 0};
    if (refusesCommand(code)) {
        ++m_counters.refusals;
        ack.type = ACK_REFUSED;
        return ack;
    }
    switch (code) {
    case CMD_INFO:
        ack.start = m_config.volumeStart;
        ack.size = m_config.flashSize;
        ack.version = m_config.version;
        break;
    case CMD_SPI_MODE:
        m_spiMode = true;
        break;
    case CMD_QUAD_MODE:
        m_spiMode = false;
        // The end of an operation: what it wrote is made durable before the host moves on.
        if (!sync(&m_fileError))
            ack.type = ACK_REFUSED;
        break;
    case CMD_PROXY_SYNC:
        if (!sync(&m_fileError))
            ack.type = ACK_NOT_FLUSHED;
        break;
    case CMD_REBOOT:
    case CMD_BOOTLOADER:
        // A restarted cartridge comes back with its flash in quad mode.
        m_spiMode = false;
        break;
    default:
        // The flash operations travel as requests of their own; anything else is unknown.
        ++m_counters.refusals;
        ack.type = ACK_REFUSED;
        break;
    }
    return ack;
}

bool VirtualCartridge::erase(uint32_t offset)
{
    ++m_counters.erases;
    ++m_counters.erasesAt[offset];
    if (refusesSectorOperation() || !sectorRangeValid(offset)) {
        ++m_counters.refusals;
        return false;
    }
    if (!m_spiMode) {
        ++m_counters.modeViolations;
        ++m_counters.refusals;
        return false;
    }
    pause(m_eraseDelayMs);
    static const std::vector<uint8_t> blank(SectorSize, 0xFF);
    if (!storeSector(offset, blank.data())) {
        ++m_counters.refusals;
        return false;
    }
    erased(offset);
    return true;
}

bool VirtualCartridge::write(uint32_t offset, const uint8_t *data)
{
    ++m_counters.writes;
    if (refusesSectorOperation() || !sectorRangeValid(offset)) {
        ++m_counters.refusals;
        return false;
    }
    if (!m_spiMode) {
        ++m_counters.modeViolations;
        ++m_counters.refusals;
        return false;
    }
    pause(m_writeDelayMs);
    // NOR programming only clears bits; a byte that needs a 1 where the flash holds a 0 means the
    // sector was not erased first, and the chip keeps the AND of both, as a real one would.
    uint8_t sector[SectorSize];
    if (!loadRange(offset, sector, SectorSize)) {
        ++m_counters.refusals;
        return false;
    }
    uint8_t programmed[SectorSize];
    bool violated = false;
    for (uint32_t i = 0; i < SectorSize; ++i) {
        if (data[i] & ~sector[i])
            violated = true;
        programmed[i] = sector[i] & data[i];
    }
    if (violated)
        ++m_counters.norViolations;
    if (!storeSector(offset, programmed)) {
        ++m_counters.refusals;
        return false;
    }
    return true;
}

bool VirtualCartridge::read(uint32_t offset, uint8_t *buffer, uint32_t length)
{
    ++m_counters.reads;
    ++m_counters.readsAt[offset];
    m_counters.readBytes += length;
    if (refusesSectorOperation() || uint64_t(offset) + length > m_config.flashSize) {
        ++m_counters.refusals;
        return false;
    }
    // A read has no way to say no on either link, so it is served and only counted.
    if (!m_spiMode)
        ++m_counters.modeViolations;
    // The flash reads one sector at a time, however long the request.
    pause(m_readDelayMs * uint32_t((uint64_t(length) + SectorSize - 1) / SectorSize));
    if (!loadRange(offset, buffer, length)) {
        ++m_counters.refusals;
        return false;
    }
    readServed(offset, length);
    return true;
}

void VirtualCartridge::setDelaysMs(uint32_t erase, uint32_t write, uint32_t read)
{
    m_eraseDelayMs = erase;
    m_writeDelayMs = write;
    m_readDelayMs = read;
}

bool VirtualCartridge::sectorRangeValid(uint32_t offset) const
{
    return offset % SectorSize == 0 && uint64_t(offset) + SectorSize <= m_config.flashSize;
}

} // namespace sim
