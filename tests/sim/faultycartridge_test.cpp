// The fault rules the tests put into a virtual cartridge.

#include "faultycartridge.h"

#include <gtest/gtest.h>

#include <vector>

using sim::FaultyCartridge;

namespace {

// Sector is 4096 bytes here, which matches the messages checked in the virtual cartridge tests: 16
// sectors are reported as expected 65536.
constexpr uint32_t Sector = ROMFS_SECTOR_SIZE;

// A 16-sector flash of 65536 bytes, with the volume starting at its third sector.
sim::CartridgeConfig smallFlash()
{
    sim::CartridgeConfig config;
    config.flashSize = 16 * Sector;
    config.volumeStart = 2 * Sector;
    return config;
}

} // namespace

TEST(FaultyCartridge, RefusesACommandEveryTimeOrOnlyItsNthOccurrence)
{
    FaultyCartridge cart(smallFlash());
    // The count 2 refuses only the second SPI_MODE, and with no count every REBOOT is refused, so
    // the refusals tally reaches 3: one SPI_MODE and two REBOOTs.
    cart.refuseCommand(CMD_SPI_MODE, 2);
    cart.refuseCommand(CMD_REBOOT);
    EXPECT_EQ(cart.command(CMD_SPI_MODE).type, ACK_OK);
    EXPECT_EQ(cart.command(CMD_SPI_MODE).type, ACK_REFUSED);
    EXPECT_EQ(cart.command(CMD_SPI_MODE).type, ACK_OK);
    EXPECT_EQ(cart.command(CMD_REBOOT).type, ACK_REFUSED);
    EXPECT_EQ(cart.command(CMD_REBOOT).type, ACK_REFUSED);
    // A refused restart leaves the flash where it was.
    EXPECT_TRUE(cart.inSpiMode());
    EXPECT_EQ(cart.command(CMD_INFO).type, ACK_OK);
    EXPECT_EQ(cart.counters().refusals, 3u);
    cart.clearRefusedCommands();
    EXPECT_EQ(cart.command(CMD_REBOOT).type, ACK_OK);
}

TEST(FaultyCartridge, RefusesOnlyTheNthSectorOperation)
{
    FaultyCartridge cart(smallFlash());
    cart.command(CMD_SPI_MODE);
    std::vector<uint8_t> data(Sector);
    for (uint32_t i = 0; i < Sector; ++i)
        data[i] = uint8_t(i * 7);
    std::vector<uint8_t> buffer(Sector);
    // Sector operations are counted since construction across erase, write and read alike: erase
    // is 1, write 2, the first read 3 (refused) and the retry 4, so the later count 5 lands on the
    // next erase.
    cart.refuseSectorOperation(3);
    EXPECT_TRUE(cart.erase(0));
    EXPECT_TRUE(cart.write(0, data.data()));
    EXPECT_FALSE(cart.read(0, buffer.data(), Sector));
    EXPECT_TRUE(cart.read(0, buffer.data(), Sector));
    EXPECT_EQ(buffer, data);

    cart.refuseSectorOperation(5);
    EXPECT_FALSE(cart.erase(0));
    EXPECT_EQ(cart.flash()[1], data[1]);  // the refused erase left the sector alone
    EXPECT_EQ(cart.counters().refusals, 2u);
}

TEST(FaultyCartridge, DropsOnlyTheNthRequest)
{
    FaultyCartridge cart(smallFlash());
    // Only the third request is dropped, yet the requests counter still counts it, reaching 4.
    cart.dropAtRequest(3);
    EXPECT_TRUE(cart.beginRequest());
    EXPECT_TRUE(cart.beginRequest());
    EXPECT_FALSE(cart.beginRequest());
    EXPECT_TRUE(cart.beginRequest());
    EXPECT_EQ(cart.counters().requests, 4u);
}
