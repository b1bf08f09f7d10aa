// The stand-in Mega CD BIOS on discs the tests make: sectors reach the sub CPU through the
// host-data port and by DMA into PRG-RAM and word RAM, the main CPU copies them into work
// RAM, the second track's tone sounds at its pitch, and a communication handshake gives
// the same results with the polling detection on and off.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cartridge/md_cart.h"
#include "cd_hw/megacd_hw.h"
#include "cd_hw/megacd_regs.h"
#include "headless_machine.h"
#include "host_min.h"
#include "machine.h"
#include "mcd_test_disc.h"
#include "programs_fixture.h"

#ifndef VANTREL_MCD_BIOS
#error VANTREL_MCD_BIOS must name the folder of the stand-in BIOS
#endif

namespace {

constexpr int SECTOR_HOST = 16;  // the sectors the sub program fetches: 16, 17, 18
constexpr int HANDSHAKES = 64;
constexpr int AUDIO_FRAMES = 600;  // 8 s of the tone


std::string temp_folder(void)
{
    const ::testing::TestInfo *t = ::testing::UnitTest::GetInstance()->current_test_info();
    return ::testing::TempDir() + "mcd_" + t->name() + "_";
}

// The BIN and its sheet; the sheet's path.
std::string make_bin_cue(void)
{
    const std::string base = temp_folder();
    const std::vector<uint8_t> bin = mcd_disc_bin(AUDIO_FRAMES);
    if (!mcd_disc_write_file(base + "game.bin", bin.data(), bin.size())) return "";
    const std::string cue = mcd_disc_cue(base.substr(base.find_last_of("/\\") + 1) + "game.bin");
    if (!mcd_disc_write_file(base + "game.cue", cue.data(), cue.size())) return "";
    return base + "game.cue";
}

bool start_disc(const std::string &path)
{
    host_min_bios_folder = VANTREL_MCD_BIOS;
    const bool ok = start_path(path);
    host_min_bios_folder = nullptr;
    return ok && console_model == MODEL_MEGA_CD;
}

uint32_t prg_long(uint32_t address)
{
    const uint8_t *p = megacd_hw.prg_ram;
    return (uint32_t)p[address ^ 1] << 24 | (uint32_t)p[(address + 1) ^ 1] << 16 | (uint32_t)p[(address + 2) ^ 1] << 8 |
           p[(address + 3) ^ 1];
}

// Runs until the BIOS says it is done (at most the given frames); false on an exception.
bool run_until_done(int frames)
{
    for (int i = 0; i < frames && headless_md_ram_word(0xFFFE00) != 0x600D; i++) run(1);
    EXPECT_EQ(headless_md_ram_word(0xFFFE02), 0) << "exception on the main CPU";
    EXPECT_EQ(megacd_hw.regs[0x17], 0) << "exception on the sub CPU";
    return headless_md_ram_word(0xFFFE00) == 0x600D;
}

// The three sectors in the work RAM dump (what --ram writes), in the order the BIOS
// fetched them, and the handshake's answers.
void expect_sectors_in_work_ram(void)
{
    std::vector<uint8_t> dump(0x10000);
    ASSERT_EQ(headless_work_ram(dump.data()), dump.size());
    const uint32_t where[3] = {0x0000, 0x0800, 0x1000};
    for (int k = 0; k < 3; k++) {
        uint8_t want[2048];
        mcd_disc_user_data(want, SECTOR_HOST + k);
        EXPECT_EQ(std::vector<uint8_t>(dump.begin() + where[k], dump.begin() + where[k] + 2048),
                  std::vector<uint8_t>(want, want + 2048))
            << "sector " << SECTOR_HOST + k << " at $FF" << std::hex << where[k];
    }
    for (int n = 1; n <= HANDSHAKES; n++)
        ASSERT_EQ(dump[0x2000 + 2 * (n - 1)] << 8 | dump[0x2001 + 2 * (n - 1)], 3 * n + 1) << "handshake " << n;
}

// Frequency of one channel (0 left, 1 right) over the frames' sound, by its rising zero
// crossings.
double tone_pitch(int frames, int channel = 0)
{
    std::vector<int16_t> left;
    for (int i = 0; i < frames; i++) {
        run(1);
        int32_t n = 0;
        const int16_t *s = headless_frame_sound(&n);
        for (int32_t k = 0; k < n; k++) left.push_back(s[2 * k + channel]);
    }
    int first = -1, last = -1, crossings = 0;
    for (size_t k = 1; k < left.size(); k++) {
        if (left[k - 1] < 0 && left[k] >= 0) {
            if (first < 0) first = (int)k;
            last = (int)k;
            crossings++;
        }
    }
    if (crossings < 2) return 0;
    return (crossings - 1) * (double)HEADLESS_SAMPLE_RATE / (last - first);
}

// Removes what the test wrote.
struct DiscFiles {
    ~DiscFiles()
    {
        for (const char *name : {"game.iso", "game.bin", "game.cue", "game.chd"})
            std::remove((temp_folder() + name).c_str());
    }
};

// The BIOS's steps on the disc, then (with an audio track) the tone of track 2.
void check_disc(const std::string &path, bool has_audio)
{
    if (!start_disc(path)) return;
    ASSERT_TRUE(run_until_done(300));
    expect_sectors_in_work_ram();
    if (has_audio) {
        run(30);  // the seek to track 2 and the drive's latency
        EXPECT_NEAR(tone_pitch(90), MCD_DISC_TONE_HZ, MCD_DISC_TONE_HZ * 0.005);
    } else {
        // The PCM chip's 256-sample wave alone on the right channel, and the graphics
        // ASIC's operations one after the other.
        const uint32_t operations = prg_long(0x7FF04);
        const double want = 50000000.0 / 1536 / 256;
        EXPECT_NEAR(tone_pitch(90, 1), want, want * 0.005);
        EXPECT_GT(prg_long(0x7FF04), operations + 90 * 3) << "about 3.7 operations a frame";
        EXPECT_EQ(megacd_hw.word_ram_2m[(0x20000 + 1) ^ 1], 0x34) << "stamp 1's colour in the image buffer";
    }
}

TEST(MegaCdStandInBios, IsoSectorsReachWorkRam)
{
    DiscFiles files;
    const std::vector<uint8_t> iso = mcd_disc_iso(3000);
    const std::string path = temp_folder() + "game.iso";
    ASSERT_TRUE(mcd_disc_write_file(path, iso.data(), iso.size()));
    check_disc(path, false);
}

TEST(MegaCdStandInBios, BinCueSectorsReachWorkRamAndTrackTwoSounds)
{
    DiscFiles files;
    const std::string path = make_bin_cue();
    ASSERT_FALSE(path.empty());
    check_disc(path, true);
}

TEST(MegaCdStandInBios, ChdOfTheBinCueGivesTheSame)
{
    DiscFiles files;
    const std::string cue = make_bin_cue();
    ASSERT_FALSE(cue.empty());
    const std::string chd = temp_folder() + "game.chd";
    std::remove(chd.c_str());
    if (std::system(("chdman createcd -i '" + cue + "' -o '" + chd + "' >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "chdman (mame-tools) is not installed";
    check_disc(chd, true);
}

// Both CPUs spin on the communication registers; with the polling detection the sub CPU
// sleeps through most of its waiting reads.
TEST(MegaCdStandInBios, HandshakeGivesTheSameResultsWithPollingDetectionOnAndOff)
{
    DiscFiles files;
    const std::vector<uint8_t> iso = mcd_disc_iso(200);
    const std::string path = temp_folder() + "game.iso";
    ASSERT_TRUE(mcd_disc_write_file(path, iso.data(), iso.size()));
    uint32_t waits[2] = {0, 0};
    std::vector<uint8_t> ram[2];
    for (int on = 0; on < 2; on++) {
        SCOPED_TRACE(on ? "detection on" : "detection off");
        megacd_poll_detection = on;
        const bool started = start_disc(path);
        const bool done = started && run_until_done(300);
        megacd_poll_detection = 1;
        ASSERT_TRUE(done);
        expect_sectors_in_work_ram();
        waits[on] = prg_long(0x7FF00);
        for (uint32_t a = 0xFF0000; a < 0xFF2000 + 2 * HANDSHAKES; a++) ram[on].push_back(headless_md_ram_byte(a));
    }
    EXPECT_EQ(ram[0], ram[1]);
    EXPECT_GT(waits[0], 0u);
    RecordProperty("waits_on", (int)waits[1]);
    RecordProperty("waits_off", (int)waits[0]);
    EXPECT_LT(waits[1] * 10, waits[0]) << "waiting reads: " << waits[1] << " with, " << waits[0] << " without";
}

// A boot ROM with the cartridge slot empty writes the cartridge's registers at $A130xx from
// the 68000 and the Z80: the writes are ignored, also after a game whose cartridge decoded
// them (an SSF mapper would page its ROM over the boot ROM; the MegaSD's flag would take
// the CD audio) ran in the same process.
TEST(MegaCdNoCartridge, TheTimeRegistersOfAnEmptySlotIgnoreBothCpus)
{
    std::vector<uint8_t> ssf = read_program("md_vint.bin");
    ASSERT_GE(ssf.size(), 0x200u);
    std::memcpy(&ssf[0x100], "SEGA SSF        ", 16);
    std::string ssf_path;
    ASSERT_TRUE(write_temp("ssf_cartridge.bin", ssf, &ssf_path));
    const std::string before[] = {"", ssf_path, std::string(VANTREL_PROGRAMS) + "/md_megasd.bin"};
    for (const std::string &game : before) {
        SCOPED_TRACE(game.empty() ? "first" : game);
        if (!game.empty()) {
            ASSERT_TRUE(start_path(game));
            run(2);
            EXPECT_NE(md_cart.hw.time_write, cart_time_write_default) << "a cartridge of its own";
        }
        ASSERT_TRUE(start("mcd_no_cart.bin"));
        ASSERT_EQ(console_model, MODEL_MEGA_CD);
        EXPECT_EQ(md_cart.special, 0);
        run(120);
        EXPECT_EQ(headless_md_ram_word(0xFFFE00), 0x600D) << "both CPUs wrote and the program went on";
        EXPECT_EQ(headless_md_ram_word(0xFFFE02), 0) << "exception on the main CPU";
    }
}

}  // namespace
