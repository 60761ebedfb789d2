/*
 * Parses an INI-style game database into entries keyed by upper-case MD5 and by check code. load
 * reads the whole file, walks it line by line, opens or reopens an entry at each bracketed section
 * and hands each key line to setValue. Only afterwards does resolveReferences copy missing fields
 * along RefMD5 chains, and then the check code index is built, so inherited check codes are
 * indexed too. MD5 lookups use a hash map; check code lookups binary-search a sorted vector of key
 * and entry index pairs.
 */
#include "gamedatabase.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Trims spaces, tabs, CR and LF from both ends and returns a view into the same text, which must
// outlive it.
std::string_view trimmed(std::string_view s)
{
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

// Changes only ASCII a to z; every other byte, including those above 127, is copied unchanged.
std::string upperCase(std::string_view s)
{
    std::string out(s);
    for (char &c : out) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && upperCase(a) == upperCase(b);
}

// The whole view must be a decimal int: from_chars stops at the first other character, and the end
// check turns "4 players" or "" into no value.
std::optional<int> parseNumber(std::string_view s)
{
    int value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

std::optional<bool> parseYesNo(std::string_view s)
{
    if (equalsIgnoringCase(s, "Yes"))
        return true;
    if (equalsIgnoringCase(s, "No"))
        return false;
    return std::nullopt;
}

// At most eight hex digits, so the value always fits 32 bits; a 0x prefix or a sign fails, since
// from_chars stops early and the end check rejects the rest.
std::optional<uint32_t> parseHexWord(std::string_view s)
{
    if (s.empty() || s.size() > 8)
        return std::nullopt;
    uint32_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, 16);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

// "635A2BFF 8B022326": two words apart by any run of spaces.
std::optional<CheckCode> parseCheckCode(std::string_view s)
{
    // The first space or tab splits the words; the second part is trimmed, so several spaces are
    // accepted, but a third word makes the second fail to parse.
    const size_t gap = s.find_first_of(" \t");
    if (gap == std::string_view::npos)
        return std::nullopt;
    const auto crc1 = parseHexWord(s.substr(0, gap));
    const auto crc2 = parseHexWord(trimmed(s.substr(gap)));
    if (!crc1 || !crc2)
        return std::nullopt;
    return CheckCode{*crc1, *crc2};
}

uint64_t checkCodeKey(CheckCode code)
{
    // crc1 becomes the high half, so keys sort by crc1 then crc2: {0x1, 0x2} gives
    // 0x0000000100000002.
    return uint64_t(code.crc1) << 32 | code.crc2;
}

// Keys match exactly, case included. A later line with the same key overwrites the earlier value,
// and a value that fails to parse leaves its field empty even when an earlier line had set it.
void setValue(GameEntry &entry, std::string_view key, std::string_view value)
{
    if (key == "GoodName")
        entry.goodName = std::string(value);
    else if (key == "CRC")
        entry.checkCode = parseCheckCode(value);
    else if (key == "SaveType")
        entry.saveType = std::string(value);
    else if (key == "Players")
        entry.players = parseNumber(value);
    else if (key == "Rumble")
        entry.rumble = parseYesNo(value);
    else if (key == "Mempak")
        entry.mempak = parseYesNo(value);
    else if (key == "Transferpak")
        entry.transferpak = parseYesNo(value);
    else if (key == "Status")
        entry.status = parseNumber(value);
    else if (key == "RefMD5")
        entry.refMd5 = upperCase(value);
    // The emulator's own settings (CountPerOp, cheats, ...) say nothing about the game.
}

// Fills a field only where the entry has none, so the entry's own values, then those nearer in the
// chain, win.
template<typename T>
void inherit(std::optional<T> &mine, const std::optional<T> &theirs)
{
    if (!mine)
        mine = theirs;
}

bool readFile(const std::string &path, std::string &contents, std::string *error)
{
    // The deleter closes the file on every return path.
    const std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        if (error)
            *error = "Cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    char buffer[65536];
    size_t n;
    // fread returns 0 both at end of file and on error; ferror below tells the two apart. Data is
    // appended to contents rather than replacing it.
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        contents.append(buffer, n);
    if (std::ferror(file.get())) {
        if (error)
            *error = "Cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace

// Everything is built in locals and moved into the members only after the file was read, so a file
// that cannot be opened or read leaves the previous database in place. Parsing itself never fails:
// malformed lines are skipped.
bool GameDatabase::load(const std::string &path, std::string *error)
{
    std::string text;
    if (!readFile(path, text, error))
        return false;

    std::vector<GameEntry> entries;
    std::unordered_map<std::string, size_t> byMd5;
    entries.reserve(4096);
    byMd5.reserve(4096);
    GameEntry *current = nullptr;

    std::string_view rest(text);
    while (!rest.empty()) {
        // Without a newline the last line runs to the end of the text; trimming also drops the CR
        // of CRLF files.
        const size_t end = rest.find('\n');
        const std::string_view line = trimmed(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            // A broken section header clears current, so its key lines are dropped instead of
            // landing in the previous section.
            if (close == std::string_view::npos) {
                current = nullptr;
                continue;
            }
            // Section names are trimmed and upper-cased: "[ abc ]" becomes "ABC".
            std::string md5 = upperCase(trimmed(line.substr(1, close - 1)));
            // A repeated section adds to the first one.
            const auto [it, added] = byMd5.try_emplace(md5, entries.size());
            if (added) {
                entries.emplace_back();
                entries.back().md5 = std::move(md5);
            }
            // current is taken again after each emplace_back, which may reallocate entries and
            // would otherwise leave it pointing at freed memory.
            current = &entries[it->second];
            continue;
        }
        const size_t equals = line.find('=');
        // Key lines before the first section, and lines without '=', are ignored.
        if (!current || equals == std::string_view::npos)
            continue;
        setValue(*current, trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1)));
    }

    m_entries = std::move(entries);
    m_byMd5 = std::move(byMd5);
    // References are resolved before the check code index is built, so entries that only inherit
    // their check code can still be found by it.
    resolveReferences();

    m_byCheckCode.clear();
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].checkCode)
            m_byCheckCode.emplace_back(checkCodeKey(*m_entries[i].checkCode), i);
    }
    // Pairs sort by key and then by index, which keeps entries with equal keys in file order.
    std::sort(m_byCheckCode.begin(), m_byCheckCode.end());
    return true;
}

void GameDatabase::resolveReferences()
{
    // Follows each chain to its end, so the order the entries come in does not matter; the
    // bound stops a chain that loops back on itself.
    constexpr int LongestChain = 16;
    for (GameEntry &entry : m_entries) {
        std::string ref = entry.refMd5;
        // ref is a copy because each step moves on to the reached entry's own reference. A missing
        // target ends the chain; a self-reference or loop repeats until LongestChain steps.
        for (int step = 0; step < LongestChain && !ref.empty(); ++step) {
            const auto it = m_byMd5.find(ref);
            if (it == m_byMd5.end())
                break;
            const GameEntry &base = m_entries[it->second];
            inherit(entry.goodName, base.goodName);
            inherit(entry.checkCode, base.checkCode);
            inherit(entry.saveType, base.saveType);
            inherit(entry.players, base.players);
            inherit(entry.rumble, base.rumble);
            inherit(entry.mempak, base.mempak);
            inherit(entry.transferpak, base.transferpak);
            inherit(entry.status, base.status);
            ref = base.refMd5;
        }
    }
}

GameMatch GameDatabase::findByMd5(std::string_view md5) const
{
    // Trims and upper-cases the argument to match the stored keys; an MD5 match is exact, hence
    // not probable and one candidate.
    const auto it = m_byMd5.find(upperCase(trimmed(md5)));
    if (it == m_byMd5.end())
        return {};
    return {&m_entries[it->second], false, 1};
}

GameMatch GameDatabase::findByCheckCode(CheckCode code) const
{
    const uint64_t key = checkCodeKey(code);
    // Pairing the key with index 0 puts lower_bound on the first pair with that key, since no
    // index is smaller.
    const auto first = std::lower_bound(m_byCheckCode.begin(), m_byCheckCode.end(),
                                        std::pair<uint64_t, size_t>(key, 0));
    GameMatch match;
    match.probable = true;
    for (auto it = first; it != m_byCheckCode.end() && it->first == key; ++it) {
        const GameEntry &entry = m_entries[it->second];
        ++match.candidates;
        // The first "[!]" entry in file order replaces an unverified choice, and nothing replaces
        // a verified one, so with none verified the first entry stays.
        const bool verified = entry.goodName && entry.goodName->find("[!]") != std::string::npos;
        const bool chosenVerified = match.entry && match.entry->goodName
                                    && match.entry->goodName->find("[!]") != std::string::npos;
        if (!match.entry || (verified && !chosenVerified))
            match.entry = &entry;
    }
    // No pair had that key: the default match, not probable and with zero candidates.
    if (!match.entry)
        return {};
    return match;
}

std::string defaultGameDatabasePath()
{
    const char *path = std::getenv("FLASHKEEP_ROM_DATABASE");
    // An empty variable counts as unset.
    if (path && *path)
        return path;
    return "/usr/share/games/mupen64plus/mupen64plus.ini";
}
