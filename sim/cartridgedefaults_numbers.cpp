// The numbers of a command line, apart from cartridgedefaults.cpp: a program that only parses
// them (an option parser and its test) then links no engine, whose sector functions it would
// have to supply.
#include "cartridgedefaults.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace sim {

namespace {

std::optional<uint64_t> parseLeadingNumber(const std::string &text, std::string *rest)
{
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])))
        return std::nullopt;
    errno = 0;
    char *end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || end == text.c_str())
        return std::nullopt;
    *rest = end;
    return value;
}

} // namespace

std::optional<uint64_t> parseNumber(const std::string &text)
{
    std::string rest;
    const auto value = parseLeadingNumber(text, &rest);
    if (!value || !rest.empty())
        return std::nullopt;
    return value;
}

std::optional<uint64_t> parseByteCount(const std::string &text)
{
    std::string suffix;
    const auto value = parseLeadingNumber(text, &suffix);
    if (!value)
        return std::nullopt;
    uint64_t unit = 1;
    if (suffix == "K" || suffix == "k" || suffix == "KiB")
        unit = 1024;
    else if (suffix == "M" || suffix == "m" || suffix == "MiB")
        unit = 1024 * 1024;
    else if (!suffix.empty())
        return std::nullopt;
    if (*value > UINT64_MAX / unit)
        return std::nullopt;
    return *value * unit;
}

} // namespace sim
