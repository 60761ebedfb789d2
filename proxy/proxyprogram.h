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

// The program's main(): parses the command line, serves until SIGINT or SIGTERM and returns the
// exit code (2 for a bad command line).
int runProxyProgram(int argc, char **argv, const ProxyVariant &variant = {});
