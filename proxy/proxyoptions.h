#pragma once

// Command line of flashkeep-proxy, and of the variants that add options of their own (the
// tests' flashkeep-proxy-testing adds its fault options).

#include "cartridgedefaults.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct ProxyOptions {
    bool help = false;
    bool version = false;
    bool usb = false;
    std::string imagePath;
    std::optional<uint32_t> flashSize;    // unset: the image's own size, or 64 MiB for a new one
    std::optional<uint32_t> volumeStart;  // unset: sim::defaultVolumeStart() of the flash size
    uint32_t firmware = sim::DefaultFirmwareVersion;  // the version the cartridge reports
    bool verbose = false;                 // log every operation, its client and its length
    uint32_t silenceLimitMs = 30000;      // an operation silent for longer loses the flash
    std::string listenHost = "127.0.0.1";
    uint16_t listenPort = 6464;
    // How long each erase, write and read of the virtual cartridge takes.
    uint32_t eraseDelayMs = 0;
    uint32_t writeDelayMs = 0;
    uint32_t readDelayMs = 0;
};

// An option a variant of the program adds. It takes a value and, like every option that shapes
// the virtual cartridge, applies to --image only.
struct ProxyExtraOption {
    std::string name;                                     // with its dashes: "--refuse-command"
    std::function<bool(const std::string &value)> take;  // false: the value is not valid
};

// ARGS excludes the program name. False with a message for the user on a bad command line.
bool parseProxyOptions(const std::vector<std::string> &args, ProxyOptions *options, std::string *error,
                       const std::vector<ProxyExtraOption> &extraOptions = {});

// PROGRAM names the program in the usage lines; EXTRASECTION, when given, describes a
// variant's own options.
std::string proxyHelpText(const std::string &program, const std::string &extraSection = {});
