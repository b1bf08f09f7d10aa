// The lines the log gets when a game opens with the real machine: the game's CRC-32
// and whether it has battery RAM.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "base/app_settings.h"
#include "shell/frame_runner.h"
#include "shell/game_session.h"
#include "ops/shell_ops.h"
#include "ops/video_ops.h"
#include "base/log.h"
#include "shell_road.h"
#include "test_cases.h"

namespace {

// Patches a battery RAM block into the header of a Mega Drive ROM image, writes the result to a
// temporary file, opens and closes it as a game, then searches the log for the expected lines.
// Each case supplies the block's start address and the word the log must show for it. The fixture
// directs the log to its own file before the test opens the game, and the test reads that file
// back after closing it.
struct OpenLogCase {
    const char *name;
    uint32_t start;  // of the "RA" block the header declares; one in work RAM is no battery RAM
    const char *sram;
};
VANTREL_PRINT_CASE_BY_NAME(OpenLogCase)

class OpenLog : public ::testing::TestWithParam<OpenLogCase> {
protected:
    std::string dir = ::testing::TempDir();
    // Built from dir, so it must stay declared after it.
    std::string log_file = dir + "open_log_test.log";
    void SetUp() override
    {
        shell_road_prepare();
        app_settings.log = 1;
        // Every case uses the same log name, so lines left by an earlier one could satisfy the
        // searches.
        std::remove(log_file.c_str());
        log_set_path(log_file.c_str());
    }
    void TearDown() override
    {
        if (game_running) game_close();
        shell_ops_reset_all();
        log_set_path(nullptr);
        app_settings.log = 0;
    }
};

TEST_P(OpenLog, NamesTheGameCrcAndItsBatteryRam)
{
    const OpenLogCase &c = GetParam();
    std::vector<uint8_t> rom = shell_road_read(std::string(VANTREL_TESTDATA) + "/md/sega-logo.bin");
    ASSERT_GT(rom.size(), 0x200u);
    // Addresses are stored high byte first: start 0x200001 becomes 00 20 00 01, and the end is
    // fixed at 0x00203FFF.
    const uint8_t block[12] = {'R',
                               'A',
                               0xF8,
                               0x20,
                               (uint8_t)(c.start >> 24),
                               (uint8_t)(c.start >> 16),
                               (uint8_t)(c.start >> 8),
                               (uint8_t)c.start,
                               0x00,
                               0x20,
                               0x3F,
                               0xFF};
    // Fills 0x1B0 to 0x1BB, within the size asserted above.
    std::copy(block, block + 12, rom.begin() + 0x1B0);
    std::string path = dir + "open_log_" + c.name + ".bin";
    {
        // The inner scope closes the stream, so the whole image is on disk before game_open reads
        // it.
        std::ofstream out(path, std::ios::binary);
        out.write((const char *)rom.data(), (std::streamsize)rom.size());
    }
    ASSERT_EQ(game_open(path.c_str()), 1);
    game_close();
    std::remove(path.c_str());

    std::vector<uint8_t> raw = shell_road_read(log_file);
    std::string log(raw.begin(), raw.end());
    char game[700];
    // The checksum covers the patched bytes, so it differs between cases.
    std::snprintf(game, sizeof game, "Game: %s (%lu KB, CRC32 %08lX)", path.c_str(), (unsigned long)(rom.size() / 1024),
                  (unsigned long)crc32(0, rom.data(), (uInt)rom.size()));
    EXPECT_NE(log.find(game), std::string::npos) << log;
    // The newline makes the match end right after the word.
    EXPECT_NE(log.find(std::string("cheats 0, SRAM ") + c.sram + "\n"), std::string::npos) << log;
    // The file line comes first, the game's own line right after it.
    EXPECT_LT(log.find("Game file: "), log.find(game));
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenLog,
                         ::testing::Values(OpenLogCase{"work_ram", 0xFF0000, "off"},
                                           OpenLogCase{"battery", 0x200001, "on"}),
                         case_name<OpenLogCase>);

}  // namespace
