// 8-bit test programs: interrupts, pause, region checks, port reads per model, the PSG
// wait of the SG-1000 and the Sega mapper.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless_machine.h"
#include "machine.h"
#include "programs_fixture.h"

namespace {

TEST(MasterSystemInterrupts, LineInterruptsBetweenFrameInterrupts)
{
    struct Case {
        const char *file;
        int reload;
        int per_frame;
    } cases[] = {
        // Lines N, 2N+1, ... of the 192; with N = 0 also the first blanking line, where the
        // counter still stands at 0.
        {"sms_irq_15.sms", 15, 12},
        {"sms_irq_0.sms", 0, 193},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        if (!start(c.file)) continue;
        run(10);
        // The Z80 starts 229 lines into the first frame: nine frame interrupts follow.
        EXPECT_EQ(ram8_word(0xC012), 9);
        for (int i = 1; i <= 7; i++) EXPECT_EQ(ram8_word(0xC100 + 2 * i), c.per_frame) << "interval " << i;
    }
}

TEST(MasterSystemPause, OneNmiPerPressOfStart)
{
    struct Case {
        const char *name;
        const char *file;
        std::vector<std::string> settings;
        int nmis;
    } cases[] = {
        {"Master System", "sms_pause.sms", {}, 2},
        {"SG-1000", "sms_pause.sms", {"console=1"}, 2},
        {"Game Gear in Master System mode", "sms_pause.sms", {"console=64"}, 2},
        {"Game Gear", "gg_pause.gg", {}, 0},  // its Start is a button on port $00, not pause
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!start(c.file, c.settings)) continue;
        for (int f = 0; f < 14; f++) {
            bool held = (f >= 3 && f <= 6) || (f >= 9 && f <= 10);
            headless_run_frame(held ? PAD_START : (uint16_t)0);
        }
        EXPECT_EQ(ram8_word(0xC010), c.nmis);
    }
}

TEST(MasterSystemRegion, ThLevelsThroughPort3FReadBackOnDD)
{
    struct Case {
        const char *name;
        std::vector<std::string> settings;
        uint8_t expect[4];
    } cases[] = {
        // Export: the levels written show; $3D is a mirror of $3F.
        {"export", {}, {0xC0, 0x00, 0xC0, 0xC0}},
        // Japan: output levels read back low, and $3D is not decoded.
        {"Japan", {"region=3"}, {0x00, 0x00, 0x00, 0xC0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!start("sms_region.sms", c.settings)) continue;
        run(3);
        ASSERT_EQ(ram8(0xC1FF), 1);
        for (int i = 0; i < 4; i++) EXPECT_EQ(ram8(0xC100 + (uint32_t)i), c.expect[i]) << "step " << i;
    }
}

TEST(MasterSystemRegion, JapaneseConsoleStartsWithRamFilled)
{
    struct Case {
        const char *name;
        std::vector<std::string> settings;
        uint8_t fill;
    } cases[] = {
        {"export", {}, 0x00},
        {"Japan", {"region=3"}, 0xF0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!start("sms_pause.sms", c.settings)) continue;
        run(2);
        // The program touches only $C010-$C011 and its stack below $DFF0.
        EXPECT_EQ(ram8(0xD000), c.fill);
        EXPECT_EQ(ram8(0xC800), c.fill);
    }
}

TEST(GameGearStart, Port00ShowsStartAndRegion)
{
    struct Case {
        const char *name;
        std::vector<std::string> settings;
        uint8_t idle;
    } cases[] = {
        {"export", {}, 0xC0},
        {"Europe", {"region=2"}, 0xE0},
        {"Japan", {"region=3"}, 0x80},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!start("gg_start.gg", c.settings)) continue;
        for (int f = 0; f < 12; f++) headless_run_frame(f >= 5 && f <= 7 ? PAD_START : (uint16_t)0);
        int frames = ram8_word(0xC012);
        ASSERT_GE(frames, 10);
        int held = 0, first_held = -1;
        for (int i = 0; i < frames; i++) {
            uint8_t v = ram8(0xC100 + (uint32_t)i);
            if (v == (c.idle & 0x7F)) {
                if (first_held < 0) first_held = i;
                held++;
            } else {
                EXPECT_EQ(v, c.idle) << "frame " << i;
            }
        }
        EXPECT_EQ(held, 3);
        for (int i = first_held; i >= 0 && i < first_held + 3 && i < frames; i++)
            EXPECT_EQ(ram8(0xC100 + (uint32_t)i), c.idle & 0x7F) << "Start held frames are consecutive";
    }
}

TEST(PortReads, UnusedAndModelPortsPerConsole)
{
    // Ports in the program's order; -1: not checked (a counter).
    static const uint8_t ports[13] = {0x00, 0x01, 0x02, 0x05, 0x06, 0x20, 0x3F, 0x7E, 0xC2, 0xDC, 0xDD, 0xDE, 0xF2};
    struct Case {
        const char *name;
        const char *file;
        std::vector<std::string> settings;
        uint8_t model;
        int expect[13];
    } cases[] = {
        {"SG-1000",
         "unused_ports.sms",
         {"console=1"},
         0x01,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFE, 0xFF, 0xFE, 0xFE}},
        {"Mark III",
         "unused_ports.sms",
         {"console=16"},
         0x10,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, -1, 0xFE, 0xFE, 0xFF, 0xFE, 0xFE}},
        // The first Master System's open bus is the IN instruction's last byte: the port.
        {"Master System",
         "unused_ports.sms",
         {"console=32"},
         0x20,
         {0x00, 0x01, 0x02, 0x05, 0x06, 0x20, 0x3F, -1, 0xFE, 0xFE, 0xFF, 0xFE, 0xFE}},
        {"Master System II",
         "unused_ports.sms",
         {},
         0x21,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, -1, 0xFE, 0xFE, 0xFF, 0xFE, 0xFE}},
        {"Game Gear",
         "unused_ports.gg",
         {},
         0x40,
         {0xC0, 0x7F, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, -1, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF}},
        {"Game Gear in Master System mode",
         "unused_ports.sms",
         {"console=64"},
         0x41,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, -1, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF}},
        // The Power Base Converter's $DD has the reset button line (bit 5) low.
        {"Power Base Converter",
         "unused_ports.sms",
         {"console=128"},
         0x81,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, -1, 0xFF, 0xFE, 0xDF, 0xFF, 0xFF}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!start(c.file, c.settings)) continue;
        run(3, PAD_UP);
        ASSERT_EQ(console_model, c.model);
        ASSERT_EQ(ram8(0xC1FF), 1) << "the program did not finish";
        for (int i = 0; i < 13; i++) {
            if (c.expect[i] >= 0) {
                EXPECT_EQ(ram8(0xC100 + (uint32_t)i), c.expect[i]) << "port $" << std::hex << (int)ports[i];
            }
        }
    }
}

TEST(SgPsg, EachPsgWriteWaits32StatesOnTheSgConsoles)
{
    struct Case {
        const char *name;
        std::vector<std::string> settings;
        uint8_t model;
        double wait;  // master clocks a PSG write adds
    } cases[] = {
        {"SG-1000", {}, MODEL_SG1000, 480},
        {"SG-1000 II", {"console=2"}, MODEL_SG1000_II, 480},
        {"SG-1000 II with the RAM adapter", {"console=3"}, MODEL_SG1000_II_RAM, 480},
        {"Mark III", {"console=16"}, MODEL_MARK3, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!start("sg_psg.sg", c.settings)) continue;
        run(14);
        ASSERT_EQ(console_model, c.model);
        // Intervals 0-5 run the PSG loop, 6 on the unused-port loop.
        double psg = mean_passes(ram8_word, 0xC100, 2, 4);
        double plain = mean_passes(ram8_word, 0xC100, 8, 11);
        ASSERT_GT(psg, 0);
        ASSERT_GT(plain, 0);
        double plain_cost = FRAME_NTSC / plain;  // 29 T-states a pass, plus the handler's share
        double psg_cost = FRAME_NTSC / psg;
        EXPECT_GT(plain_cost, 435.0);
        EXPECT_LT(plain_cost, 440.0);
        // Ten writes in a row cost 4,800 master clocks more on an SG console.
        EXPECT_NEAR(10 * (psg_cost - plain_cost), 10 * c.wait, 40.0);
    }
}

TEST(SegaMapper, BankSwitchReadsTheRightPages)
{
    if (!start("sms_mapper.sms")) return;
    run(3);
    ASSERT_EQ(ram8(0xC1FF), 1) << "the program did not finish";
    for (int slot = 0; slot < 3; slot++) {
        static const char *names[3] = {"$FFFF -> $8000", "$FFFE -> $4000", "$FFFD -> $0000"};
        for (int n = 0; n < 8; n++)
            EXPECT_EQ(ram8(0xC100 + (uint32_t)(slot * 8 + n)), 0xB0 + n) << names[slot] << ", bank " << n;
    }
    EXPECT_EQ(ram8(0xC118), 0xF3) << "the first kilobyte follows $FFFD";
    EXPECT_EQ(ram8(0xC119), 0xB1) << "bank 9 of 8 wraps to 1";
    EXPECT_EQ(ram8(0xC11A), 0xB7) << "bank 15 of 8 wraps to 7";
    EXPECT_EQ(ram8(0xC11B), 0x0F) << "the register write is stored in RAM";
    EXPECT_EQ(ram8(0xC11C), 0x77) << "battery RAM at $8000";
    EXPECT_EQ(ram8(0xC11D), 0x77) << "$FFFF remapped $8000 over battery RAM";
    EXPECT_EQ(ram8(0xC11E), 0xB2) << "ROM bank of $FFFF back at $8000";
}

// A 16 KB cartridge without a mapper selects its ROM over the whole cartridge area, and
// the chip ignores the address lines above its size: the ROM repeats at $4000 and $8000.
TEST(SmallCartridge, RomRepeatsThroughTheCartridgeArea)
{
    const char *files[] = {"sms_small_rom.sms", "sg_small_rom.sg"};
    for (const char *file : files) {
        SCOPED_TRACE(file);
        if (!start(file)) continue;
        run(2);
        ASSERT_EQ(ram8(0xC1FF), 1) << "the program did not finish";
        EXPECT_EQ(ram8(0xC100), 0xA5) << "the code at its $8000 repeat ran ($EE: an RST $38 was taken)";
        EXPECT_EQ(ram8(0xC101), 0xF3) << "$8000";
        EXPECT_EQ(ram8(0xC102), 0x5A) << "$A5A5";
        EXPECT_EQ(ram8(0xC103), 0x4B) << "$BFFF";
        EXPECT_EQ(ram8(0xC104), 0x5A) << "$65A5";
    }
}

TEST(BiosLessStart, SpritesFromTheLowerPatternHalfWithoutWritingRegister6)
{
    // The program never writes register 6: its sprites show only when the start-up leaves
    // it as the BIOS does (0xFB, patterns from $0000). Sprites 0 and 1 overlap at
    // (96, 81)-(105, 90); the Game Gear's picture starts at (48, 24) of the 256 x 192.
    struct Case {
        const char *name;
        const char *file;
        std::vector<std::string> settings;
        int32_t left, top;
    } cases[] = {
        {"Master System", "sms_sprites.sms", {}, 0, 0},
        {"Master System, BIOS setting on but no BIOS file", "sms_sprites.sms", {"bios=1"}, 0, 0},
        {"Game Gear", "gg_sprites.gg", {}, 48, 24},
        {"Game Gear in Master System mode", "sms_sprites.sms", {"console=64"}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!start(c.file, c.settings)) continue;
        run(4);
        ASSERT_GE(ram8_word(0xC012), 2) << "no frame interrupts";
        EXPECT_EQ(ram8(0xC010) & 0x20, 0x20) << "no sprite collision";
        HeadlessPicture p = headless_picture();
        ASSERT_GT(p.width, 0);
        auto pixel = [&](int32_t x, int32_t y) { return p.pixels[(y - c.top) * (p.pitch / 2) + (x - c.left)]; };
        EXPECT_EQ(pixel(100, 85), 0xF800) << "sprite colour 1 (red) where the sprites overlap";
        EXPECT_EQ(pixel(120, 85), 0x0000) << "backdrop beside them";
    }
}

}  // namespace
