#pragma once

// The community game database as Debian ships it (mupen64plus.ini, package mupen64plus-data):
// one section per known image, named by the upper-case MD5 of the whole image in Z64 order.
// An entry that names another with RefMD5 takes every key it lacks from that one.

#include "bootchip.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

struct GameEntry
{
    std::string md5;  // upper case
    std::optional<std::string> goodName;
    std::optional<CheckCode> checkCode;
    std::optional<std::string> saveType;  // None, Eeprom 4KB, Eeprom 16KB, SRAM, Flash RAM
    std::optional<int> players;
    std::optional<bool> rumble;
    std::optional<bool> mempak;
    std::optional<bool> transferpak;
    std::optional<int> status;
    std::string refMd5;  // upper case, "" for none
};

struct GameMatch
{
    const GameEntry *entry = nullptr;  // none found
    // Found by the check code only: other images share it, so this one is likely, not certain.
    bool probable = false;
    int candidates = 0;  // how many entries have that check code (1 for an MD5 match)
};

class GameDatabase
{
public:
    // Replaces what was loaded. False, with the reason in *error, when the file cannot be read.
    bool load(const std::string &path, std::string *error = nullptr);

    size_t size() const { return m_entries.size(); }

    // Exact; the MD5 in either case.
    GameMatch findByMd5(std::string_view md5) const;
    // Probable: among the entries with this check code, one whose GoodName has "[!]" (a
    // verified good dump) comes first, otherwise the first in the file.
    GameMatch findByCheckCode(CheckCode code) const;

private:
    void resolveReferences();

    std::vector<GameEntry> m_entries;
    std::unordered_map<std::string, size_t> m_byMd5;
    std::vector<std::pair<uint64_t, size_t>> m_byCheckCode;  // sorted, then in file order
};

// FLASHKEEP_ROM_DATABASE when set, else where Debian installs the file.
std::string defaultGameDatabasePath();
