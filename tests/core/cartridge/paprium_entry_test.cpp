// Paprium recognition at load time, its paths, and the VDP control-port pass-through.
#include <gtest/gtest.h>

#include <cstring>

#include "bus_vdp.h"
#include "cart_fakes.h"
#include "paprium_entry.h"

namespace {

struct RecognitionCase {
    const char *name;
    uint8_t model;
    uint32_t size;
    const char *product;
    // Fed to the fake loader and also expected back from core_load_game, so recognition must not
    // alter the result.
    int load_result;
    bool recognized;
};

// The first row is the accepted baseline, and the next four each change one field to break it.
// 0x100000 bytes is enough while 0xFFFFF is not, and the last row shows that a larger size and
// another model can still match.
const RecognitionCase recognition_cases[] = {
    {"exactly 1 MB", MODEL_MEGA_DRIVE, 0x100000, "T-574120-00", 1, true},
    {"one byte short", MODEL_MEGA_DRIVE, 0xFFFFF, "T-574120-00", 1, false},
    {"8-bit game", MODEL_SMS, 0x100000, "T-574120-00", 1, false},
    {"other product", MODEL_MEGA_DRIVE, 0x100000, "T-574121-00", 1, false},
    {"load failed", MODEL_MEGA_DRIVE, 0x100000, "T-574120-00", 0, false},
    {"Mega CD family", MODEL_MEGA_CD, 0x400000, "T-574120-00", 1, true},
};

TEST(PapriumEntry, Recognition)
{
    for (const RecognitionCase &c : recognition_cases) {
        SCOPED_TRACE(c.name);
        fake_cart_reset(c.size);
        console_model = c.model;
        std::strcpy(rom_header_info.product_code, c.product);
        fake_load_result = c.load_result;
        core_set_game_source(nullptr);
        // The log counter runs on across cases, so only its growth during this load is compared:
        // one line when recognized, otherwise none.
        const int logs = fake_log_lines;
        EXPECT_EQ(core_load_game("C:\\games\\pap.bin"), c.load_result);
        EXPECT_EQ(paprium_recognition.recognized != 0, c.recognized);
        EXPECT_EQ(fake_log_lines - logs, c.recognized ? 1 : 0);
    }
    // These globals outlive the test, so later tests would inherit the last row's model.
    console_model = MODEL_MEGA_DRIVE;
    fake_load_result = 1;
    core_release_game();
}

TEST(PapriumEntry, SourceArchiveAndFolder)
{
    // A non-empty given path wins over the loaded one, so the first row reports the ZIP's folder,
    // not the temporary file's. Empty and null both fall back to the loaded path, which counts as
    // an archive only by extension: .7z does, .bin does not. Either slash ends the folder, and a
    // bare file name gives an empty one.
    struct Case {
        const char *given;
        const char *loaded;
        const char *archive;
        const char *folder;
    } cases[] = {
        {"D:\\roms\\Paprium.ZIP", "C:\\tmp\\vtrlzip1.bin", "D:\\roms\\Paprium.ZIP", "D:\\roms"},
        {"", "C:\\games\\pap.bin", "", "C:\\games"},
        {nullptr, "roms/pap.7z", "roms/pap.7z", "roms"},
        {nullptr, "pap.bin", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.loaded);
        fake_cart_reset(0x800000);
        std::strcpy(rom_header_info.product_code, "T-574120-00");
        core_set_game_source(c.given);
        core_load_game(c.loaded);
        ASSERT_TRUE(paprium_recognition.recognized);
        EXPECT_STREQ(paprium_recognition.archive_path, c.archive);
        EXPECT_STREQ(paprium_recognition.folder, c.folder);
    }
    // A later non-Paprium game forgets the paths.
    std::strcpy(rom_header_info.product_code, "T-000000-00");
    core_load_game("x\\y.bin");
    EXPECT_FALSE(paprium_recognition.recognized);
    EXPECT_STREQ(paprium_recognition.folder, "");
    core_set_game_source(nullptr);
}

TEST(PapriumEntry, ControlWriteKeepsDmaCostOutsidePaprium)
{
    // Starts with no game recognized, whatever ran before.
    core_release_game();
    cpu68k_main_state.cycles = 1000;
    fake_vdp_control_cost = 500;
    paprium_vdp_control_write(0x9400);
    // Outside Paprium the full cost of the write stays: 1000 + 500.
    EXPECT_EQ(cpu68k_main_state.cycles, 1500u);
    fake_cart_reset(0x100000);
    std::strcpy(rom_header_info.product_code, "T-574120-00");
    core_load_game("p.bin");
    cpu68k_main_state.cycles = 1000;
    paprium_vdp_control_write(0x9400);
    // With Paprium recognized the same write adds only 16 cycles, and the fake's 500 are not kept.
    EXPECT_EQ(cpu68k_main_state.cycles, 1016u);
    fake_vdp_control_cost = 0;
    core_release_game();
}

}  // namespace
