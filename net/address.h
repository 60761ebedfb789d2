#pragma once

// The one way a "host:port" text is read and written, shared by every program that takes an
// address: the window's Connect Remote, the command-line tools and the proxy's --listen.
//
//   192.168.1.20:6464     IPv4
//   cartridge.local:6464  a host name (letters, digits, '-', '_', dot-separated labels)
//   [::1]:6464            IPv6 in brackets, with an optional scope: [fe80::1%eth0]:6464
//
// A bare IPv6 address cannot carry a port, since its own colons cannot be told from the port's;
// it stands alone only where there is a default port.
// Surrounding white space is ignored. The port is decimal.

#include <cstdint>
#include <string>
#include <string_view>

struct tcp_address {
    std::string host;  // without brackets
    uint16_t port = 0;
};

enum class tcp_address_error {
    none,
    missing_port,  // no ":PORT" and no default
    bad_port,      // not a number from 1 (or 0 where allowed) to 65535
    bad_host,      // empty, or neither an IPv4 address, a bracketed IPv6 address nor a host name
};

struct tcp_address_rules {
    uint16_t default_port = 0;  // used when the text has no port; 0: a port is required
    bool port_zero_ok = false;  // for listening: port 0 asks for a free port
};

// Reads TEXT into ADDRESS, which is left alone unless the result is none.
tcp_address_error tcp_parse_address(std::string_view text, tcp_address *address,
                                    const tcp_address_rules &rules = {});

// What is wrong with a text that tcp_parse_address refused under RULES, in words for the user
// ("it needs a port, as in 127.0.0.1:6464"); empty for none.
std::string tcp_address_problem(tcp_address_error error, const tcp_address_rules &rules = {});

// "HOST:PORT", with an IPv6 host in brackets, so that tcp_parse_address reads it back.
std::string tcp_format_address(std::string_view host, uint16_t port);
