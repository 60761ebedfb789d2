/*
 * Checks tcp_parse_address against a table of texts, each parsed under its own rules and expected
 * to give one error or one host and port, then checks that tcp_format_address output parses back
 * to the same pair. Each row starts from an output pre-filled with a marker, so every failing row
 * also proves the parser left the output alone. The rows pin the accepted shapes: bracketed IPv6
 * with an optional scope, dotted IPv4 and host names, outer whitespace trimmed but not whitespace
 * inside.
 */
#include "address.h"

#include <gtest/gtest.h>

namespace {

// One table row; host and port are compared only when error is none, so failing rows carry nullptr
// and 0 that are never read.
struct Case {
    const char *text;
    tcp_address_rules rules;
    tcp_address_error error;
    const char *host;  // when error is none
    uint16_t port;
};

// As the rows show, these rules supply no port when the text has none (missing_port) and refuse
// port 0 (bad_port).
constexpr tcp_address_rules Required{};
// Positional: the first value is read back by describe() as default_port and the second as
// port_zero_ok, so a text without a port gets 6464.
constexpr tcp_address_rules Default6464{6464, false};
constexpr tcp_address_rules Listening{0, true};

// Unbracketed text with several colons is taken whole as an IPv6 host, so "::1:6464" gives
// missing_port rather than port 6464, and "gggg::1:6464" fails as a host.
const Case Cases[] = {
    // The three forms, as typed and as the proxy prints them.
    {"127.0.0.1:6464", Required, tcp_address_error::none, "127.0.0.1", 6464},
    {"[::1]:40443", Required, tcp_address_error::none, "::1", 40443},
    {"[fe80::1%eth0]:6464", Required, tcp_address_error::none, "fe80::1%eth0", 6464},
    {"cartridge.local:1", Required, tcp_address_error::none, "cartridge.local", 1},
    {"localhost:65535", Required, tcp_address_error::none, "localhost", 65535},
    {"my_host-2.lan.:80", Required, tcp_address_error::none, "my_host-2.lan.", 80},
    {"  10.0.0.2:6464\n", Required, tcp_address_error::none, "10.0.0.2", 6464},

    // Ports.
    {"127.0.0.1", Required, tcp_address_error::missing_port, nullptr, 0},
    {"127.0.0.1", Default6464, tcp_address_error::none, "127.0.0.1", 6464},
    {"[::1]", Default6464, tcp_address_error::none, "::1", 6464},
    {"::1", Default6464, tcp_address_error::none, "::1", 6464},
    {"::1", Required, tcp_address_error::missing_port, nullptr, 0},
    {"::1:6464", Required, tcp_address_error::missing_port, nullptr, 0},
    {"", Required, tcp_address_error::missing_port, nullptr, 0},
    {"host:", Required, tcp_address_error::bad_port, nullptr, 0},
    {"host:0", Required, tcp_address_error::bad_port, nullptr, 0},
    {"127.0.0.1:0", Listening, tcp_address_error::none, "127.0.0.1", 0},
    {"host:65536", Required, tcp_address_error::bad_port, nullptr, 0},
    {"host:123456", Required, tcp_address_error::bad_port, nullptr, 0},
    {"host:+80", Required, tcp_address_error::bad_port, nullptr, 0},
    {"host:0x50", Required, tcp_address_error::bad_port, nullptr, 0},
    {"host:80 ", Required, tcp_address_error::none, "host", 80},
    {"host: 80", Required, tcp_address_error::bad_port, nullptr, 0},

    // Hosts.
    {":6464", Required, tcp_address_error::bad_host, nullptr, 0},
    {"[]:6464", Required, tcp_address_error::bad_host, nullptr, 0},
    {"[::1:6464", Required, tcp_address_error::bad_host, nullptr, 0},
    {"[::1]6464", Required, tcp_address_error::bad_host, nullptr, 0},
    {"[127.0.0.1]:6464", Required, tcp_address_error::bad_host, nullptr, 0},
    {"[::1%]:6464", Required, tcp_address_error::bad_host, nullptr, 0},
    {"[::1%a/b]:6464", Required, tcp_address_error::bad_host, nullptr, 0},
    {"300.1.1.1:6464", Required, tcp_address_error::bad_host, nullptr, 0},
    {"1.2.3:6464", Required, tcp_address_error::bad_host, nullptr, 0},
    {"-bad.host:6464", Required, tcp_address_error::bad_host, nullptr, 0},
    {"bad..host:6464", Required, tcp_address_error::bad_host, nullptr, 0},
    {"a b:6464", Required, tcp_address_error::bad_host, nullptr, 0},
    {"%1:6464", Required, tcp_address_error::bad_host, nullptr, 0},
    {"gggg::1:6464", Required, tcp_address_error::bad_host, nullptr, 0},
};

// Labels a failing expectation with the text and its rules, e.g. "'host:0' default 0" for a
// Required row, adding " zero ok" only under Listening.
std::string describe(const Case &c)
{
    return std::string("'") + c.text + "' default " + std::to_string(c.rules.default_port)
           + (c.rules.port_zero_ok ? " zero ok" : "");
}

} // namespace

TEST(Address, ParsesEveryForm)
{
    for (const Case &c : Cases) {
        // Marker values that no row expects, so a parse that fails yet writes anything is caught.
        tcp_address address{"untouched", 7};
        const tcp_address_error error = tcp_parse_address(c.text, &address, c.rules);
        // Compared as ints so a mismatch prints the two enum values as numbers.
        EXPECT_EQ(int(error), int(c.error)) << describe(c);
        if (c.error == tcp_address_error::none) {
            EXPECT_EQ(address.host, c.host) << describe(c);
            EXPECT_EQ(address.port, c.port) << describe(c);
        } else {
            // A failed parse must not touch the output, not even partly.
            EXPECT_EQ(address.host, "untouched") << describe(c);
            EXPECT_EQ(address.port, 7) << describe(c);
        }
    }
}

// What is written is read back as the same host and port.
TEST(Address, FormatReadsBack)
{
    // Covers IPv4, IPv6, a scoped IPv6 and a name, with ports at both ends of the valid range.
    const tcp_address addresses[] = {
        {"127.0.0.1", 6464}, {"::1", 40443}, {"fe80::1%eth0", 1}, {"cartridge.local", 65535},
    };
    for (const tcp_address &original : addresses) {
        const std::string text = tcp_format_address(original.host, original.port);
        tcp_address back;
        // ASSERT ends the test here, since back would hold nothing worth comparing; the rules
        // argument is left at its default.
        ASSERT_EQ(int(tcp_parse_address(text, &back)), int(tcp_address_error::none)) << text;
        EXPECT_EQ(back.host, original.host) << text;
        EXPECT_EQ(back.port, original.port) << text;
    }
    // Brackets are added for an IPv6 host only, which keeps the colon of the port from being read
    // as part of the address.
    EXPECT_EQ(tcp_format_address("::1", 6464), "[::1]:6464");
    EXPECT_EQ(tcp_format_address("10.0.0.1", 6464), "10.0.0.1:6464");
}
