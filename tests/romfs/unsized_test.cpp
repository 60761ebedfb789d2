// Runs in a process of its own: nothing has sized the tables yet.
#include "nor_flash.h"
#include "romfs.h"

#include <gtest/gtest.h>

TEST(Unsized, StartFailsAndReadsNothing)
{
    NorFlash flash(1048576);
    std::vector<uint16_t> map(2048);
    std::vector<uint8_t> list(4096);
    EXPECT_FALSE(romfs_start(0, flash.size(), map.data(), list.data()));
    EXPECT_EQ(flash.reads, 0u);
    EXPECT_EQ(romfs_dir_used_mask, 1u);
    EXPECT_EQ(flash_map_int, map.data());
    EXPECT_EQ(flash_list_int, list.data());
    EXPECT_EQ(romfs_free(), 0u);
}
