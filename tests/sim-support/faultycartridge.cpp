/*
 * Failure injection for the virtual cartridge: the overridden hooks of VirtualCartridge count
 * sector operations, requests, command occurrences and erases, and compare each count with a
 * threshold that the test set, with 0 switching a fault off. The counts are never reset, so a
 * threshold refers to the whole life of the object. Each command query first rewrites the counters
 * file, when a path was given. readServed keeps a separate tally of reads by the sectors they
 * cover, which goes into that file next to the base class's counters.
 */
#include "faultycartridge.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace sim {

// One "name value" line per figure, then "erase_at OFFSET N", "read_at OFFSET N" (reads asked
// for at OFFSET) and "sector_read_at OFFSET N" (reads that covered the sector at OFFSET) lines;
// written beside the file and renamed over it, so that a reader never sees half of it.
bool FaultyCartridge::writeCounters(std::string *error) const
{
    const CartridgeCounters &c = counters();
    std::ostringstream text;
    text << "requests " << c.requests << "\ncommands " << c.commands << "\nspi_switches " << c.spiSwitches
         << "\nerases " << c.erases << "\nwrites " << c.writes << "\nreads " << c.reads << "\nread_bytes "
         << c.readBytes << "\nrefusals " << c.refusals << '\n';
    for (const auto &[offset, n] : c.erasesAt)
        text << "erase_at " << offset << ' ' << n << '\n';
    for (const auto &[offset, n] : c.readsAt)
        text << "read_at " << offset << ' ' << n << '\n';
    for (const auto &[offset, n] : m_sectorReads)
        text << "sector_read_at " << offset << ' ' << n << '\n';
    // Writing beside the file and renaming over it means a reader sees either the old file or the
    // new one, never a partial one.
    const std::string temporary = m_countersPath + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << text.str();
        if (!out.flush()) {
            *error = "cannot write " + temporary;
            return false;
        }
    }
    if (std::rename(temporary.c_str(), m_countersPath.c_str()) != 0) {
        *error = "cannot rename " + temporary;
        return false;
    }
    return true;
}

void FaultyCartridge::refuseCommand(uint16_t code, uint64_t n)
{
    m_refusedCommands.push_back({code, n, 0});
}

bool FaultyCartridge::dropsRequest()
{
    return m_dropAtRequest != 0 && counters().requests == m_dropAtRequest;
}

bool FaultyCartridge::refusesCommand(uint16_t code)
{
    // A failure to write is only reported on stderr; the command is still decided as usual.
    if (!m_countersPath.empty()) {
        std::string error;
        if (!writeCounters(&error))
            std::fprintf(stderr, "cannot write the counters: %s\n", error.c_str());
    }
    bool refused = false;
    // Each rule keeps its own count, so two rules for one code count separately. A rule with
    // occurrence 0 refuses every time.
    for (RefusedCommand &rule : m_refusedCommands) {
        if (rule.code != code)
            continue;
        ++rule.seen;
        if (rule.occurrence == 0 || rule.seen == rule.occurrence)
            refused = true;
    }
    return refused;
}

bool FaultyCartridge::refusesSectorOperation()
{
    // The counter moves on each call, so only the single n-th operation fails and later ones
    // succeed again.
    ++m_sectorOps;
    return m_refuseSectorOp != 0 && m_sectorOps == m_refuseSectorOp;
}

void FaultyCartridge::erased(uint32_t)
{
    // Erases are counted only while a power cut is armed, and the kill happens from inside the
    // hook for the n-th erase.
    if (m_powerCutAfterErase == 0 || ++m_erases != m_powerCutAfterErase)
        return;
    std::raise(SIGKILL);
}

void FaultyCartridge::readServed(uint32_t offset, uint32_t length)
{
    // A read at 5000 of 4000 bytes starts in the sector at 4096 and ends at 8999, so the sectors
    // at 4096 and 8192 each count once. The 64-bit loop does not wrap at the top of a 4 GiB range.
    const uint32_t first = offset / ROMFS_SECTOR_SIZE * ROMFS_SECTOR_SIZE;
    for (uint64_t sector = first; sector < uint64_t(offset) + length; sector += ROMFS_SECTOR_SIZE)
        ++m_sectorReads[uint32_t(sector)];
}

} // namespace sim
