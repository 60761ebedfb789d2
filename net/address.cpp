/*
 * Reads and writes "host:port" text. tcp_parse_address trims the text, then takes one of two
 * routes. A bracketed text is checked as IPv6 with its port. An unbracketed text is split at its
 * colon, or, when it has two or more colons, accepted as a bare IPv6 address only where there is a
 * default port. Hosts are checked with inet_pton or with the host-name rules. The port is taken
 * from the text or from the rules. tcp_address_problem words each error for the user, and
 * tcp_format_address writes a form that the parser reads back.
 */
#include "address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace {

std::string_view trimmed(std::string_view text)
{
    // The unsigned char cast keeps isspace defined for bytes above 0x7F.
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

bool isIpv4(std::string_view text)
{
    // The copy gives inet_pton the NUL-terminated string it needs, which a string_view may lack.
    const std::string copy(text);
    in_addr parsed{};
    return inet_pton(AF_INET, copy.c_str(), &parsed) == 1;
}

// An IPv6 literal, optionally with "%scope" (an interface name or number).
bool isIpv6(std::string_view text)
{
    const auto percent = text.find('%');
    // With no '%' the whole text is the address. For fe80::1%eth0 the address is fe80::1 and the
    // scope is eth0; an empty scope, as in fe80::1%, is refused.
    const std::string address(text.substr(0, percent));
    if (percent != std::string_view::npos) {
        const std::string_view scope = text.substr(percent + 1);
        const bool scopeOk = !scope.empty() && std::all_of(scope.begin(), scope.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
        });
        if (!scopeOk)
            return false;
    }
    in6_addr parsed{};
    return inet_pton(AF_INET6, address.c_str(), &parsed) == 1;
}

// Dot-separated labels of letters, digits, '-' and '_' (no label starts or ends with '-'),
// at most 253 characters; one trailing dot is allowed. A name of digits and dots only must be
// an IPv4 address instead, so that "300.1.1.1" is not looked up as a name.
bool isHostName(std::string_view text)
{
    // Only one trailing dot is stripped, so "a.." leaves an empty last label and fails.
    if (!text.empty() && text.back() == '.')
        text.remove_suffix(1);
    if (text.empty() || text.size() > 253)
        return false;
    if (std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.'; }))
        return false;
    size_t begin = 0;
    // After the last label END equals the size, and BEGIN moves one past it, which ends the loop.
    // A leading dot or two dots in a row give an empty label.
    while (begin <= text.size()) {
        const size_t end = std::min(text.find('.', begin), text.size());
        const std::string_view label = text.substr(begin, end - begin);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        for (char c : label) {
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
                return false;
        }
        begin = end + 1;
    }
    return true;
}

bool parsePort(std::string_view text, bool zeroOk, uint16_t *port)
{
    // Refusing more than five digits keeps VALUE from overflowing. 65536 still has five digits and
    // fails the range check below, while leading zeros pass, so 00080 gives 80.
    if (text.empty() || text.size() > 5)
        return false;
    unsigned value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        value = value * 10 + unsigned(c - '0');
    }
    if (value > 65535 || (value == 0 && !zeroOk))
        return false;
    *port = uint16_t(value);
    return true;
}

} // namespace

tcp_address_error tcp_parse_address(std::string_view text, tcp_address *address, const tcp_address_rules &rules)
{
    text = trimmed(text);
    std::string_view host;
    std::string_view portText;
    bool hasPort = false;

    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string_view::npos)
            return tcp_address_error::bad_host;
        // "[]" gives an empty host, which isIpv6 refuses.
        host = text.substr(1, close - 1);
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            // Text after the bracket must start with ':'; "[::1]x" is a bad host.
            if (rest.front() != ':')
                return tcp_address_error::bad_host;
            hasPort = true;
            // "[::1]:" gives an empty port text, which parsePort refuses as a bad port.
            portText = rest.substr(1);
        }
        if (!isIpv6(host))
            return tcp_address_error::bad_host;
    } else {
        const auto colon = text.find(':');
        // Two or more colons without brackets can only be a bare IPv6 address.
        if (colon != std::string_view::npos && text.find(':', colon + 1) != std::string_view::npos) {
            // A bare IPv6 address: it can only stand without a port.
            if (!isIpv6(text))
                return tcp_address_error::bad_host;
            if (rules.default_port == 0)
                return tcp_address_error::missing_port;
            address->host = std::string(text);
            address->port = rules.default_port;
            return tcp_address_error::none;
        }
        // With no colon, substr takes the whole text as the host.
        host = text.substr(0, colon);
        if (colon != std::string_view::npos) {
            hasPort = true;
            portText = text.substr(colon + 1);
        }
        if (!isIpv4(host) && !isHostName(host))
            return host.empty() && !hasPort ? tcp_address_error::missing_port : tcp_address_error::bad_host;
    }

    // The default is used unless the text gives a port.
    uint16_t port = rules.default_port;
    if (hasPort) {
        if (!parsePort(portText, rules.port_zero_ok, &port))
            return tcp_address_error::bad_port;
    } else if (rules.default_port == 0) {
        return tcp_address_error::missing_port;
    }
    // ADDRESS is written only here and in the bare-IPv6 branch, both on success.
    address->host = std::string(host);
    address->port = port;
    return tcp_address_error::none;
}

std::string tcp_address_problem(tcp_address_error error, const tcp_address_rules &rules)
{
    switch (error) {
    case tcp_address_error::missing_port:
        return "it needs a port, as in 127.0.0.1:6464";
    case tcp_address_error::bad_port:
        // The lower bound in the message follows port_zero_ok, matching parsePort.
        return std::string("the port must be a number from ") + (rules.port_zero_ok ? "0" : "1") + " to 65535";
    case tcp_address_error::bad_host:
        return "the host must be an IPv4 address, an IPv6 address in brackets or a host name";
    case tcp_address_error::none:
        break;
    }
    return {};
}

std::string tcp_format_address(std::string_view host, uint16_t port)
{
    std::string text;
    // Host names and IPv4 addresses have no colon, so a colon marks IPv6: "::1" with port 6464
    // becomes "[::1]:6464".
    if (host.find(':') != std::string_view::npos)
        text.append("[").append(host).append("]");
    else
        text.append(host);
    return text.append(":").append(std::to_string(port));
}
