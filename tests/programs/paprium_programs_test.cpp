// The Paprium cartridge in the whole machine: an assembled program in a 1 MiB ROM with
// the product code, loaded as the program loads games, talks to the controller through
// its window; a saved core state carries the controller's block.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "cartridge/backup_ram.h"
#include "cartridge/paprium.h"
#include "cartridge/paprium_entry.h"
#include "core_state.h"
#include "headless_machine.h"
#include "programs_fixture.h"

namespace {

class PapriumProgram : public ::testing::Test {
protected:
    static std::string path;
    static void SetUpTestSuite()
    {
        std::vector<uint8_t> rom = read_program("md_paprium.bin");
        rom.resize(0x100000, 0);
        std::memcpy(rom.data() + 0x180, "GM T-574120-00", 14);
        // Five thousand bytes of run-length data for the stream: runs of 50.
        std::vector<uint8_t> data = {0x80};
        for (int i = 0; i < 100; ++i) {
            data.push_back(0x40 | 50);
            data.push_back(uint8_t(0xA0 + i));
        }
        data.push_back(0);
        std::memcpy(rom.data() + 0x80000, data.data(), data.size());
        path = ::testing::TempDir() + "vantrel_paprium_" + std::to_string(getpid()) + ".bin";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(rom.data()), std::streamsize(rom.size()));
    }
    static void TearDownTestSuite() { std::filesystem::remove(path); }
    void SetUp() override
    {
        paprium_random_seed = 1;
        ASSERT_TRUE(start_path(path));
        ASSERT_TRUE(paprium_is_active());
        run(2);
        ASSERT_EQ(headless_md_ram_word(0xFF0020), 0x600D);
    }
};
std::string PapriumProgram::path;

TEST_F(PapriumProgram, TheProgramReadsTheControllersWordsStreamAndSaveSlot)
{
    EXPECT_EQ(headless_md_ram_word(0xFF0000), 0xFFBB);
    EXPECT_EQ(headless_md_ram_word(0xFF0002), 0x7FFF);
    // The generator from seed 1, stepped once by the set-up at start and once by the
    // set-up of the reset.
    uint32_t seed = 1;
    for (int i = 0; i < 2; ++i) seed = seed * 1103515245u + 12345u;
    uint16_t random = 0;
    for (int i = 0; i < 2; ++i) {
        seed = seed * 1103515245u + 12345u;
        random = uint16_t(random << 8 | ((seed >> 16) & 0xFF));
    }
    EXPECT_EQ(headless_md_ram_word(0xFF0004), random);
    EXPECT_EQ(headless_md_ram_word(0xFF0006), 0xA0A0) << "the first block's first word";
    EXPECT_EQ(headless_md_ram_word(0xFF0008), 0x1234) << "through save slot 1";
    EXPECT_EQ(backup_ram.data[0 ^ 1] << 8 | backup_ram.data[1 ^ 1], 0x1234);
    EXPECT_EQ(headless_md_ram_word(0xFF000A), 0x7FFF);
}

TEST_F(PapriumProgram, TheCoreStateCarriesTheBlock)
{
    std::vector<uint8_t> first(CORE_STATE_MAX_SIZE), again(CORE_STATE_MAX_SIZE);
    const int32_t n = core_state_save(first.data());
    ASSERT_GT(n, int32_t(PAPRIUM_BLOCK_BYTES));
    paprium_write16(0x1E10, 0x5555);
    ASSERT_EQ(core_state_load(first.data(), uint32_t(n)), n);
    EXPECT_EQ(paprium_read16(0x1E10), 0x3800u) << "P0 as the program left it";
    ASSERT_EQ(core_state_save(again.data()), n);
    EXPECT_EQ(first, again);
    run(1);
}

}  // namespace
