#include "virtualcartridge.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {

namespace {

constexpr uint32_t SectorSize = ROMFS_SECTOR_SIZE;

void pause(uint32_t ms)
{
    if (ms)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string systemError(const std::string &what, const std::string &path)
{
    return what + " " + path + ": " + std::strerror(errno);
}

bool writeWhole(int fd, const uint8_t *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// False with errno set when a read fails, or with errno 0 when the file ends early.
bool readWhole(int fd, uint8_t *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::read(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = 0;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

VirtualCartridge::VirtualCartridge(const CartridgeConfig &config)
    : m_config(config), m_flash(config.flashSize, 0xFF)
{
}

VirtualCartridge::~VirtualCartridge()
{
    std::string ignored;
    sync(&ignored);
    closeImage();
}

void VirtualCartridge::closeImage()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_path.clear();
    m_dirty = false;
}

bool VirtualCartridge::openImage(const std::string &path, std::string *error)
{
    auto failWith = [error](const std::string &message) {
        if (error)
            *error = message;
        return false;
    };
    if (m_config.flashSize == 0 || m_config.flashSize % SectorSize != 0)
        return failWith("flash size must be a non-zero multiple of 4096 bytes");

    // Until an image is in, nothing may be written to any file.
    closeImage();
    std::fill(m_flash.begin(), m_flash.end(), 0xFF);

    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT)
            return failWith(systemError("cannot inspect", path));
        // A new cartridge: a blank image made whole beside the name and renamed onto it, so that
        // the name never holds half an image.
        const std::string temporary = path + ".new";
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return failWith(systemError("cannot create", temporary));
        bool ok = writeWhole(fd, m_flash.data(), m_flash.size()) && ::fsync(fd) == 0;
        const std::string writeError = systemError("cannot write", temporary);
        ok = ::close(fd) == 0 && ok;
        if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
            const std::string message = ok ? systemError("cannot create", path) : writeError;
            ::unlink(temporary.c_str());
            return failWith(message);
        }
        if (::stat(path.c_str(), &info) != 0)
            return failWith(systemError("cannot inspect", path));
    }
    if (!S_ISREG(info.st_mode))
        return failWith(path + " is not a regular file");
    if (uint64_t(info.st_size) != m_config.flashSize)
        return failWith(path + " holds " + std::to_string(info.st_size) + " bytes, expected "
                        + std::to_string(m_config.flashSize));

    // Opened in place (never replaced), so a symlink or hard link keeps pointing at the image and
    // the file keeps its owner and permissions. One that may not be written can still be read.
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    m_readOnly = fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM);
    if (m_readOnly)
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failWith(systemError("cannot open", path));
    // Straight into the flash, which the constructor already holds: a second buffer would double
    // the memory a large image takes. A read that fails half way leaves the flash blank again.
    const bool ok = readWhole(fd, m_flash.data(), m_flash.size());
    const std::string readError = ok      ? std::string()
                                  : errno ? systemError("cannot read", path)
                                          : path + " ended before " + std::to_string(m_flash.size()) + " bytes";
    if (!ok) {
        ::close(fd);
        std::fill(m_flash.begin(), m_flash.end(), 0xFF);
        return failWith(readError);
    }
    m_fd = fd;
    m_path = path;
    return true;
}

bool VirtualCartridge::sync(std::string *error)
{
    if (m_fd < 0 || !m_dirty)
        return true;
    if (::fsync(m_fd) != 0) {
        if (error)
            *error = systemError("cannot flush", m_path);
        return false;
    }
    m_dirty = false;
    return true;
}

// The sector goes to the file before memory and before the answer: what was acknowledged is in
// the file even if this process is killed the next moment.
bool VirtualCartridge::storeSector(uint32_t offset, const uint8_t *bytes)
{
    if (m_fd >= 0 && m_readOnly) {
        m_fileError = m_path + " may only be read";
        return false;
    }
    if (m_fd >= 0) {
        size_t done = 0;
        while (done < SectorSize) {
            const ssize_t n = ::pwrite(m_fd, bytes + done, SectorSize - done, off_t(offset) + off_t(done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                m_fileError = systemError("cannot write", m_path);
                return false;
            }
            done += size_t(n);
        }
        m_dirty = true;
    }
    std::memcpy(m_flash.data() + offset, bytes, SectorSize);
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
    const uint8_t *sector = m_flash.data() + offset;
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
    if (refusesSectorOperation() || uint64_t(offset) + length > m_flash.size()) {
        ++m_counters.refusals;
        return false;
    }
    // A read has no way to say no on either link, so it is served and only counted.
    if (!m_spiMode)
        ++m_counters.modeViolations;
    // The flash reads one sector at a time, however long the request.
    pause(m_readDelayMs * uint32_t((uint64_t(length) + SectorSize - 1) / SectorSize));
    if (length)
        std::memcpy(buffer, m_flash.data() + offset, length);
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
    return offset % SectorSize == 0 && uint64_t(offset) + SectorSize <= m_flash.size();
}

} // namespace sim
