// Mounts arbitrary table bytes and runs an arbitrary sequence of engine calls on them.
// Besides the sanitizers, it checks after every call that the engine kept to the flash's
// rules and never touched the firmware area, that a file it reports as written reads back, and
// that a repair keeps every file the check finds nothing wrong with and every byte that can be
// read of the others.
#include "nor_flash.h"
#include "romfs.h"
#include "romfs_internal.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Sector size in bytes; the checks below use it to turn file sizes into sector counts and free map
// entries into free bytes.
constexpr uint32_t kSector = 4096;

// Hands out the fuzzer's bytes in order. Once they run out, every read gives zero, so a cut-short
// input still drives whole calls.
class Input
{
public:
    Input(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

    // True once every input byte has been used; the main loop in LLVMFuzzerTestOneInput stops on
    // it.
    bool empty() const { return m_pos >= m_size; }
    uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint16_t u16() { return uint16_t(byte() | byte() << 8); }
    uint32_t u32() { return uint32_t(u16()) | uint32_t(u16()) << 16; }

    // A name or path: mostly from a list that reaches the interesting rules, sometimes raw bytes.
    std::string name()
    {
        // The list holds 27 names, so a pick below 224 selects known[pick % 27]: pick 30 gives
        // "d". The two long runs of 'n' differ by one character.
        static const char *const known[] = {
            "a", "b", "c", "d", "a/b", "a/b/c", "/a/b", "//a", "b/a", "a/c", "d/e/f", "a//b", "a/",
            "a/./b", "a/..", ".", "..", "/", "", "firmware", "flashlist", "flashmap", "a/firmware",
            "x/y/z/w", "0/1/2/3/4/5/6/7/8/9/10/11/12/13/14/15/16",
            "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn",
            "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn",
        };
        constexpr size_t count = sizeof known / sizeof known[0];
        const uint8_t pick = byte();
        // Picks from 224 up give a raw name of pick - 224 bytes, from 0 to 31: pick 230 asks for
        // up to six bytes, fewer if the input ends first.
        if (pick < 224)
            return known[pick % count];
        std::string raw;
        for (uint8_t n = pick - 224; n > 0 && !empty(); --n)
            raw.push_back(char(byte()));
        // Building the returned string from c_str() drops everything from the first NUL byte on,
        // so the test never holds a name longer than the engine sees.
        return raw.c_str(); // stops at the first NUL, as the engine will
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Aborting makes the fuzzer record the input as a crash, with the broken rule printed to stderr.
[[noreturn]] void broken(const char *what)
{
    std::fprintf(stderr, "engine broke a rule: %s\n", what);
    std::abort();
}

// Fills LENGTH bytes with a sequence fixed by SEED alone, so roundTrip can rebuild exactly what it
// wrote. Each step is a linear congruential update, and the byte kept is bits 16 to 23 of the
// state.
std::vector<uint8_t> pattern(uint32_t length, uint32_t seed)
{
    std::vector<uint8_t> data(length);
    uint32_t x = seed * 2654435761u + 7;
    for (auto &b : data) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    return data;
}

// Holds one run's engine buffers and open handles. WRITING records whether WRITER is open, so that
// step can close it before any other call. INJECTED is set once a flash fault has been armed and
// stays set for the rest of the run.
struct Session {
    NorFlash *flash;
    uint32_t flash_size;
    uint32_t start;
    std::vector<uint16_t> map;
    std::vector<uint8_t> list;
    // The tables as on flash, so that table writes take only the sectors that changed, as in
    // the program.
    std::vector<uint16_t> map_shadow;
    std::vector<uint8_t> list_shadow;
    uint8_t io_write[kSector];
    uint8_t io_read[kSector];
    romfs_file writer{};
    bool writing = false;
    romfs_file reader{};
    romfs_file cursor{};
    romfs_dir dir{};
    bool injected = false;

    // Sizes the tables for this flash, registers the shadows and then starts the engine. The
    // shadows must be set before romfs_start. The size for MAP is in bytes, so it holds m / 2
    // entries of 16 bits.
    bool mount()
    {
        uint32_t m = 0, l = 0;
        romfs_get_buffers_sizes(flash_size, &m, &l);
        map.assign(m / 2, 0);
        list.assign(l, 0);
        map_shadow.assign(m / 2, 0);
        list_shadow.assign(l, 0);
        romfs_set_table_shadow(map_shadow.data(), m, list_shadow.data(), l);
        // Handles opened against the previous tables are dropped: the writer counts as closed
        // without romfs_close_file, and the reader starts from nothing.
        writing = false;
        reader = romfs_file{};
        return romfs_start(start, flash_size, map.data(), list.data());
    }

    // LOG_FROM limits the firmware-area test to operations logged since then; at startup it is 0.
    void check(size_t log_from)
    {
        if (!flash->faults.empty())
            broken(flash->faults.front().c_str());
        for (size_t i = log_from; i < flash->log.size(); ++i) {
            const auto &a = flash->log[i];
            if (a.op != NorFlash::Op::Read && a.offset < flash_start)
                broken("erased or wrote the firmware area");
        }
        // Each of the 16 registry entries is either 0xFFFF or the index of a 64-byte list entry.
        // With a list of 8192 bytes, index 127 is the last one allowed and 128 aborts.
        for (uint32_t i = 0; i < 16; ++i)
            if (romfs_dir_entry_index[i] != 0xFFFF && romfs_dir_entry_index[i] >= flash_list_size / 64)
                broken("a registry slot outside the list table");
    }

    // Writes a whole file and, when the engine reports success, reads it back.
    void roundTrip(const std::string &path, uint32_t length, uint32_t seed)
    {
        const auto data = pattern(length, seed);
        romfs_file f{};
        // A failed create is allowed. The file is then not checked, since the engine never
        // reported it as written.
        if (romfs_create_path(path.c_str(), &f, 0, 31, io_write, true) != ROMFS_NOERR)
            return;
        uint32_t taken = 0;
        for (uint32_t at = 0; at < length;) {
            // Writes in chunks of 1 + seed % 5000 bytes: seed 7 writes 8 bytes at a time, so a
            // length of 20 goes in as 8, 8 and 4.
            const uint32_t n = std::min<uint32_t>(length - at, 1 + seed % 5000);
            if (romfs_write_file(data.data() + at, n, &f) != n)
                break;
            at += n;
            taken = at;
        }
        const uint32_t closed = romfs_close_file(&f);
        // The read-back is skipped after any short write, a failed close or an armed flash fault,
        // because then the file has no promised contents.
        if (closed != ROMFS_NOERR || taken != length || injected)
            return;
        romfs_file r{};
        if (romfs_open_path(path.c_str(), &r, io_read) != ROMFS_NOERR)
            broken("a file just written cannot be opened");
        std::vector<uint8_t> back(length + 1);
        // Asks for one byte more than was written, so that a file reporting extra bytes past its
        // end fails the length test.
        const uint32_t got = length ? romfs_read_file(back.data(), length + 1, &r) : 0;
        if (got != length || (length > 0 && std::memcmp(back.data(), data.data(), length) != 0))
            broken("a file just written reads back differently");
    }

    struct Findings {
        std::vector<romfs_finding> all;
        // Callback for romfs_check. It stores a copy of each finding, so they can be scanned after
        // the check returns.
        static void take(const romfs_finding *f, void *context) { static_cast<Findings *>(context)->all.push_back(*f); }
        bool about(uint32_t slot) const
        {
            return std::any_of(all.begin(), all.end(), [slot](const romfs_finding &f) { return f.slot == slot; });
        }
    };

    struct Actions {
        std::vector<romfs_repair_action> all;
        // Pointer fields are cleared in the stored copy, so no pointer the engine passed to the
        // callback is kept. The plan-versus-repair comparison uses only kind, slot, sector,
        // new_sector and count.
        static void take(const romfs_repair_action *a, void *context)
        {
            romfs_repair_action copy = *a;
            copy.reason = nullptr;
            copy.new_path = nullptr;
            static_cast<Actions *>(context)->all.push_back(copy);
        }
        bool removes(uint32_t slot) const
        {
            return std::any_of(all.begin(), all.end(),
                               [slot](const romfs_repair_action &a) { return a.slot == slot && a.kind == ROMFS_REPAIR_REMOVE; });
        }
    };

    // What can be read of the file in SLOT, worked out here from the tables and the flash bytes:
    // from its start along the links through used data sectors, up to a sector met twice, a link
    // that leaves them, one that links to itself or the size.
    std::vector<uint8_t> readable(uint32_t slot) const
    {
        romfs_list_entry e;
        std::memcpy(&e, flash_list_int + slot * 64, 64);
        const uint32_t first = romfs_first_data_sector(), limit = romfs_sector_limit();
        // Rounds the size up to whole sectors: a size of 5000 allows two sectors, and the 8192
        // bytes gathered are cut back to 5000 at the end.
        const uint64_t n = (uint64_t(e.size) + kSector - 1) / kSector;
        std::vector<bool> seen(limit, false);
        std::vector<uint8_t> out;
        for (uint32_t x = e.start, k = 0; k < n; ++k) {
            if (x < first || x >= limit || flash_map_int[x] == 0xFFFF || seen[x])
                break;
            seen[x] = true;
            // Reads the flash image directly rather than through the engine. The result therefore
            // does not depend on the code under test.
            const uint8_t *at = flash->bytes.data() + size_t(x) * kSector;
            out.insert(out.end(), at, at + kSector);
            if (flash_map_int[x] == x)
                break;
            x = flash_map_int[x];
        }
        if (out.size() > e.size)
            out.resize(e.size);
        return out;
    }

    // E is a 64-byte list entry. It counts as a live file when its first byte is below 0xFE and
    // byte 54 shifted right by three is above 3. So 0x20 gives 4 and passes, while 0x18 gives 3
    // and fails.
    static bool liveFile(const uint8_t *e) { return e[0] < 0xFE && (e[54] >> 3) > 3; }

    // Checks, and repairs when asked: the count matches the damage findings, an unformatted volume
    // is refused, the dry run writes nothing and gives the repair's plan, a repair keeps every
    // healthy file's entry and every file's readable bytes (removing only files of which nothing
    // can be read) and leaves nothing it could have fixed.
    void checkAndRepair(bool repair)
    {
        Findings found;
        const uint32_t damage = romfs_check(&Findings::take, &found);
        const bool formatted = romfs_is_formatted();
        uint32_t counted = 0;
        for (const romfs_finding &f : found.all) {
            // Only the damage flags are summed; findings without damage do not count toward the
            // check's result.
            counted += f.damage;
            if (!formatted && f.repairable)
                broken("a finding on an unformatted volume is called repairable");
        }
        if (counted != damage)
            broken("the check's result is not its number of damage findings");
        if (!repair)
            return;

        // An unformatted volume gives no slots, so nothing is recorded before the repair and only
        // the refusal is tested.
        const uint32_t slots = formatted ? flash_list_size / 64 : 0;
        std::vector<std::vector<uint8_t>> before(slots);
        std::vector<uint8_t> healthy(slots, 0);
        for (uint32_t i = 0; i < slots; ++i) {
            const uint8_t *e = flash_list_int + i * 64;
            if (!liveFile(e))
                continue;
            before[i] = readable(i);
            healthy[i] = !found.about(i);
        }
        // Copies the list as it stood before the repair, so entries can be compared byte for byte
        // afterwards.
        const std::vector<uint8_t> list(flash_list_int, flash_list_int + (formatted ? flash_list_size : 0));
        const size_t log_from = flash->log.size();
        Actions planned;
        const uint32_t planned_rc = romfs_repair_plan(&Actions::take, &planned);
        // The dry run may read, but any logged operation, including a read, fails this test.
        if (flash->log.size() != log_from)
            broken("the repair's dry run reached the flash");
        Actions done;
        const uint32_t rc = romfs_repair(&Actions::take, &done);
        if (!formatted) {
            if (rc != ROMFS_ERR_OPERATION || planned_rc != ROMFS_ERR_OPERATION || !done.all.empty() || !planned.all.empty())
                broken("a repair of an unformatted volume was not refused");
            return;
        }
        if (done.all.size() != planned.all.size()
            || !std::equal(done.all.begin(), done.all.end(), planned.all.begin(), [](const auto &x, const auto &y) {
                   return x.kind == y.kind && x.slot == y.slot && x.sector == y.sector && x.new_sector == y.new_sector
                          && x.count == y.count;
               }))
            broken("the repair did not report the plan of its dry run");
        // Removal targets are judged against the list copy taken before the repair, where a first
        // byte of 0xFE or above marks no live entry.
        for (const romfs_repair_action &a : done.all)
            if (a.kind == ROMFS_REPAIR_REMOVE && (a.slot >= slots || list[a.slot * 64] >= 0xFE))
                broken("a repair removed something that is not a live entry");
        // Healthy entries are compared even when the repair failed. A failing repair must still
        // leave them byte for byte as they were.
        for (uint32_t i = 0; i < slots; ++i) {
            if (!healthy[i])
                continue;
            if (done.removes(i))
                broken("a repair removed a healthy file");
            if (std::memcmp(flash_list_int + i * 64, list.data() + i * 64, 64) != 0)
                broken("a repair changed a healthy file's entry");
        }
        if (rc != ROMFS_NOERR || injected)
            return; // a write failed: memory may be repaired, the flash is not
        // Every file that was live before the repair must either have been removed with nothing
        // readable, or still be live and give exactly the bytes it gave before.
        for (uint32_t i = 0; i < slots; ++i) {
            if (!liveFile(list.data() + i * 64))
                continue;
            if (done.removes(i)) {
                if (!before[i].empty())
                    broken("a repair removed a file with readable bytes");
                continue;
            }
            if (!liveFile(flash_list_int + i * 64) || readable(i) != before[i])
                broken("a repair lost readable bytes of a file");
        }
        Findings after;
        romfs_check(&Findings::take, &after);
        // After a successful repair, any finding left must be damage that is not repairable.
        for (const romfs_finding &f : after.all)
            if (!f.damage || f.repairable)
                broken("a repair left something it could have fixed");
        uint32_t freeMap = 0;
        // Counts map entries marked 0xFFFF from the first data sector up to the limit; each one
        // stands for 4096 free bytes.
        for (uint32_t x = romfs_first_data_sector(); x < romfs_sector_limit(); ++x)
            freeMap += flash_map_int[x] == 0xFFFF;
        if (romfs_free() != freeMap * kSector)
            broken("free space after a repair is not the free map entries");
    }

    void step(Input &in)
    {
        // Only op % 25 picks the call, so the op bytes 2 and 27 both write to the open file.
        const uint8_t op = in.byte();
        // One writer at a time, and nothing else runs while it is open.
        if (writing && op % 25 != 2 && op % 25 != 3) {
            romfs_close_file(&writer);
            writing = false;
        }
        switch (op % 25) {
        case 0: {
            const std::string path = in.name();
            const uint8_t flags = in.byte();
            // Bits 0 to 2 of FLAGS go in as the third argument, the upper five bits as the fourth,
            // and bit 0 again as the last. For example, 0x29 gives 1, 5 and true.
            writing = romfs_create_path(path.c_str(), &writer, flags & 7, flags >> 3, io_write, flags & 1) ==
                      ROMFS_NOERR;
            break;
        }
        case 1: {
            const std::string path = in.name();
            const uint8_t flags = in.byte();
            writing = romfs_open_append_path(path.c_str(), &writer, flags >> 3, io_write, flags & 1) == ROMFS_NOERR;
            break;
        }
        case 2: {
            // The data is written only while a writer is open, but its length and seed bytes are
            // taken either way, so later bytes decode the same.
            const uint32_t length = in.u16() % 20000;
            const auto data = pattern(length, in.byte());
            if (writing)
                romfs_write_file(data.data(), length, &writer);
            break;
        }
        case 3:
            if (writing)
                romfs_close_file(&writer);
            writing = false;
            break;
        case 4:
            romfs_open_path(in.name().c_str(), &reader, io_read);
            break;
        case 5: {
            std::vector<uint8_t> buffer(in.u16() % 9000);
            romfs_read_file(buffer.data(), uint32_t(buffer.size()), &reader);
            break;
        }
        case 6: {
            // The unsigned input is reinterpreted as signed, so a seek can go backwards. The
            // origin argument is 0 to 3.
            const int32_t distance = int32_t(in.u32());
            romfs_seek_file(&reader, distance, in.byte() % 4);
            break;
        }
        case 7: {
            uint32_t position = 0;
            romfs_tell_file(&reader, &position);
            break;
        }
        case 8: {
            // Gives the map-table read a buffer of 0 to 255 entries.
            std::vector<uint16_t> sectors(in.byte());
            romfs_read_map_table(sectors.data(), uint32_t(sectors.size()), &reader);
            break;
        }
        case 9:
            romfs_delete_path(in.name().c_str());
            break;
        case 10: {
            const std::string path = in.name();
            romfs_mkdir_path(path.c_str(), in.byte() & 1, &dir);
            break;
        }
        case 11:
            romfs_rmdir_path(in.name().c_str());
            break;
        case 12: {
            const std::string from = in.name(), to = in.name();
            romfs_rename_path(from.c_str(), to.c_str(), in.byte() & 1);
            break;
        }
        case 13: {
            const bool restart = in.byte() & 1;
            romfs_list(&cursor, restart);
            break;
        }
        case 14: {
            const uint8_t flags = in.byte();
            romfs_list_dir(&cursor, flags & 1, &dir, flags & 2);
            break;
        }
        case 15: {
            romfs_list_entry e{};
            romfs_get_entry_path(in.name().c_str(), &e);
            break;
        }
        case 16:
            // Falls back to the root, so DIR holds a directory the engine returned even when the
            // path cannot be opened.
            if (romfs_dir_open_path(in.name().c_str(), &dir) != ROMFS_NOERR)
                romfs_dir_root(&dir);
            break;
        case 17: {
            const std::string name = in.name();
            romfs_dir made{};
            if (romfs_dir_create(&dir, name.c_str(), &made) == ROMFS_NOERR && (in.byte() & 1))
                dir = made;
            break;
        }
        case 18:
            romfs_dir_remove(&dir);
            break;
        case 19: {
            const std::string name = in.name();
            const uint8_t flags = in.byte();
            romfs_dir root{};
            romfs_dir_root(&root);
            // Bit 0 of FLAGS deletes NAME in DIR. Otherwise bit 1 renames it into the root, and
            // when neither bit is set a file is created and left open as the writer.
            if (flags & 1)
                romfs_delete_in_dir(&dir, name.c_str());
            else if (flags & 2)
                romfs_rename_in_dir(&dir, name.c_str(), &root, in.name().c_str());
            else
                writing = romfs_create_file_in_dir(&dir, name.c_str(), &writer, 0, 31, io_write) == ROMFS_NOERR;
            break;
        }
        case 20:
            romfs_format();
            break;
        case 21:
            // A remount reads the tables back from flash. Any handle opened before it is only
            // dropped, not closed.
            mount();
            break;
        case 22:
            // The n-th flash operation from now fails.
            flash->failNth(NorFlash::Op(in.byte() % 4), 1 + in.byte() % 16);
            // Once a fault is armed, roundTrip and the content checks after a repair are skipped
            // for the rest of the run.
            injected = true;
            break;
        case 23: {
            const std::string path = in.name();
            const uint32_t length = in.u16() % 30000;
            roundTrip(path, length, in.byte());
            break;
        }
        case 24:
            checkAndRepair(in.byte() & 1);
            break;
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input in(data, size);
    // Bits of CONFIG choose the run's setup: config % 3 picks the flash size, bit 2 asks for a
    // start offset and bit 3 asks for a patched formatted volume instead of raw table bytes.
    const uint8_t config = in.byte();
    // Kept from run to run: a fresh megabyte per run costs more than the engine's work.
    static NorFlash flashes[] = {NorFlash(256 * 1024), NorFlash(640 * 1024), NorFlash(1024 * 1024)};
    NorFlash &flash = flashes[config % 3];
    flash.reset();
    Session s;
    s.flash = &flash;
    s.flash_size = flash.size();
    // A start offset runs from 1 to 130561, which is 1 + 255 * 512.
    s.start = (config & 4) ? 1 + in.byte() * 512u : 0;

    if (config & 8) {
        // A formatted volume with a few bytes of its tables changed.
        if (s.mount())
            romfs_format();
        const uint8_t patches = in.byte();
        const uint32_t tables = flash_list_size + flash_map_size;
        // The tables are taken to begin at START rounded up to a multiple of 32768: start 513
        // gives 32768, and start 0 gives 0.
        const uint32_t at = uint32_t((uint64_t(s.start) + 32767) / 32768 * 32768);
        for (uint8_t i = 0; i < patches && !in.empty(); ++i) {
            // Each patch takes the offset into the map and list tables modulo their combined size.
            // Patches that would land past the end of the flash are dropped.
            const uint32_t offset = in.u16() % tables;
            const uint8_t value = in.byte();
            if (at + offset < flash.size())
                flash.bytes[at + offset] = value;
        }
    } else {
        // Raw table bytes straight from the input.
        const uint32_t length = in.u16() % 8193;
        const uint32_t at = uint32_t((uint64_t(s.start) + 32767) / 32768 * 32768);
        for (uint32_t i = 0; i < length && !in.empty() && at + i < flash.size(); ++i)
            flash.bytes[at + i] = in.byte();
    }
    // Clears the counters before the mount, so the first check looks only at what the mount and
    // the run do.
    flash.resetCounters();
    s.mount();
    s.check(0);
    while (!in.empty()) {
        const size_t log_from = flash.log.size();
        s.step(in);
        s.check(log_from);
        // The log is cleared once it passes 100000 entries, which keeps memory bounded. This is
        // done after check, so no logged operation goes unchecked.
        if (flash.log.size() > 100000)
            flash.resetCounters();
    }
    return 0;
}
