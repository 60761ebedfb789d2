/*
 * Turns the proxy's command-line arguments into a ProxyOptions and builds its usage text. Options
 * that take a value are handled through a map from name to handler, and the caller's extra options
 * are added to it; flags without a value are matched before the map is searched. Each argument is
 * taken as "--name=value" or as a name followed by its value in the next argument. After the loop,
 * checks that involve more than one option decide between the image and USB modes. The result is
 * written only when parsing succeeds, and on failure only the error text is set.
 */
#include "proxyoptions.h"

#include "address.h"

#include <map>

namespace {

// Always returns at least one part, and keeps empty ones: "" gives [""], "1,,2" gives ["1", "",
// "2"]; at npos the substr takes the rest of the text.
std::vector<std::string> split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    std::string::size_type begin = 0;
    for (;;) {
        const auto at = text.find(separator, begin);
        parts.push_back(text.substr(begin, at - begin));
        if (at == std::string::npos)
            return parts;
        begin = at + 1;
    }
}

// "1.3" gives 1 << 8 | 3 = 259; exactly one dot is required, and the limits keep major << 8 within
// 32 bits.
bool parseVersion(const std::string &text, uint32_t *version)
{
    const auto parts = split(text, '.');
    if (parts.size() != 2)
        return false;
    const auto major = sim::parseNumber(parts[0]);
    const auto minor = sim::parseNumber(parts[1]);
    if (!major || !minor || *major > 0xFFFFFF || *minor > 0xFF)
        return false;
    *version = uint32_t(*major << 8 | *minor);
    return true;
}

} // namespace

bool parseProxyOptions(const std::vector<std::string> &args, ProxyOptions *options, std::string *error,
                       const std::vector<ProxyExtraOption> &extraOptions)
{
    ProxyOptions parsed;
    bool imageOnlyGiven = false;
    std::string listenError;

    using Handler = std::function<bool(const std::string &)>;
    // Each handler returns false to reject its value; imageOnlyGiven records that an option that
    // makes sense only for an image was used, so that it can be refused together with --usb.
    std::map<std::string, Handler> withValue = {
        {"--image", [&](const std::string &v) { parsed.imagePath = v; return !v.empty(); }},
        {"--size", [&](const std::string &v) {
             const auto size = sim::parseByteCount(v);
             // Sizes must be whole sectors: 64M passes, 4097 fails.
             if (!size || *size % 4096 != 0 || *size < sim::MinFlashSize || *size > sim::MaxFlashSize)
                 return false;
             parsed.flashSize = uint32_t(*size);
             imageOnlyGiven = true;
             return true;
         }},
        {"--start", [&](const std::string &v) {
             const auto start = sim::parseByteCount(v);
             // Only an upper bound is checked here; whether the start lies inside this flash is
             // checked after all arguments are read, when both values are known.
             if (!start || *start >= sim::MaxFlashSize)
                 return false;
             parsed.volumeStart = uint32_t(*start);
             imageOnlyGiven = true;
             return true;
         }},
        {"--firmware", [&](const std::string &v) {
             imageOnlyGiven = true;
             return parseVersion(v, &parsed.firmware);
         }},
        {"--listen", [&](const std::string &v) {
             const tcp_address_rules listening{0, true};
             tcp_address address;
             const tcp_address_error result = tcp_parse_address(v, &address, listening);
             if (result != tcp_address_error::none) {
                 // The reason is kept apart from the handler's false return, so that the generic
                 // "invalid value" error can carry it.
                 listenError = tcp_address_problem(result, listening);
                 return false;
             }
             parsed.listenHost = address.host;
             parsed.listenPort = address.port;
             return true;
         }},
        {"--silence-limit", [&](const std::string &v) {
             // Whole seconds, or a decimal fraction of one ("0.5"): tests need less than a second.
             const auto dot = v.find('.');
             // Without a dot, dot is npos, so substr takes the whole text and the fraction stays
             // empty.
             const auto whole = sim::parseNumber(v.substr(0, dot));
             const std::string fraction = dot == std::string::npos ? std::string() : v.substr(dot + 1);
             if (!whole || fraction.size() > 3 || fraction.find_first_not_of("0123456789") != std::string::npos
                 || (dot != std::string::npos && fraction.empty()))
                 return false;
             // The fraction is padded to milliseconds: "0.5" becomes 0 + 500 = 500 ms, and "2.25"
             // becomes 2000 + 250 = 2250 ms.
             const uint64_t ms = *whole * 1000 + (fraction.empty() ? 0 : std::stoul((fraction + "00").substr(0, 3)));
             // Zero, as in "0" or "0.000", is rejected, as is anything above 24 hours.
             if (ms == 0 || ms > 24 * 3600 * 1000ull)
                 return false;
             parsed.silenceLimitMs = uint32_t(ms);
             return true;
         }},
        {"--delay-ms", [&](const std::string &v) {
             const auto parts = split(v, ',');
             if (parts.size() != 3)
                 return false;
             // The three values go in order to the erase, write and read delays, each limited to
             // 600000 ms; a bad part returns false, possibly after the earlier delays were already
             // set in parsed.
             uint32_t *targets[] = {&parsed.eraseDelayMs, &parsed.writeDelayMs, &parsed.readDelayMs};
             for (int i = 0; i < 3; ++i) {
                 const auto ms = sim::parseNumber(parts[i]);
                 if (!ms || *ms > 600000)
                     return false;
                 *targets[i] = uint32_t(*ms);
             }
             imageOnlyGiven = true;
             return true;
         }},
    };
    for (const ProxyExtraOption &extra : extraOptions) {
        // Wrapping each extra handler marks it as image-only, so it too is refused with --usb; an
        // extra with the name of a built-in option replaces it.
        withValue[extra.name] = [&imageOnlyGiven, take = extra.take](const std::string &v) {
            imageOnlyGiven = true;
            return take(v);
        };
    }

    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        // Only arguments that begin with "--" are split at their first '=', so "-h=1" stays whole
        // and is reported as unknown.
        if (const auto equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        // A flag written with a value, such as "--verbose=1", skips its case and, since no handler
        // exists for it, ends as an unknown option.
        if ((name == "--help" || name == "-h") && !value) {
            parsed.help = true;
            continue;
        }
        // A value given with '=' or a following argument that does not start with '-' is rejected,
        // and the message points to --firmware.
        if (name == "--version") {
            // It used to set the cartridge's firmware version; say where that went.
            if (value || (i + 1 < args.size() && args[i + 1].rfind('-', 0) != 0)) {
                *error = "--version takes no value; the firmware version the cartridge reports is "
                         "--firmware X.Y";
                return false;
            }
            parsed.version = true;
            continue;
        }
        if (name == "--verbose" && !value) {
            parsed.verbose = true;
            continue;
        }
        if (name == "--usb" && !value) {
            parsed.usb = true;
            continue;
        }
        const auto handler = withValue.find(name);
        if (handler == withValue.end()) {
            *error = "unknown option " + args[i];
            return false;
        }
        if (!value) {
            if (i + 1 >= args.size()) {
                *error = name + " needs a value";
                return false;
            }
            // The next argument is taken as the value even if it starts with '-', and the loop
            // then skips it.
            value = args[++i];
        }
        if (!handler->second(*value)) {
            *error = "invalid value for " + name + ": " + *value;
            if (!listenError.empty())
                *error += " (" + listenError + ")";
            return false;
        }
    }

    // Help and version return before the checks below, so they succeed even without --image or
    // --usb.
    if (parsed.help || parsed.version) {
        *options = parsed;
        return true;
    }
    // The two cases are given together and given neither: true == true and false == false both
    // fail.
    if (parsed.usb == !parsed.imagePath.empty()) {
        *error = parsed.usb ? "--usb and --image exclude each other" : "give --image PATH or --usb";
        return false;
    }
    if (parsed.usb && imageOnlyGiven) {
        *error = "--size, --start, --firmware, --delay-ms and the testing options apply to --image only";
        return false;
    }
    // Both are optional, so this check runs only when both were given on the command line.
    if (parsed.flashSize && parsed.volumeStart && *parsed.volumeStart >= *parsed.flashSize) {
        *error = "--start must lie inside the flash";
        return false;
    }
    *options = parsed;
    return true;
}

std::string proxyHelpText(const std::string &program, const std::string &extraSection)
{
    // Spaces as wide as the program name line the continued usage lines up under the first line's
    // options.
    const std::string indent(program.size(), ' ');
    std::string text = "Usage: " + program + " --image PATH [--size BYTES] [--start BYTES] [--firmware X.Y]\n"
                       "       " + indent + " [--delay-ms ERASE,WRITE,READ] [--listen HOST:PORT]\n"
                       "       " + indent + " [--silence-limit SECONDS] [--verbose]\n"
                       "       " + program + " --usb [--listen HOST:PORT] [--silence-limit SECONDS] [--verbose]\n"
                       "       " + program + " --help | --version\n";
    text += R"(
Serves a Zephrin cartridge to Flashkeep's Connect Remote over TCP, so that a cartridge on one
machine can be used from another.

Cartridge:
  --image PATH        Serve a virtual cartridge whose flash is the file PATH. A missing file is
                      created as a blank (all 0xFF) flash. Every erase and write is in the file
                      before the proxy answers it; the file is flushed to the disk at the end of
                      each operation, when a client pauses or leaves, and when the proxy stops
                      (SIGINT or SIGTERM).
  --size BYTES        Flash size of a new image (default 64M; K and M suffixes, a multiple of 4096).
                      An existing image keeps its size; giving a different one is an error.
  --start BYTES       Where the ROMFS volume may begin, as the cartridge reports it (default 1M,
                      or 32K on a flash too small to hold a volume behind 1M).
  --firmware X.Y      Firmware version the cartridge reports (default 1.3).
  --delay-ms ERASE,WRITE,READ
                      Make the virtual cartridge as slow as a real cartridge's flash: every erase,
                      write and read of a sector takes this many milliseconds (default 0,0,0).
  --usb               Serve the cartridge attached to this machine over USB instead.

Network:
  --listen HOST:PORT  Address to listen on (default 127.0.0.1:6464; IPv6 as [::1]:6464). Port 0
                      picks a free port. The protocol has no authentication: anyone who can reach
                      the address can read and overwrite the cartridge, so the proxy listens on
                      loopback only unless told otherwise, and warns when it is.

Sharing:
  Any number of programs may be connected at once (the window, flashkeep-cli, a mount). The
  flash goes to one operation at a time: from a client's switch of the flash to the host (SPI
  mode) to its switch back (or a restart of the cartridge), or until that client disconnects or
  stays silent inside its operation for longer than the silence limit. Requests of other clients, information and restart commands
  included, wait meanwhile in the order they arrived; none is refused for it. A client that is
  connected but between operations holds nothing.
  --silence-limit SECONDS
                      Cut an operation whose client sends nothing for this long (default 30;
                      fractions such as 0.5 allowed). Its connection is closed as a pulled
                      cable would be; the client's journal finishes or undoes its change on its
                      next operation.
  --verbose           Also log each operation: its client, and how long it held the flash.

The first line on standard output is "flashkeep-proxy listening on HOST:PORT" with the actual
port; the log goes to standard error. Requests that break the protocol are refused or end that
client's connection; they never touch bytes outside the flash.
)";
    // The caller's section comes after the built-in options and before the help and version lines,
    // so those lines always end the text.
    if (!extraSection.empty())
        text += "\n" + extraSection;
    text += R"(
  --help              Show this text.
  --version           Show the program's version.
)";
    return text;
}
