/*
 * Exercises the proxy command-line parser: defaults, both option spellings, USB mode, help, a
 * table of rejected command lines and byte-count parsing. Each test goes through the local parse
 * helper, which keeps the success flag, the filled options and the error text together so a failed
 * assertion can print the parser's message.
 */
#include "proxyoptions.h"

#include <gtest/gtest.h>

namespace {

struct Parsed {
    bool ok;
    ProxyOptions options;
    std::string error;
};

// Takes the arguments by value so brace lists of string literals can be passed directly.
Parsed parse(std::vector<std::string> args)
{
    Parsed result;
    result.ok = parseProxyOptions(args, &result.options, &result.error);
    return result;
}

} // namespace

TEST(ProxyOptions, DefaultsForAnImage)
{
    const Parsed p = parse({"--image", "cart.img"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.imagePath, "cart.img");
    EXPECT_FALSE(p.options.flashSize.has_value());
    // The default volume start is 1 MiB, which is why a --size of 1M is rejected in the table
    // below.
    EXPECT_EQ(p.options.volumeStart, 1024u * 1024);
    // Major sits in the high byte and minor in the low byte, so 0x0103 is 1.3 and "2.10" below
    // becomes 0x020A.
    EXPECT_EQ(p.options.version, 0x0103u);
    EXPECT_EQ(p.options.listenHost, "127.0.0.1");
    EXPECT_EQ(p.options.listenPort, 6464);
    EXPECT_FALSE(p.options.usb);
    EXPECT_FALSE(p.options.hasTestFaults());
}

TEST(ProxyOptions, EveryOptionInBothSpellings)
{
    // --delay-ms takes three comma-separated values, assigned in order to the erase, write and
    // read delays. --refuse-command may repeat, keeping its order, and has an optional :occurrence
    // suffix that defaults to 0.
    const Parsed p = parse({"--image=cart.img", "--size", "2M", "--start=0x10000", "--version", "2.10",
                            "--listen=[::1]:0", "--refuse-sector-op", "3", "--drop-at-request=7",
                            "--delay-ms", "1,2,3", "--refuse-command", "0x234C:2", "--refuse-command=9029"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(*p.options.flashSize, 2u * 1024 * 1024);
    EXPECT_EQ(p.options.volumeStart, 0x10000u);
    EXPECT_EQ(p.options.version, 0x020Au);
    // Brackets around an IPv6 host are stripped, and port 0 is accepted.
    EXPECT_EQ(p.options.listenHost, "::1");
    EXPECT_EQ(p.options.listenPort, 0);
    EXPECT_EQ(p.options.refuseSectorOp, 3u);
    EXPECT_EQ(p.options.dropAtRequest, 7u);
    EXPECT_EQ(p.options.eraseDelayMs, 1u);
    EXPECT_EQ(p.options.writeDelayMs, 2u);
    EXPECT_EQ(p.options.readDelayMs, 3u);
    ASSERT_EQ(p.options.refusedCommands.size(), 2u);
    EXPECT_EQ(p.options.refusedCommands[0].code, 0x234C);
    EXPECT_EQ(p.options.refusedCommands[0].occurrence, 2u);
    EXPECT_EQ(p.options.refusedCommands[1].code, 9029);
    EXPECT_EQ(p.options.refusedCommands[1].occurrence, 0u);
}

TEST(ProxyOptions, UsbAlone)
{
    const Parsed p = parse({"--usb", "--listen", "0.0.0.0:7000"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_TRUE(p.options.usb);
    EXPECT_EQ(p.options.listenHost, "0.0.0.0");
    EXPECT_EQ(p.options.listenPort, 7000);
}

TEST(ProxyOptions, HelpNeedsNothingElse)
{
    EXPECT_TRUE(parse({"--help"}).options.help);
    // -h succeeds even beside --usb and --image, a pair the table below rejects.
    EXPECT_TRUE(parse({"-h", "--usb", "--image", "x"}).ok);
    EXPECT_NE(proxyHelpText().find("Testing"), std::string::npos);
    for (const char *option : {"--refuse-sector-op", "--drop-at-request", "--delay-ms", "--refuse-command",
                               "--image", "--size", "--start", "--version", "--usb", "--listen"})
        EXPECT_NE(proxyHelpText().find(option), std::string::npos) << option;
}

TEST(ProxyOptions, BadCommandLines)
{
    // Each row must fail with a non-empty message. The rows cover missing values, stray arguments,
    // out-of-range values and options that --usb forbids.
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
        {"--image", "x", "--size", "1M"},            // the default start lies outside
        {"--image", "x", "--version", "1"},
        {"--image", "x", "--version", "1.256"},
        {"--image", "x", "--version", "a.b"},
        {"--image", "x", "--listen", "6464"},
        {"--image", "x", "--listen", "::1:6464"},    // IPv6 needs brackets
        {"--image", "x", "--listen", "host:65536"},
        {"--image", "x", "--listen", ":80"},
        {"--image", "x", "--delay-ms", "1,2"},
        {"--image", "x", "--refuse-sector-op", "0"},
        {"--image", "x", "--refuse-command", "0x12345"},
        {"--image", "x", "--refuse-command", "0x234C:0"},
        {"--image", "x", "--refuse-command", "0x234C:1:2"},
        {"--usb", "--size", "1M"},
        {"--usb", "--drop-at-request", "1"},
        {"--usb=yes"},
    };
    for (const auto &args : cases) {
        std::string joined;
        for (const auto &a : args)
            joined += a + " ";
        const Parsed p = parse(args);
        EXPECT_FALSE(p.ok) << joined;
        EXPECT_FALSE(p.error.empty()) << joined;
    }
}

TEST(ProxyOptions, ByteCounts)
{
    // Decimal, hexadecimal and K or M suffixes, with or without "iB", are accepted; "MB", a bare
    // suffix, empty text and an overflowing value are not.
    EXPECT_EQ(parseByteCount("4096"), 4096u);
    EXPECT_EQ(parseByteCount("0x1000"), 4096u);
    EXPECT_EQ(parseByteCount("64K"), 65536u);
    EXPECT_EQ(parseByteCount("64KiB"), 65536u);
    EXPECT_EQ(parseByteCount("2M"), 2u * 1024 * 1024);
    EXPECT_EQ(parseByteCount("2MiB"), 2u * 1024 * 1024);
    EXPECT_FALSE(parseByteCount(""));
    EXPECT_FALSE(parseByteCount("M"));
    EXPECT_FALSE(parseByteCount("2MB"));
    EXPECT_FALSE(parseByteCount("99999999999999999999"));
}
