#pragma once

// A virtual cartridge that fails when a test tells it to: it refuses the n-th sector operation
// or a command, or drops the link at the n-th request. Only the tests and the test-only proxy
// program use it; the cartridge that users run never fails on purpose.

#include "virtualcartridge.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sim {

class FaultyCartridge : public VirtualCartridge {
public:
    using VirtualCartridge::VirtualCartridge;

    // Counts start at 1 and run over the cartridge's whole life; 0 switches the fault off.
    // The n-th erase, write or read fails (a refused read ends the proxy's connection, since a
    // read has no status on the wire).
    void refuseSectorOperation(uint64_t n) { m_refuseSectorOp = n; }
    // The link is dropped instead of answering the n-th request.
    void dropAtRequest(uint64_t n) { m_dropAtRequest = n; }
    // The command CODE is refused: its n-th occurrence only, or every time when n is 0.
    void refuseCommand(uint16_t code, uint64_t n = 0);
    void clearRefusedCommands() { m_refusedCommands.clear(); }
    // Power fails right after the n-th erase: the image is written out as the flash then holds
    // it and the process dies at once (SIGKILL), as a cartridge would lose power mid-change.
    void powerCutAfterErase(uint64_t n) { m_powerCutAfterErase = n; }
    // Writes the counters to PATH at every command, so that a test can read what each operation
    // (which ends with a command) asked of the flash.
    void reportCountersTo(const std::string &path) { m_countersPath = path; }
    bool writeCounters(std::string *error) const;

protected:
    bool dropsRequest() override;
    bool refusesCommand(uint16_t code) override;
    bool refusesSectorOperation() override;
    void erased(uint32_t offset) override;
    void readServed(uint32_t offset, uint32_t length) override;

private:
    struct RefusedCommand {
        uint16_t code;
        uint64_t occurrence;  // 0: every time
        uint64_t seen;
    };

    uint64_t m_sectorOps = 0;
    uint64_t m_refuseSectorOp = 0;
    uint64_t m_dropAtRequest = 0;
    uint64_t m_powerCutAfterErase = 0;
    uint64_t m_erases = 0;
    std::vector<RefusedCommand> m_refusedCommands;
    std::string m_countersPath;
    // Reads by the sectors they cover: a long read counts once for each sector in it.
    std::map<uint32_t, uint64_t> m_sectorReads;
};

} // namespace sim
