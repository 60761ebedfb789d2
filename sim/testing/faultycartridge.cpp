/*
 * Makes the virtual cartridge fail on purpose at a chosen request, command, sector operation or
 * erase, each counted from one; a zero count turns the request, sector or erase fault off, while a
 * zero command occurrence refuses that command every time.
 */
#include "faultycartridge.h"

#include <csignal>
#include <string>

namespace sim {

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
    bool refused = false;
    // Every matching rule counts the command, even after one has refused it, so each rule's
    // occurrence stays exact.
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
    ++m_sectorOps;
    return m_refuseSectorOp != 0 && m_sectorOps == m_refuseSectorOp;
}

void FaultyCartridge::erased(uint32_t)
{
    // With 3 set, the third erase calls save and then kills the process with SIGKILL.
    if (m_powerCutAfterErase == 0 || ++m_erases != m_powerCutAfterErase)
        return;
    std::string error;
    save(&error);
    std::raise(SIGKILL);
}

} // namespace sim
