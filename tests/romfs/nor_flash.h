// An in-memory NOR flash behind the engine's three sector functions, for tests and the fuzzer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class NorFlash
{
public:
    enum class Op { Any, Erase, Write, Read };

    struct Access {
        Op op;
        uint32_t offset;
        bool ok;
    };

    // Starts erased (every byte 0xFF) and becomes the flash the sector functions reach.
    explicit NorFlash(uint32_t size);
    ~NorFlash();
    NorFlash(const NorFlash &) = delete;
    NorFlash &operator=(const NorFlash &) = delete;

    // Makes the n-th operation of `op` counted from now (1 = the next one) fail and change nothing.
    void failNth(Op op, uint32_t n);
    // Every operation of `op` from now on fails.
    void failAll(Op op);
    void clearFailures();
    void resetCounters();
    // Erases the whole flash, forgets counters, faults and failures, and becomes the flash
    // the sector functions reach again.
    void reset();

    uint32_t size() const { return static_cast<uint32_t>(bytes.size()); }
    std::vector<uint8_t> sector(uint32_t number) const;

    std::vector<uint8_t> bytes;
    uint32_t erases = 0;
    uint32_t writes = 0;
    uint32_t reads = 0;
    std::vector<Access> log;
    // Misuse the engine must never commit: programming unerased bytes, unaligned or
    // out-of-range accesses, reads that cross a sector end.
    std::vector<std::string> faults;

    int erase(uint32_t offset);
    int write(uint32_t offset, const uint8_t *data);
    int read(uint32_t offset, uint8_t *buffer, uint32_t length);

private:
    bool shouldFail(Op op);

    Op m_failOp = Op::Any;
    uint32_t m_failCountdown = 0;
    bool m_failAll = false;
};
