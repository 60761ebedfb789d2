#include "gamedatabase.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A hand-written database in the installed file's form, with the slips a hand-edited one has.
const char SmallDatabase[] =
    "; Mupen64Plus Rom Catalog\r\n"
    "\r\n"
    // A hack named before the entry it refers to, through one in between, in lower case.
    "[cccccccccccccccccccccccccccccccc]\r\n"
    "GoodName=Base Game (U) (Speed Hack)\r\n"
    "CRC=0BAD0BAD 0000F00D\r\n"
    "RefMD5=bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\r\n"
    "\r\n"
    "[BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB]\n"
    "GoodName=Base Game (U) [b1]\n"
    "CRC=11111111 22222222\n"
    "Players=2\n"
    "RefMD5=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n"
    "\n"
    "[AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA]\n"
    "GoodName=Base Game (U) [!]\n"
    "CRC=11111111 22222222\n"
    "SaveType=Eeprom 16KB\n"
    "Players=4\n"
    "Rumble=Yes\n"
    "Mempak=No\n"
    "Transferpak=Yes\n"
    "Status=3\n"
    "CountPerOp=1\n"
    "\n"
    // Hex in lower case and spaces where they should not be.
    "[  0123456789abcdef0123456789abcdef ]   \n"
    "GoodName = Lower Case (E)   \n"
    "CRC =  1a2b3c4d    5e6f7a8b  \n"
    "  SaveType=  Flash RAM\t\n"
    "Rumble=no\n"
    "\n"
    // Three dumps share one check code; the verified one is neither first nor last.
    "[D1D1D1D1D1D1D1D1D1D1D1D1D1D1D1D1]\n"
    "GoodName=Shared (J) [b2]\n"
    "CRC=CAFEBABE DEADBEEF\n"
    "SaveType=SRAM\n"
    "[D2D2D2D2D2D2D2D2D2D2D2D2D2D2D2D2]\n"
    "GoodName=Shared (J) [!]\n"
    "CRC=CAFEBABE DEADBEEF\n"
    "SaveType=SRAM\n"
    "[D3D3D3D3D3D3D3D3D3D3D3D3D3D3D3D3]\n"
    "GoodName=Shared (J) [o1]\n"
    "CRC=CAFEBABE DEADBEEF\n"
    // Two dumps share one, neither verified: the first in the file.
    "[E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1]\n"
    "GoodName=Unverified (E) [a1]\n"
    "CRC=00C0FFEE 00C0FFEE\n"
    "[E2E2E2E2E2E2E2E2E2E2E2E2E2E2E2E2]\n"
    "GoodName=Unverified (E)\n"
    "CRC=00C0FFEE 00C0FFEE\n"
    // A loop of references ends; a broken CRC and a reference to nothing are no entries' keys.
    "[F1F1F1F1F1F1F1F1F1F1F1F1F1F1F1F1]\n"
    "GoodName=Loop One\n"
    "RefMD5=F2F2F2F2F2F2F2F2F2F2F2F2F2F2F2F2\n"
    "[F2F2F2F2F2F2F2F2F2F2F2F2F2F2F2F2]\n"
    "CRC=ZZ 12\n"
    "Players=3\n"
    "RefMD5=F1F1F1F1F1F1F1F1F1F1F1F1F1F1F1F1\n"
    "[F3F3F3F3F3F3F3F3F3F3F3F3F3F3F3F3]\n"
    "GoodName=Orphan\n"
    "RefMD5=00000000000000000000000000000000\n"
    "Status=1";  // and no line end at the end

class GameDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_path = std::filesystem::path(::testing::TempDir())
                 / (std::string("flashkeep-gamedb-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ini");
        std::ofstream(m_path, std::ios::binary) << SmallDatabase;
        std::string error;
        ASSERT_TRUE(m_db.load(m_path.string(), &error)) << error;
    }
    void TearDown() override { std::filesystem::remove(m_path); }

    const GameEntry &byMd5(const char *md5)
    {
        const GameMatch match = m_db.findByMd5(md5);
        if (!match.entry) {
            ADD_FAILURE() << md5 << " not found";
            static const GameEntry none;
            return none;
        }
        EXPECT_FALSE(match.probable);
        return *match.entry;
    }

    std::filesystem::path m_path;
    GameDatabase m_db;
};

} // namespace

TEST_F(GameDatabaseTest, EntriesInheritWhatTheyLack)
{
    EXPECT_EQ(m_db.size(), 12u);

    const GameEntry &base = byMd5("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
    EXPECT_EQ(base.goodName, "Base Game (U) [!]");
    EXPECT_EQ(base.saveType, "Eeprom 16KB");
    EXPECT_EQ(base.players, 4);
    EXPECT_EQ(base.rumble, true);
    EXPECT_EQ(base.mempak, false);
    EXPECT_EQ(base.transferpak, true);
    EXPECT_EQ(base.status, 3);
    EXPECT_EQ(base.refMd5, "");

    // Its own name, check code and players; the rest from the base.
    const GameEntry &bad = byMd5("BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB");
    EXPECT_EQ(bad.goodName, "Base Game (U) [b1]");
    EXPECT_EQ(bad.players, 2);
    EXPECT_EQ(bad.saveType, "Eeprom 16KB");
    EXPECT_EQ(bad.rumble, true);
    EXPECT_EQ(bad.status, 3);
    EXPECT_EQ(bad.refMd5, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");

    // Two steps away, named in lower case, and before both in the file.
    const GameEntry &hack = byMd5("CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC");
    EXPECT_EQ(hack.goodName, "Base Game (U) (Speed Hack)");
    EXPECT_EQ(hack.checkCode, (CheckCode{0x0BAD0BAD, 0x0000F00D}));
    EXPECT_EQ(hack.players, 2);
    EXPECT_EQ(hack.saveType, "Eeprom 16KB");
    EXPECT_EQ(hack.transferpak, true);

    // A loop stops; a reference to no entry adds nothing.
    const GameEntry &loop = byMd5("F1F1F1F1F1F1F1F1F1F1F1F1F1F1F1F1");
    EXPECT_EQ(loop.players, 3);
    EXPECT_EQ(byMd5("F2F2F2F2F2F2F2F2F2F2F2F2F2F2F2F2").goodName, "Loop One");
    EXPECT_FALSE(byMd5("F2F2F2F2F2F2F2F2F2F2F2F2F2F2F2F2").checkCode);  // "ZZ 12" is none
    const GameEntry &orphan = byMd5("F3F3F3F3F3F3F3F3F3F3F3F3F3F3F3F3");
    EXPECT_EQ(orphan.goodName, "Orphan");
    EXPECT_EQ(orphan.status, 1);
    EXPECT_FALSE(orphan.saveType);
    EXPECT_FALSE(orphan.checkCode);
}

TEST_F(GameDatabaseTest, LowerCaseAndStraySpaces)
{
    const GameEntry &entry = byMd5("0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(entry.md5, "0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(entry.goodName, "Lower Case (E)");
    EXPECT_EQ(entry.checkCode, (CheckCode{0x1A2B3C4D, 0x5E6F7A8B}));
    EXPECT_EQ(entry.saveType, "Flash RAM");
    EXPECT_EQ(entry.rumble, false);

    // Asked in lower case too, and found by its check code.
    EXPECT_EQ(m_db.findByMd5("0123456789abcdef0123456789abcdef").entry, &entry);
    EXPECT_EQ(m_db.findByCheckCode({0x1A2B3C4D, 0x5E6F7A8B}).entry, &entry);
}

TEST_F(GameDatabaseTest, CheckCodeMatchIsProbable)
{
    const struct {
        const char *what;
        CheckCode code;
        const char *goodName;  // nullptr: none
        int candidates;
    } cases[] = {
        {"the verified of three", {0xCAFEBABE, 0xDEADBEEF}, "Shared (J) [!]", 3},
        {"none verified: the first", {0x00C0FFEE, 0x00C0FFEE}, "Unverified (E) [a1]", 2},
        {"the verified, after its bad dump", {0x11111111, 0x22222222}, "Base Game (U) [!]", 2},
        {"only one", {0x0BAD0BAD, 0x0000F00D}, "Base Game (U) (Speed Hack)", 1},
        {"the words swapped", {0xDEADBEEF, 0xCAFEBABE}, nullptr, 0},
        {"none", {0x12345678, 0x9ABCDEF0}, nullptr, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const GameMatch match = m_db.findByCheckCode(c.code);
        if (!c.goodName) {
            EXPECT_EQ(match.entry, nullptr);
            continue;
        }
        ASSERT_NE(match.entry, nullptr);
        EXPECT_EQ(match.entry->goodName, c.goodName);
        EXPECT_TRUE(match.probable);
        EXPECT_EQ(match.candidates, c.candidates);
    }
    EXPECT_EQ(m_db.findByMd5("D2D2D2D2D2D2D2D2D2D2D2D2D2D2D2D2").candidates, 1);
    EXPECT_EQ(m_db.findByMd5("D2D2D2D2D2D2D2D2D2D2D2D2D2D2D2D").entry, nullptr);
}

TEST_F(GameDatabaseTest, MissingFileKeepsWhatWasLoaded)
{
    const std::string missing = (std::filesystem::path(::testing::TempDir()) / "no-such-database.ini").string();
    std::string error;
    EXPECT_FALSE(m_db.load(missing, &error));
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    EXPECT_EQ(m_db.size(), 12u);
    EXPECT_NE(m_db.findByMd5("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA").entry, nullptr);

    GameDatabase fresh;
    EXPECT_FALSE(fresh.load(missing));
    EXPECT_EQ(fresh.size(), 0u);
    EXPECT_EQ(fresh.findByCheckCode({0x11111111, 0x22222222}).entry, nullptr);
}

TEST(GameDatabase, DefaultPath)
{
    ASSERT_EQ(setenv("FLASHKEEP_ROM_DATABASE", "/tmp/elsewhere.ini", 1), 0);
    EXPECT_EQ(defaultGameDatabasePath(), "/tmp/elsewhere.ini");
    ASSERT_EQ(unsetenv("FLASHKEEP_ROM_DATABASE"), 0);
    EXPECT_EQ(defaultGameDatabasePath(), "/usr/share/games/mupen64plus/mupen64plus.ini");
}

TEST(GameDatabase, InstalledDatabase)
{
    const std::string path = "/usr/share/games/mupen64plus/mupen64plus.ini";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << path << " is not installed (package mupen64plus-data)";

    GameDatabase db;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(db.load(path, &error)) << error;
    const auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
    // Shown, not asserted: this build is sanitized and the machine may be busy.
    std::printf("loaded %zu entries in %.1f ms\n", db.size(), took.count());
    EXPECT_GT(db.size(), 3000u);

    const GameMatch mario = db.findByMd5("20B854B239203BAF6C961B850A4A51A2");
    ASSERT_NE(mario.entry, nullptr);
    EXPECT_EQ(mario.entry->goodName, "Super Mario 64 (U) [!]");
    EXPECT_EQ(mario.entry->saveType, "Eeprom 4KB");
    EXPECT_FALSE(mario.probable);

    // Its bad and hacked dumps share its check code.
    const GameMatch byCrc = db.findByCheckCode({0x635A2BFF, 0x8B022326});
    ASSERT_NE(byCrc.entry, nullptr);
    EXPECT_EQ(byCrc.entry, mario.entry);
    EXPECT_TRUE(byCrc.probable);
    EXPECT_GT(byCrc.candidates, 1);

    // A hack that names it takes its save type.
    const GameMatch hack = db.findByMd5("E458F74E694B2916EBA9818103F7CF13");
    ASSERT_NE(hack.entry, nullptr);
    EXPECT_EQ(hack.entry->saveType, "Eeprom 4KB");
}
