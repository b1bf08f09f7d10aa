// The Mega Drive demo ROMs run for 600 frames through the whole core with the cartridge
// hardware. Their pictures were checked by eye against the pictures beside the ROMs; the
// frame CRCs kept here catch any later change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <zlib.h>

#include "cpu68k.h"
#include "headless_machine.h"
#include "machine.h"
#include "z80.h"

namespace {

const uint16_t PAD_B = 1 << 4;
const uint16_t PAD_A = 1 << 6;
const uint16_t PAD_START = 1 << 7;

struct Press {
    int first;
    int last;
    uint16_t pad;
};

struct DemoCase {
    const char *name;
    const char *rom;
    std::vector<std::string> settings;
    std::vector<Press> presses;
    uint32_t crc_frame_59;
    uint32_t crc_frame_299;
    uint32_t crc_frame_599;
    uint32_t crc_of_all;  // CRC-32 of the 600 frame CRCs as little-endian words
    int width;
    int height;
};

uint16_t pad_at(const std::vector<Press> &presses, int frame)
{
    for (const Press &p : presses)
        if (frame >= p.first && frame <= p.last) return p.pad;
    return 0;
}

bool load(const char *rom, const std::vector<std::string> &settings)
{
    char error[600];
    headless_settings_clear();
    for (const std::string &s : settings)
        if (!headless_settings_add(s.c_str(), error, sizeof error)) {
            ADD_FAILURE() << error;
            return false;
        }
    if (!headless_settings_apply(error, sizeof error)) {
        ADD_FAILURE() << error;
        return false;
    }
    std::string path = std::string(VANTREL_TESTDATA) + "/md/" + rom;
    if (!headless_load(path.c_str(), error, sizeof error)) {
        ADD_FAILURE() << error;
        return false;
    }
    return true;
}

TEST(DemoRoms, RunSixHundredFramesWithTheirPictures)
{
    const DemoCase cases[] = {
        {"logo", "sega-logo.bin", {}, {}, 0x220320EF, 0x220320EF, 0x220320EF, 0xA7B63C93, 320, 224},
        {"logo, A cycles and B moves the bar",
         "sega-logo.bin",
         {},
         {{100, 109, PAD_A}, {200, 259, PAD_B}},
         0x220320EF,
         0xCA5C78C6,
         0xCA5C78C6,
         0x13DD3554,
         320,
         224},
        {"logo, PAL", "sega-logo.bin", {"region=2"}, {}, 0x220320EF, 0x220320EF, 0x220320EF, 0xB7F5D0DE, 320, 224},
        {"fades", "fading-test.bin", {}, {}, 0xB3681798, 0x3E661623, 0x3E661623, 0x9C194E38, 320, 224},
        {"console", "console.bin", {}, {}, 0x865C9796, 0x865C9796, 0x865C9796, 0x134AC9E3, 320, 224},
        // Start moves on to the printf, window and assert screens.
        {"console, every screen",
         "console.bin",
         {},
         {{100, 109, PAD_START}, {200, 209, PAD_START}, {400, 429, PAD_START}},
         0x865C9796,
         0xFD44884C,
         0x75D740E5,
         0x2AB12EC0,
         320,
         224},
        {"console, PAL with borders",
         "console.bin",
         {"region=2", "overscan=1"},
         {},
         0x79AA73A5,
         0x79AA73A5,
         0x79AA73A5,
         0xA425F9E1,
         320,
         288},
    };
    for (const DemoCase &c : cases) {
        SCOPED_TRACE(c.name);
        if (!load(c.rom, c.settings)) continue;
        ASSERT_EQ(console_model, MODEL_MEGA_DRIVE);
        std::vector<uint32_t> crcs;
        for (int f = 0; f < 600; f++) {
            headless_run_frame(pad_at(c.presses, f));
            crcs.push_back(headless_picture_crc());
            ASSERT_EQ(cpu68k_main_state.stopped & CPU68K_HALT, 0u) << "the 68000 halted at frame " << f;
            // Every counter starts the next frame near 0: at most the last instruction's
            // (or a held DMA's) overshoot past the frame's end. The refresh deadline can lag
            // behind while the 68000 is stopped, but never runs ahead.
            ASSERT_LT(cpu68k_main_state.cycles, 8u * 3420) << "frame " << f;
            ASSERT_LT((int32_t)cpu68k_main_state.refresh_deadline, 8 * 3420) << "frame " << f;
            if (z80_bus_state == Z80_RUNNING) {
                ASSERT_LT(z80_state.cycles, 3420u) << "frame " << f;
            }
        }
        HeadlessPicture p = headless_picture();
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        std::vector<uint8_t> bytes;
        for (uint32_t v : crcs)
            for (int i = 0; i < 4; i++) bytes.push_back((uint8_t)(v >> (8 * i)));
        uint32_t all = (uint32_t)crc32(0L, bytes.data(), (uInt)bytes.size());
        EXPECT_EQ(crcs[59], c.crc_frame_59) << std::hex << crcs[59];
        EXPECT_EQ(crcs[299], c.crc_frame_299) << std::hex << crcs[299];
        EXPECT_EQ(crcs[599], c.crc_frame_599) << std::hex << crcs[599];
        EXPECT_EQ(all, c.crc_of_all) << std::hex << all;
    }
}

// The demos play no music; their sound (the sound chips' start-up steps) is kept as a
// checksum per FM core so that a change in the sound path shows. Both run in the same
// process after other games, so a core that kept anything from an earlier game would
// change its sum.
TEST(DemoRoms, FrameSoundOfSixHundredFrames)
{
    struct Case {
        const char *setting;
        uint32_t crc;
    };
    const Case cases[] = {{"ym3438=0", 0xB0BEACD3u}, {"ym3438=1", 0x1A2FEB5Du}};
    for (const Case &c : cases) {
        if (!load("sega-logo.bin", {c.setting})) return;
        uLong crc = crc32(0L, Z_NULL, 0);
        long total = 0;
        for (int f = 0; f < 600; f++) {
            headless_run_frame(0);
            int32_t n = 0;
            const int16_t *s = headless_frame_sound(&n);
            // About 735.9 stereo frames of 44.1 kHz sound per 59.92 Hz frame.
            ASSERT_GE(n, 730) << c.setting << " frame " << f;
            ASSERT_LE(n, 742) << c.setting << " frame " << f;
            std::vector<uint8_t> bytes;
            for (int32_t i = 0; i < 2 * n; i++) {
                bytes.push_back((uint8_t)(s[i] & 0xFF));
                bytes.push_back((uint8_t)((uint16_t)s[i] >> 8));
            }
            crc = crc32(crc, bytes.data(), (uInt)bytes.size());
            total += n;
        }
        EXPECT_NEAR(total, 600.0 * 44100 * 262 * 3420 / 53693175.0, 2.0) << c.setting;
        EXPECT_EQ((uint32_t)crc, c.crc) << c.setting << " " << std::hex << (uint32_t)crc;
    }
}

}  // namespace
