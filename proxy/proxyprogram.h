#pragma once

// The body of flashkeep-proxy, shared with the variants built on it (the tests'
// flashkeep-proxy-testing).

#include "proxyoptions.h"
#include "virtualcartridge.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What a variant of the program changes.
struct ProxyVariant {
    std::string name = "flashkeep-proxy";  // in --help and --version
    std::vector<ProxyExtraOption> extraOptions;
    std::string extraHelp;                 // the help section of the extra options
    // The virtual cartridge to serve; a plain VirtualCartridge when unset.
    std::function<std::unique_ptr<sim::VirtualCartridge>(const sim::CartridgeConfig &)> makeCartridge;
};

// Where the volume may begin when --start is not given: 1 MiB, as on a cartridge whose firmware
// takes the first mebibyte, when a volume with room for data fits behind it; on a smaller flash
// 32 KiB, the first place the engine can put a volume past a firmware area.
uint32_t defaultVolumeStart(uint32_t flashSize);

// The program's main(): parses the command line, serves until SIGINT or SIGTERM and returns the
// exit code (2 for a bad command line).
int runProxyProgram(int argc, char **argv, const ProxyVariant &variant = {});
