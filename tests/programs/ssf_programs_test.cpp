// The extended SSF cartridge of flash-cart makers: an assembled 4 MiB "SEGA SSF" program
// that starts as a tracker made for it does (md_ssf.s), run twice with the battery RAM of
// the first run handed to the second as a battery save is.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core.h"
#include "headless_machine.h"
#include "programs_fixture.h"

namespace {

const uint32_t RES = 0xFF0000;

TEST(SsfCartridge, StartUpWritesMapTheWindowsAndTheBatteryPageKeepsTheSongs)
{
    std::vector<uint8_t> save;
    for (int run_number = 0; run_number < 2; run_number++) {
        SCOPED_TRACE(run_number == 0 ? "fresh battery RAM" : "battery RAM of the first run");
        if (!start("md_ssf.bin")) return;
        uint8_t *battery = backup_ram_data();
        if (!save.empty()) {
            ASSERT_NE(battery, nullptr);
            std::memcpy(battery, save.data(), save.size());
        }
        run(2);
        ASSERT_EQ(headless_md_ram_word(RES + 0x40), 0x600D) << "the program did not finish";
        EXPECT_EQ(headless_md_ram_word(0xFFFFFC), 0) << "exception";
        for (uint32_t w : {0, 2, 4, 5, 6})
            EXPECT_EQ(headless_md_ram_word(RES + 2 * w), 0xB000 + w) << "window " << w << " shows its page";
        EXPECT_EQ(headless_md_ram_word(RES + 2), 0xB001) << "the write to $A130E2 left $080000-$0FFFFF alone";
        EXPECT_EQ(headless_md_ram_word(RES + 6), 0xB003) << "the write to $A130E6 left $180000-$1FFFFF alone";
        EXPECT_EQ(headless_md_ram_word(RES + 14), 0xFFFF) << "window 7 shows the battery RAM (its word $FF00)";
        EXPECT_EQ(headless_md_ram_word(RES + 0x10), 0x1234) << "a write with ROM writes on lands in the image";
        EXPECT_EQ(headless_md_ram_word(RES + 0x12), run_number == 0 ? 0xFFFF : 0x0000) << "run counter found";
        EXPECT_EQ(headless_md_ram_word(RES + 0x14), 0xFFFF) << "ROM writes off: the battery RAM keeps its byte";
        EXPECT_EQ(headless_md_ram_word(RES + 0x16), 0x1234) << "ROM writes off: the image keeps its word";
        battery = backup_ram_data();
        ASSERT_NE(battery, nullptr) << "the cartridge's battery RAM is kept as the save";
        EXPECT_EQ(battery[0], 0x00);
        EXPECT_EQ(battery[1], run_number == 0 ? 0x00 : 0x01) << "the counter stored in the battery RAM";
        save.assign(battery, battery + 0x10000);
    }
}

}  // namespace
