// The MegaSD add-on on a plain Mega Drive: an assembled cartridge with the "SEGA MEGASD"
// header and a same-named sheet beside it (a data track and three Ogg tracks). The
// program unlocks the port, asks for the identity and writes its ROM; the test then gives
// the port its commands as the 68000 would and runs frames for the sound.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

#include "audio_mix.h"
#include "bus.h"
#include "cartridge/backup_ram.h"
#include "cartridge/md_cart.h"
#include "cartridge/megasd.h"
#include "cd_hw/cd_drive.h"
#include "cd_hw/disc_image.h"
#include "cd_hw/megacd_hw.h"
#include "cd_hw/megacd_pcm.h"
#include "cpu_68000/cpu68k.h"
#include "disc_files.h"
#include "headless_machine.h"
#include "machine.h"
#include "mcd_test_disc.h"
#include "programs_fixture.h"

namespace {

constexpr int DATA_SECTORS = 200;
constexpr int TRACK2_SECTORS = 60, TRACK3_SECTORS = 8;
constexpr double TONE_HZ = 1000.0;

uint32_t port_read(uint32_t address) { return megasd_read16(address); }
void port_write(uint32_t address, uint32_t word) { megasd_write16(address, word); }
void command(uint32_t word) { port_write(0x03F7FE, word); }
void overlay_long(uint32_t at, uint32_t v)
{
    port_write(0x03F800 + at, v >> 16);
    port_write(0x03F802 + at, v & 0xFFFF);
}
uint32_t status_now(void)
{
    command(0x1600);
    return port_read(0x03F7FC);
}
bool stop_bit(void) { return mcd_reg_high(MCD_REG_CDD_CONTROL) & 1; }

// The left channel's pitch over that many frames, by its rising zero crossings.
double pitch(int frames)
{
    std::vector<int16_t> left;
    for (int i = 0; i < frames; i++) {
        run(1);
        int32_t n = 0;
        const int16_t *s = headless_frame_sound(&n);
        for (int32_t k = 0; k < n; k++) left.push_back(s[2 * k]);
    }
    int first = -1, last = -1, crossings = 0;
    for (size_t k = 1; k < left.size(); k++)
        if (left[k - 1] < 0 && left[k] >= 0) {
            if (first < 0) first = (int)k;
            last = (int)k;
            crossings++;
        }
    return crossings < 2 ? 0 : (crossings - 1) * (double)HEADLESS_SAMPLE_RATE / (last - first);
}

class MegaSd : public ::testing::Test {
protected:
    static std::string folder;
    static bool have_ogg;

    // The cartridge and its disc, written once for the suite.
    static void SetUpTestSuite()
    {
        // One folder per process: CTest runs the cases side by side.
        folder = ::testing::TempDir() + "vantrel_megasd_" + std::to_string(getpid()) + "/";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        disc_write(folder + "megasd.bin", read_program("md_megasd.bin"));
        disc_write(folder + "megasd.iso", mcd_disc_iso(DATA_SECTORS));
        have_ogg = disc_write_ogg(folder + "megasd 02.ogg", 0, TRACK2_SECTORS * 588, TONE_HZ) &&
                   disc_write_ogg(folder + "megasd 03.ogg", 0, TRACK3_SECTORS * 588, TONE_HZ);
        disc_write_text(folder + "megasd.cue", "FILE \"megasd.iso\" BINARY\n"
                                               "  TRACK 01 MODE1/2048\n"
                                               "    INDEX 01 00:00:00\n"
                                               "FILE \"megasd 02.ogg\" OGG\n"
                                               "  TRACK 02 AUDIO\n"
                                               "    REM LOOP\n"
                                               "    INDEX 01 00:00:00\n"
                                               "FILE \"megasd 03.ogg\" OGG\n"
                                               "  TRACK 03 AUDIO\n"
                                               "    REM NOLOOP\n"
                                               "    INDEX 01 00:00:00\n");
    }

    void SetUp() override
    {
        if (!have_ogg) GTEST_SKIP() << "oggenc (vorbis-tools) is not installed";
        ASSERT_EQ(read_program("md_megasd.bin").size(), 0x10000u);
        ASSERT_TRUE(start_path(folder + "megasd.bin"));
        ASSERT_EQ(console_model, MODEL_MEGA_DRIVE);
        ASSERT_NE(md_cart.special & CART_SPECIAL_MEGASD, 0);
        ASSERT_EQ(disc_image.toc.last, 3);
    }
    void TearDown() override { disc_image_close(); }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder); }
};
std::string MegaSd::folder;
bool MegaSd::have_ogg;

TEST_F(MegaSd, TheProgramUnlocksThePortReadsTheIdentityAndWritesItsRom)
{
    run(2);
    ASSERT_EQ(headless_md_ram_word(0xFF0020), 0x600D);
    EXPECT_EQ(headless_md_ram_word(0xFF0000), 0x5A5A) << "before the unlock: the ROM";
    EXPECT_EQ(headless_md_ram_word(0xFF0002), 0x4241);
    EXPECT_EQ(headless_md_ram_word(0xFF0004), 0xCD54);
    const uint8_t id[16] = {'M', 'E', 'G', 'A', 'S', 'D', 0x01, 0x04, 0x07, 0x00, 0xFF, 0xFF, 0x12, 0x34, 0x56, 0x78};
    for (int i = 0; i < 16; i++) EXPECT_EQ(headless_md_ram_byte(0xFF0008 + i), id[i]) << "identity byte " << i;
    EXPECT_EQ(headless_md_ram_word(0xFF0018), 0x1111) << "locked ROM";
    EXPECT_EQ(headless_md_ram_word(0xFF001A), 0xBEEF) << "after 0x57 at $A130FF";
    EXPECT_EQ(headless_md_ram_word(0xFF001C), 0xBEEF) << "locked again";
    // The lock gave bank $03 back to the port: another unlock word hides it.
    port_write(0x03F7FA, 0);
    EXPECT_EQ(port_read(0x03F7F6), 0x5A5Au);
}

TEST_F(MegaSd, TracksPlayOnceOrFadeAndResumeWithTheirVolume)
{
    run(2);
    const CdDriveState &d = megacd_hw.drive;
    // Track 3 once: it ends by itself and the status says so.
    command(0x1103);
    EXPECT_EQ(d.status, CDD_PLAYING);
    EXPECT_FALSE(stop_bit());
    EXPECT_EQ(status_now(), 1u);
    run(10);  // 8 sectors: 4,704 samples, under 7 frames
    EXPECT_EQ(d.status, 0);
    EXPECT_TRUE(stop_bit());
    EXPECT_EQ(status_now(), 0u);

    // Volume steps.
    command(0x15FF);
    EXPECT_EQ(d.volume, 1024);
    command(0x1580);
    EXPECT_EQ(d.volume, 514);
    EXPECT_EQ(d.fader, 514);

    // Track 2 (it loops) sounds at its pitch, then fades over 2 sectors.
    command(0x1102);
    EXPECT_NEAR(pitch(20), TONE_HZ, TONE_HZ * 0.005);
    command(0x1302);
    EXPECT_EQ(megasd_state.fade_left, 1176);
    run(1);  // 735 samples: half way
    EXPECT_LT(d.volume, 514);
    EXPECT_GT(d.volume, 0);
    run(1);
    EXPECT_EQ(d.status, CDD_PAUSED);
    EXPECT_TRUE(stop_bit());
    EXPECT_EQ(megasd_state.fade_left, 0);
    command(0x1400);
    EXPECT_EQ(d.status, CDD_PLAYING);
    EXPECT_FALSE(stop_bit());
    EXPECT_EQ(d.volume, 514) << "the volume before the fade";
    EXPECT_NEAR(pitch(10), TONE_HZ, TONE_HZ * 0.005);
}

TEST_F(MegaSd, DataSectorsReadIntoTheOverlay)
{
    port_write(0x03F7FA, 0xCD54);
    overlay_long(0, 17 + 150);
    command(0x1700);
    command(0x1800);
    uint8_t want[2048];
    mcd_disc_user_data(want, 17);
    for (int i = 0; i < 2048; i += 2)
        ASSERT_EQ(port_read(0x03F800 + i), (uint32_t)want[i] << 8 | want[i + 1]) << "byte " << i;
    command(0x1900);
    command(0x1800);
    mcd_disc_user_data(want, 18);
    EXPECT_EQ(port_read(0x03F800), (uint32_t)want[0] << 8 | want[1]);
    // Past the data track: nothing moves.
    overlay_long(0, DATA_SECTORS + 150);
    command(0x1700);
    EXPECT_EQ(megacd_hw.drive.lba, 18);
}

TEST_F(MegaSd, TheMapperShowsBatteryRamReadOnlyInTheTopWindow)
{
    Cpu68kMapEntry *map = cpu68k_main_state.memory_map;
    backup_ram.data[0x11] = 0x3C;
    megasd_mapper_write(0xA130FF, 0x80);
    EXPECT_EQ(map[0x38].base, (uint16_t *)backup_ram.data);
    EXPECT_EQ(map[0x38].read8(0x380011), 0x3Cu);
    map[0x3F].write8(0x3F0011, 0x77);
    EXPECT_EQ(backup_ram.data[0x11], 0x3C) << "write enable clear";
    // Enhanced mode with the write enable: the RAM takes writes, and so does the ROM area.
    megasd_mapper_write(0xA130F0, 0x80 | 0x20);
    map[0x38].write8(0x380011, 0x77);
    EXPECT_EQ(backup_ram.data[0x11], 0x77);
    EXPECT_EQ(map[0x10].write8, nullptr);
    megasd_mapper_write(0xA130F0, 0);
    EXPECT_EQ(map[0x10].write8, mem68k_write8_unused);
    EXPECT_EQ(map[0x03].write16, megasd_write16) << "the port keeps bank $03";
}

TEST_F(MegaSd, StateRoundTripsAndRefusesWhatDoesNotFit)
{
    run(2);
    command(0x1580);
    command(0x1102);
    run(3);
    command(0x1304);
    const uint32_t size = megasd_state_size();
    EXPECT_EQ(size, 2080u + CDD_STATE_SIZE + PCM_STATE_SIZE + 1);
    std::vector<uint8_t> saved(size), again(size);
    ASSERT_EQ(megasd_save_state(saved.data()), size);
    command(0x1103);
    command(0x15FF);
    port_write(0x03F800, 0xABCD);
    ASSERT_EQ(megasd_load_state(saved.data(), size), size);
    ASSERT_EQ(megasd_save_state(again.data()), size);
    EXPECT_EQ(again, saved);
    EXPECT_EQ(megacd_hw.drive.index, 1);
    EXPECT_EQ(megasd_state.fade_left, 4 * 588);

    // Short, or a drive block off the disc: refused, nothing changed.
    std::vector<uint8_t> off = saved;
    off[2080 + 8] = 40;  // the drive's track
    command(0x1103);
    std::vector<uint8_t> before(size);
    megasd_save_state(before.data());
    EXPECT_EQ(megasd_load_state(saved.data(), size - 1), 0u);
    EXPECT_EQ(megasd_load_state(off.data(), size), 0u);
    megasd_save_state(again.data());
    EXPECT_EQ(again, before);

    // A fade of length 0 still running ends on load instead of dividing by zero.
    std::vector<uint8_t> zero = saved;
    zero[12] = zero[13] = zero[14] = zero[15] = 0;
    ASSERT_EQ(megasd_load_state(zero.data(), size), size);
    EXPECT_EQ(megasd_state.fade_left, 0);
    run(2);
    // The cartridge block carries it.
    EXPECT_EQ(mdcart_hw_state_size(), 68u + size);
}

}  // namespace
