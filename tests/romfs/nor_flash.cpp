/*
 * Simulates a NOR flash in a byte vector and routes the engine's three sector functions to the
 * most recently constructed or reset instance through a file-level pointer. Each erase, write and
 * read counts itself, asks shouldFail whether an injected failure applies, logs the access, then
 * checks alignment and range. Misuse is recorded as a text fault and returns 0 without touching
 * bytes.
 */
#include "nor_flash.h"

#include "romfs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
// The destructor clears this only while it still points at that instance, so the sector functions
// return 0 once no flash exists.
NorFlash *g_flash = nullptr;
constexpr uint32_t kSector = 4096;

std::string hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}
} // namespace

NorFlash::NorFlash(uint32_t size) : bytes(size, 0xFF) { g_flash = this; }

NorFlash::~NorFlash()
{
    if (g_flash == this)
        g_flash = nullptr;
}

void NorFlash::failNth(Op op, uint32_t n)
{
    m_failOp = op;
    m_failCountdown = n;
    m_failAll = false;
}

void NorFlash::failAll(Op op)
{
    m_failOp = op;
    m_failAll = true;
}

void NorFlash::clearFailures()
{
    m_failCountdown = 0;
    m_failAll = false;
}

void NorFlash::resetCounters()
{
    erases = writes = reads = 0;
    log.clear();
}

void NorFlash::reset()
{
    std::fill(bytes.begin(), bytes.end(), 0xFF);
    resetCounters();
    faults.clear();
    clearFailures();
    g_flash = this;
}

std::vector<uint8_t> NorFlash::sector(uint32_t number) const
{
    const auto from = bytes.begin() + std::ptrdiff_t(number) * kSector;
    return {from, from + kSector};
}

bool NorFlash::shouldFail(Op op)
{
    if (m_failOp != Op::Any && m_failOp != op)
        return false;
    if (m_failAll)
        return true;
    if (m_failCountdown == 0)
        return false;
    // Example: failNth(Write, 2) sets 2; the next write drops it to 1 and passes, the one after
    // reaches 0 and fails, and later writes pass because it stays 0.
    return --m_failCountdown == 0;
}

int NorFlash::erase(uint32_t offset)
{
    ++erases;
    const bool fails = shouldFail(Op::Erase);
    // The entry is logged before the range check, and its ok flag reflects only the injected
    // failure.
    log.push_back({Op::Erase, offset, !fails});
    // Widening to 64 bits keeps an offset near the 4 GiB limit from wrapping past the size check.
    if (offset % kSector != 0 || uint64_t(offset) + kSector > bytes.size()) {
        faults.push_back("erase outside the flash or unaligned at " + hex(offset));
        return 0;
    }
    if (fails)
        return 0;
    std::memset(bytes.data() + offset, 0xFF, kSector);
    return 1;
}

int NorFlash::write(uint32_t offset, const uint8_t *data)
{
    ++writes;
    const bool fails = shouldFail(Op::Write);
    log.push_back({Op::Write, offset, !fails});
    if (offset % kSector != 0 || uint64_t(offset) + kSector > bytes.size()) {
        faults.push_back("write outside the flash or unaligned at " + hex(offset));
        return 0;
    }
    if (fails)
        return 0;
    uint8_t *cell = bytes.data() + offset;
    bool unerased = false;
    for (uint32_t i = 0; i < kSector; ++i) {
        unerased |= cell[i] != 0xFF;
        cell[i] &= data[i]; // programming only clears bits
    }
    if (unerased)
        faults.push_back("write over unerased bytes at " + hex(offset));
    return 1;
}

int NorFlash::read(uint32_t offset, uint8_t *buffer, uint32_t length)
{
    ++reads;
    const bool fails = shouldFail(Op::Read);
    log.push_back({Op::Read, offset, !fails});
    // Example: offset 4000 with length 200 gives 4200 within its sector, past 4096, so the read is
    // refused.
    if (length == 0 || length > kSector || offset % kSector + length > kSector ||
        uint64_t(offset) + length > bytes.size()) {
        faults.push_back("read outside the flash or across a sector end at " + hex(offset));
        return 0;
    }
    if (fails)
        return 0;
    std::memcpy(buffer, bytes.data() + offset, length);
    return 1;
}

int romfs_flash_sector_erase(uint32_t offset) { return g_flash ? g_flash->erase(offset) : 0; }
int romfs_flash_sector_write(uint32_t offset, const uint8_t *data) { return g_flash ? g_flash->write(offset, data) : 0; }
int romfs_flash_sector_read(uint32_t offset, uint8_t *buffer, uint32_t length)
{
    return g_flash ? g_flash->read(offset, buffer, length) : 0;
}
