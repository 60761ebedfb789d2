#pragma once

// Command line of flashkeep-proxy.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct RefusedCommandOption {
    uint16_t code = 0;
    uint64_t occurrence = 0;  // 0: every time
};

struct ProxyOptions {
    bool help = false;
    bool usb = false;
    std::string imagePath;
    std::optional<uint32_t> flashSize;  // unset: the image's own size, or 64 MiB for a new one
    uint32_t volumeStart = 1024 * 1024;
    uint32_t version = 0x0103;
    std::string listenHost = "127.0.0.1";
    uint16_t listenPort = 6464;

    // Fault injection for tests (virtual cartridge only).
    uint64_t refuseSectorOp = 0;
    uint64_t dropAtRequest = 0;
    uint32_t eraseDelayMs = 0;
    uint32_t writeDelayMs = 0;
    uint32_t readDelayMs = 0;
    std::vector<RefusedCommandOption> refusedCommands;

    bool hasTestFaults() const
    {
        return refuseSectorOp || dropAtRequest || eraseDelayMs || writeDelayMs || readDelayMs
               || !refusedCommands.empty();
    }
};

constexpr uint32_t DefaultFlashSize = 64u * 1024 * 1024;
constexpr uint32_t MinFlashSize = 64u * 1024;
constexpr uint32_t MaxFlashSize = 1024u * 1024 * 1024;

// ARGS excludes the program name. False with a message for the user on a bad command line.
bool parseProxyOptions(const std::vector<std::string> &args, ProxyOptions *options, std::string *error);

// "HOST:PORT" or "[IPV6]:PORT".
bool parseHostPort(const std::string &text, std::string *host, uint16_t *port);

// A byte count: decimal or 0x hex, optionally followed by K/KiB or M/MiB (powers of 1024).
std::optional<uint64_t> parseByteCount(const std::string &text);

std::string proxyHelpText();
