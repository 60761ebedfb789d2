/*
 * Tests parseProxyOptions, which fills ProxyOptions from an argument list or returns false with a
 * message, along with proxyHelpText and the sim number parsers. A command line names one
 * cartridge, --image or --usb, and options tied to an image are refused beside --usb. A variant
 * can hand in extra options, each with a handler that takes its value and may reject it; without
 * that list the same option is unknown. Values can be given as a separate argument or after an
 * equals sign.
 */
#include "proxyoptions.h"

#include <gtest/gtest.h>

namespace {

// ok and error are the parser's result and message; options holds whatever was filled in.
struct Parsed {
    bool ok;
    ProxyOptions options;
    std::string error;
};

// extra defaults to empty, which is what makes a variant's option unknown in the last check of
// ExtraOptionsOfAVariant.
Parsed parse(std::vector<std::string> args, const std::vector<ProxyExtraOption> &extra = {})
{
    Parsed result;
    result.ok = parseProxyOptions(args, &result.options, &result.error, extra);
    return result;
}

} // namespace

TEST(ProxyOptions, DefaultsForAnImage)
{
    const Parsed p = parse({"--image", "cart.img"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.imagePath, "cart.img");
    EXPECT_FALSE(p.options.flashSize.has_value());
    // Left unset here, so the program can choose a start that suits the flash size.
    EXPECT_FALSE(p.options.volumeStart.has_value());  // the program fits it to the flash
    // Major version in the high byte, minor in the low, as the "2.10" to 0x020A case shows: this
    // default is 1.3.
    EXPECT_EQ(p.options.firmware, 0x0103u);
    EXPECT_EQ(p.options.listenHost, "127.0.0.1");
    EXPECT_EQ(p.options.listenPort, 6464);
    // All three are unsigned, so a sum of 0 means each delay is 0.
    EXPECT_EQ(p.options.eraseDelayMs + p.options.writeDelayMs + p.options.readDelayMs, 0u);
    EXPECT_FALSE(p.options.usb);
    EXPECT_FALSE(p.options.version);
    EXPECT_EQ(p.options.silenceLimitMs, 30000u);
    EXPECT_FALSE(p.options.verbose);
}

TEST(ProxyOptions, EveryOptionInBothSpellings)
{
    // Mixes both spellings; "2M" is 2 MiB, "--listen=[::1]:0" shows port 0 accepted for listening,
    // and "1,2,3" gives erase, write and read delays in that order.
    const Parsed p = parse({"--image=cart.img", "--size", "2M", "--start=0x10000", "--firmware", "2.10",
                            "--listen=[::1]:0", "--delay-ms", "1,2,3"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(*p.options.flashSize, 2u * 1024 * 1024);
    EXPECT_EQ(*p.options.volumeStart, 0x10000u);
    EXPECT_EQ(p.options.firmware, 0x020Au);
    EXPECT_EQ(p.options.listenHost, "::1");
    EXPECT_EQ(p.options.listenPort, 0);
    EXPECT_EQ(p.options.eraseDelayMs, 1u);
    EXPECT_EQ(p.options.writeDelayMs, 2u);
    EXPECT_EQ(p.options.readDelayMs, 3u);
}

TEST(ProxyOptions, ListenTakesWhatTheAddressRulesTake)
{
    struct Case {
        const char *text;
        const char *host;
        uint16_t port;
    };
    // --usb with --listen shows the listen address is not an image-only option; scoped IPv6 and
    // port 0 both pass.
    for (const Case &c : {Case{"0.0.0.0:7000", "0.0.0.0", 7000}, Case{"[fe80::1%eth0]:0", "fe80::1%eth0", 0},
                          Case{"cartridge.local:6464", "cartridge.local", 6464}}) {
        SCOPED_TRACE(c.text);
        const Parsed p = parse({"--usb", "--listen", c.text});
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_TRUE(p.options.usb);
        EXPECT_EQ(p.options.listenHost, c.host);
        EXPECT_EQ(p.options.listenPort, c.port);
    }
}

TEST(ProxyOptions, SilenceLimitAndVerboseServeBothKindsOfCartridge)
{
    struct Case {
        const char *value;
        uint32_t ms;
    };
    // Seconds with up to three decimals become milliseconds, e.g. "1.005" is 1005 ms; "0.0001" is
    // refused in BadCommandLines.
    for (const Case &c : {Case{"45", 45000}, Case{"0.5", 500}, Case{"2.25", 2250}, Case{"1.005", 1005}}) {
        SCOPED_TRACE(c.value);
        // Both kinds of cartridge take these options, unlike the image-only ones.
        for (const char *cartridge : {"--usb", "--image=cart.img"}) {
            const Parsed p = parse({cartridge, "--silence-limit", c.value, "--verbose"});
            ASSERT_TRUE(p.ok) << p.error;
            EXPECT_EQ(p.options.silenceLimitMs, c.ms);
            EXPECT_TRUE(p.options.verbose);
        }
    }
}

TEST(ProxyOptions, HelpAndVersionNeedNothingElse)
{
    EXPECT_TRUE(parse({"--help"}).options.help);
    // Help makes the parse succeed even with both cartridges named, which otherwise fails.
    EXPECT_TRUE(parse({"-h", "--usb", "--image", "x"}).ok);
    const Parsed version = parse({"--version"});
    ASSERT_TRUE(version.ok) << version.error;
    EXPECT_TRUE(version.options.version);

    const std::string help = proxyHelpText("flashkeep-proxy");
    for (const char *option : {"--image", "--size", "--start", "--firmware", "--delay-ms", "--usb", "--listen",
                               "--help", "--version"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    // The help names every option and no "Testing" section, matching the refusal of
    // --refuse-sector-op in BadCommandLines.
    EXPECT_EQ(help.find("Testing"), std::string::npos);
    // The second argument is added to the help as given.
    EXPECT_NE(proxyHelpText("variant", "Extras:\n  --extra N  More.\n").find("Extras:\n  --extra N"),
              std::string::npos);
}

// A variant's options: handed their values, image-only like every cartridge option, unknown to
// everyone else.
TEST(ProxyOptions, ExtraOptionsOfAVariant)
{
    // Collects each value handed to the handler, in order.
    std::vector<std::string> taken;
    const std::vector<ProxyExtraOption> extra = {
        {"--extra", [&](const std::string &v) { taken.push_back(v); return v != "bad"; }},
    };
    const Parsed p = parse({"--image", "x", "--extra", "1", "--extra=2"}, extra);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(taken, (std::vector<std::string>{"1", "2"}));

    struct Case {
        std::vector<std::string> args;
        const char *message;
    };
    for (const Case &c : {Case{{"--image", "x", "--extra", "bad"}, "invalid value for --extra: bad"},
                          Case{{"--usb", "--extra", "1"}, "apply to --image only"},
                          Case{{"--image", "x", "--extra"}, "--extra needs a value"}}) {
        const Parsed failed = parse(c.args, extra);
        EXPECT_FALSE(failed.ok);
        EXPECT_NE(failed.error.find(c.message), std::string::npos) << failed.error;
    }
    // The same argument list without the variant's options gives the plain unknown-option message.
    EXPECT_EQ(parse({"--image", "x", "--extra", "1"}).error, "unknown option --extra");
}

TEST(ProxyOptions, BadCommandLines)
{
    // Each must fail with a message: no cartridge, both cartridges, values missing or empty, sizes
    // that are not multiples of 4096 or lie out of range, a start beyond the flash, firmware
    // without a dot or with a minor over 255, --version given a value, IPv6 without brackets, two
    // delays or a delay over 600000, image options with --usb, and silence limits that are zero,
    // too fine, malformed or over 86400.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--usb", "--image", "x"},
        {"--image"},
        {"--image", ""},
        {"--image", "x", "--bogus"},
        {"--image", "x", "extra"},
        {"--image", "x", "--size", "1000"},          // not a multiple of 4096
        {"--image", "x", "--size", "32K"},           // too small
        {"--image", "x", "--size", "4096M"},         // too large
        {"--image", "x", "--size", "12Q"},
        {"--image", "x", "--size", "-4096"},
        {"--image", "x", "--size", "1M", "--start", "1M"},  // the start lies outside
        {"--image", "x", "--firmware", "1"},
        {"--image", "x", "--firmware", "1.256"},
        {"--image", "x", "--firmware", "a.b"},
        {"--image", "x", "--version", "1.3"},        // the firmware's version is --firmware now
        {"--image", "x", "--version=1.3"},
        {"--image", "x", "--listen", "6464"},
        {"--image", "x", "--listen", "::1:6464"},    // IPv6 needs brackets
        {"--image", "x", "--listen", "host:65536"},
        {"--image", "x", "--listen", ":80"},
        {"--image", "x", "--delay-ms", "1,2"},
        {"--image", "x", "--delay-ms", "1,2,600001"},
        {"--image", "x", "--refuse-sector-op", "1"},  // faults exist in the test-only proxy alone
        {"--usb", "--size", "1M"},
        {"--usb", "--firmware", "1.3"},
        {"--usb", "--delay-ms", "1,1,1"},
        {"--usb=yes"},
        {"--usb", "--silence-limit", "0"},          // an operation must be allowed some silence
        {"--usb", "--silence-limit", "0.0001"},
        {"--usb", "--silence-limit", "1."},
        {"--usb", "--silence-limit", "-3"},
        {"--usb", "--silence-limit", "1.5s"},
        {"--usb", "--silence-limit", "86401"},
        {"--usb", "--verbose=yes"},
    };
    for (const auto &args : cases) {
        std::string joined;
        for (const auto &a : args)
            joined += a + " ";
        // Only the fact of failure and a non-empty message are checked here, not the wording.
        const Parsed p = parse(args);
        EXPECT_FALSE(p.ok) << joined;
        EXPECT_FALSE(p.error.empty()) << joined;
    }
}

TEST(ProxyOptions, ByteCounts)
{
    // Decimal, 0x hex and K, KiB, M and MiB suffixes are accepted; the results convert to false
    // when the text is empty, a bare suffix, "MB" or too large to hold.
    EXPECT_EQ(sim::parseByteCount("4096"), 4096u);
    EXPECT_EQ(sim::parseByteCount("0x1000"), 4096u);
    EXPECT_EQ(sim::parseByteCount("64K"), 65536u);
    EXPECT_EQ(sim::parseByteCount("64KiB"), 65536u);
    EXPECT_EQ(sim::parseByteCount("2M"), 2u * 1024 * 1024);
    EXPECT_EQ(sim::parseByteCount("2MiB"), 2u * 1024 * 1024);
    EXPECT_FALSE(sim::parseByteCount(""));
    EXPECT_FALSE(sim::parseByteCount("M"));
    EXPECT_FALSE(sim::parseByteCount("2MB"));
    EXPECT_FALSE(sim::parseByteCount("99999999999999999999"));
    EXPECT_EQ(sim::parseNumber("0x234C"), 0x234Cu);
    // parseNumber takes hex but no size suffix.
    EXPECT_FALSE(sim::parseNumber("2K"));
}
