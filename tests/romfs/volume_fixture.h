// A flash, table buffers and a mounted engine for one test.
#pragma once

#include "nor_flash.h"
#include "romfs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

constexpr uint32_t kMiB = 1048576;
constexpr uint32_t kSector = 4096;

struct TestVolume {
    explicit TestVolume(uint32_t flash_size = kMiB, uint32_t volume_start = 0)
        : flash(flash_size), start(volume_start)
    {
    }

    // Sizes the buffers for the flash and mounts what the flash holds.
    bool mount()
    {
        uint32_t m = 0, l = 0;
        romfs_get_buffers_sizes(flash.size(), &m, &l);
        map.assign(m / 2, 0);
        list.assign(l, 0);
        return romfs_start(start, flash.size(), map.data(), list.data());
    }

    void formatFresh()
    {
        ASSERT_TRUE(mount());
        ASSERT_EQ(romfs_format(), 1);
        ASSERT_TRUE(flash.faults.empty());
        flash.resetCounters();
    }

    // Table sector writes of one table write: L/4096 + M/4096.
    uint32_t tableSectors() const { return (flash_list_size + flash_map_size) / kSector; }

    std::vector<uint8_t> flashBytes(uint32_t offset, uint32_t length) const
    {
        return {flash.bytes.begin() + offset, flash.bytes.begin() + offset + length};
    }
    std::vector<uint8_t> listOnFlash() const { return flashBytes(flash_start, flash_list_size); }
    std::vector<uint8_t> mapOnFlash() const { return flashBytes(flash_start + flash_list_size, flash_map_size); }
    uint16_t mapEntryOnFlash(uint32_t sector) const
    {
        uint16_t v;
        std::memcpy(&v, flash.bytes.data() + flash_start + flash_list_size + 2 * sector, 2);
        return v;
    }

    NorFlash flash;
    uint32_t start;
    std::vector<uint16_t> map;
    std::vector<uint8_t> list;
    std::vector<uint8_t> io = std::vector<uint8_t>(kSector);
};

inline std::vector<uint8_t> pattern(size_t length, uint32_t seed = 1)
{
    std::vector<uint8_t> data(length);
    uint32_t x = seed * 2654435761u + 1;
    for (auto &b : data) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return data;
}

// Creates `path` (making directories) and writes `data` in one call; returns the close's status.
inline uint32_t writeFile(TestVolume &v, const char *path, const std::vector<uint8_t> &data)
{
    romfs_file f{};
    uint32_t rc = romfs_create_path(path, &f, 0, 31, v.io.data(), true);
    if (rc != ROMFS_NOERR)
        return rc;
    if (!data.empty() && romfs_write_file(data.data(), uint32_t(data.size()), &f) != data.size()) {
        const uint32_t status = f.status;
        romfs_close_file(&f);
        return status;
    }
    return romfs_close_file(&f);
}

// Reads a whole file in 4096-byte chunks; `status` gets the open's or the last read's code.
inline std::vector<uint8_t> readFile(TestVolume &v, const char *path, uint32_t *status = nullptr)
{
    std::vector<uint8_t> out;
    romfs_file f{};
    uint32_t rc = romfs_open_path(path, &f, v.io.data());
    if (rc == ROMFS_NOERR) {
        uint8_t chunk[kSector];
        for (uint32_t n; (n = romfs_read_file(chunk, kSector, &f)) > 0;)
            out.insert(out.end(), chunk, chunk + n);
        rc = f.status;
    }
    if (status)
        *status = rc;
    return out;
}

inline std::string entryName(const romfs_list_entry &e)
{
    return std::string(reinterpret_cast<const char *>(e.name), strnlen(reinterpret_cast<const char *>(e.name), 54));
}
