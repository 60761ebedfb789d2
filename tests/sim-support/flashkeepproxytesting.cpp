// flashkeep-proxy-testing: flashkeep-proxy serving a FaultyCartridge, with options that make it
// fail on purpose, for the end-to-end tests. Built with the tests only and never installed.

#include "faultycartridge.h"
#include "proxyprogram.h"

#include <memory>

namespace {

// One parsed --refuse-command value, later handed to FaultyCartridge::refuseCommand.
struct RefusedCommand {
    uint16_t code = 0;
    uint64_t occurrence = 0;  // 0: every time
};

// The values of all the fault options, filled while the options are parsed and read when the
// cartridge is made.
struct Faults {
    uint64_t refuseSectorOp = 0;
    uint64_t dropAtRequest = 0;
    uint64_t powerCutAfterErase = 0;
    std::vector<RefusedCommand> refusedCommands;
    std::string countersPath;
};

// A count from 1 up.
bool takeCount(const std::string &text, uint64_t *count)
{
    const auto n = sim::parseNumber(text);
    // 0 is rejected because the cartridge takes 0 to mean the fault is off.
    if (!n || *n == 0)
        return false;
    *count = *n;
    return true;
}

// CODE or CODE:N.
bool takeRefusedCommand(const std::string &text, std::vector<RefusedCommand> *rules)
{
    // "0x234C:2" refuses only the second 0x234C, while "0x234C" (no colon, so substr takes the
    // whole text) leaves occurrence at 0, which means every time. Codes above 0xFFFF do not fit
    // the 16-bit code and are rejected.
    const auto colon = text.find(':');
    const auto code = sim::parseNumber(text.substr(0, colon));
    if (!code || *code > 0xFFFF)
        return false;
    RefusedCommand rule{uint16_t(*code), 0};
    if (colon != std::string::npos && !takeCount(text.substr(colon + 1), &rule.occurrence))
        return false;
    rules->push_back(rule);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    Faults faults;
    ProxyVariant variant;
    variant.name = "flashkeep-proxy-testing";
    // Each handler returns false to reject its value. The lambdas capture faults by reference, so
    // makeCartridge sees whatever the parsed options stored.
    variant.extraOptions = {
        {"--refuse-sector-op", [&](const std::string &v) { return takeCount(v, &faults.refuseSectorOp); }},
        {"--drop-at-request", [&](const std::string &v) { return takeCount(v, &faults.dropAtRequest); }},
        {"--power-cut-after-erase", [&](const std::string &v) { return takeCount(v, &faults.powerCutAfterErase); }},
        {"--refuse-command", [&](const std::string &v) { return takeRefusedCommand(v, &faults.refusedCommands); }},
        {"--counters", [&](const std::string &v) {
             faults.countersPath = v;
             // An empty path is rejected because the cartridge treats an empty path as no report.
             return !v.empty();
         }},
    };
    variant.extraHelp = R"(Testing (virtual cartridge only; counts start at 1):
  --refuse-sector-op N       Refuse the N-th sector operation (erase, write or read). A refused
                             read closes the connection, since a read cannot be refused on the wire.
  --drop-at-request N        Close the connection instead of answering the N-th request.
  --power-cut-after-erase N  Write the image out right after the N-th erase and die (SIGKILL),
                             as a cartridge that loses power between an erase and its write.
  --refuse-command CODE[:N]  Refuse the command CODE (e.g. 0x234C) every time, or only its N-th
                             occurrence. May be given several times.
  --counters FILE            Write what was asked of the cartridge so far to FILE at every command
                             (requests, erases, writes, reads by offset, reads by sector covered).
)";
    // Arms every fault on the new cartridge before it is handed to the proxy, so that counts start
    // with its first operation.
    variant.makeCartridge = [&faults](const sim::CartridgeConfig &config) {
        auto cartridge = std::make_unique<sim::FaultyCartridge>(config);
        cartridge->refuseSectorOperation(faults.refuseSectorOp);
        cartridge->dropAtRequest(faults.dropAtRequest);
        cartridge->powerCutAfterErase(faults.powerCutAfterErase);
        for (const RefusedCommand &rule : faults.refusedCommands)
            cartridge->refuseCommand(rule.code, rule.occurrence);
        if (!faults.countersPath.empty())
            cartridge->reportCountersTo(faults.countersPath);
        return std::unique_ptr<sim::VirtualCartridge>(std::move(cartridge));
    };
    return runProxyProgram(argc, argv, variant);
}
