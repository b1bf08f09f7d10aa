// The MegaSD through the main CPU's map: a cartridge in a Mega CD machine without a boot
// ROM, the registers before and after enabling, every command, the per-tick position,
// reset and the saved record.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "carthw.h"
#include "lumo.h"
#include "mcd.h"
#include "mcd_cd.h"
#include "megasd.h"
#include "memmap.h"
#include "platform_log_capture.h"
#include "test_cases.h"

namespace disc_megasd_test {

// Large enough to reach past the registers at 0x3F7F6 and the data area up to 0x3FFFF, so the ROM
// has words of its own beneath both.
const uint32_t ROM_BYTES = 0x40000;

// Drives the interface through 68000 bus reads and writes, and checks the globals Lumo_msd,
// Lumo_mcd and cdd.toc behind it. Those outlive a case, so SetUp puts the interface and disc into
// a known state and TearDown takes the machine apart again.
class MegaSd : public ::testing::Test {
protected:
    std::vector<uint16_t> rom;
    LogCapture log;

    void SetUp() override
    {
        rom.assign(ROM_BYTES / 2, 0);
        // Neighbouring words differ, so a read that falls through to the ROM can be told from a
        // register and from a wrong address.
        for (size_t i = 0; i < rom.size(); i++) rom[i] = (uint16_t)(i * 3 + 1);
        std::memset(&Lumo_msd, 0, sizeof Lumo_msd);
        // -1 stands for no track, since 0 is the index of the first one.
        Lumo_msd.track = -1;
        LumoIn.hardware = HW_MCD;
        Lumo.rom = rom.data();
        Lumo.rom_size = ROM_BYTES;
        LumoResetHook = nullptr;
        // Runs after the hardware flag and ROM are set; the Mega CD state must exist afterwards,
        // because the commands reset its audio phase.
        LumoMemSetupCD();
        ASSERT_NE(Lumo_mcd, nullptr);
        // A disc of three tracks: data 0-100, audio 100-400 and 400-1000.
        cdd_toc_close();
        const int32_t ends[3] = {100, 400, 1000};
        for (int i = 0; i < 3; i++) {
            cdd.toc.tracks[i].type = i ? 12 : CT_BIN;
            cdd.toc.tracks[i].start = i ? ends[i - 1] : 0;
            cdd.toc.tracks[i].end = ends[i];
        }
        cdd.toc.last = 3;
        cdd.toc.end = 1000;
        // The entry after the last track holds the lead-out's start.
        cdd.toc.tracks[3].start = 1000;
    }
    void TearDown() override
    {
        LumoExitMCD();
        cdd_toc_close();
        LumoResetHook = nullptr;
        // The global points into this fixture's vector, so it is cleared before the vector is
        // destroyed.
        Lumo.rom = nullptr;
        Lumo.rom_size = 0;
        LumoIn.hardware = 0;
    }
    static void enable(void) { m68k_write16(0x03F7FA, 0xCD54); }
    static void command(uint16_t c) { m68k_write16(0x03F7FE, c); }
    static void data_long(int word, uint32_t v)
    {
        // The high half goes to the lower address. The index counts 16-bit words: word 2 writes
        // 0x03F804 and 0x03F806.
        m68k_write16(0x03F800 + 2 * word, (uint16_t)(v >> 16));
        m68k_write16(0x03F802 + 2 * word, (uint16_t)v);
    }
};

TEST_F(MegaSd, RegistersBeforeAndAfterEnabling)
{
    m68k_write16(0x03F800, 0x1234);  // ignored until enabled
    command(0x1000);
    EXPECT_EQ(m68k_read16(0x03F7F6), rom[0x3F7F6 / 2]);
    EXPECT_EQ(Lumo_msd.data[0], 0);
    EXPECT_EQ(Lumo_msd.result[0], 0);

    enable();
    EXPECT_EQ(Lumo_msd.flags, MSD_ENABLED);
    EXPECT_EQ(Lumo_msd.track, -1);
    EXPECT_EQ(LumoResetHook, msd_reset);
    EXPECT_EQ(m68k_read16(0x03F7F6), 0x5241);
    EXPECT_EQ(m68k_read16(0x03F7F8), 0x5445);
    EXPECT_EQ(m68k_read16(0x03F7FA), 0xCD54);
    // An odd address reads the low half of the word, here 0x41 of 0x5241.
    EXPECT_EQ(m68k_read8(0x03F7F7), 0x41);
    EXPECT_EQ(m68k_read16(0x03F7F4), rom[0x3F7F4 / 2]);  // below the registers the ROM shows
    EXPECT_EQ(m68k_read16(0x030000), rom[0x30000 / 2]);

    m68k_write16(0x03F800, 0xA1B2);
    m68k_write8(0x03F803, 0xC4);
    m68k_write8(0x0BFFFE, 0x77);  // the second page writes the same area
    EXPECT_EQ(m68k_read16(0x03F800), 0xA1B2);
    EXPECT_EQ(m68k_read16(0x03F802), 0x00C4);
    // 0x0BFFFE and 0x03FFFE reach the same byte. As an even address it is the high half of the
    // area's last word, which therefore reads 0x7700 below.
    EXPECT_EQ(m68k_read8(0x03FFFE), 0x77);
    EXPECT_EQ(m68k_read16(0x03F800 + 0x800 - 2), 0x7700);

    // Another value written to the control word maps the ROM back; the flags stay.
    m68k_write16(0x03F7FA, 0);
    EXPECT_EQ(m68k_read16(0x03F7F6), rom[0x3F7F6 / 2]);
    EXPECT_EQ(Lumo_msd.flags, MSD_ENABLED);
    enable();
    EXPECT_EQ(m68k_read16(0x03F7F6), 0x5241);
    EXPECT_EQ(m68k_read16(0x03F800), 0xA1B2);  // re-enabling keeps the data area
}

// One command and the state it must leave. The low byte of the 0x11, 0x12 and 0x1A commands is a
// track number from 1, while the track field is an index from 0. For 0x1B it is the loop switch,
// and the data gives start, end and loop sector: 450 falls in 400-1000, so the index is 2. An
// accepted play command is echoed in result0 and a refused one leaves 0 there. Flags are 1 for
// enabled and 3 for enabled and playing.
struct CommandCase {
    const char *name;
    uint16_t command;
    std::vector<uint32_t> data;  // 32-bit values into data words 0-1, 2-3, 4-5
    uint16_t result0, result1;
    uint8_t flags;
    int track;
    // Absolute disc sectors. For 0x1A the data value is an offset into the track: 100 + 50 makes
    // the loop sector 150.
    int32_t start, end, loop_sector, loop;
};
VANTREL_PRINT_CASE_BY_NAME(CommandCase)

const CommandCase command_cases[] = {
    {"play track 2", 0x1102, {}, 0x1102, 0, 3, 1, 100, 400, 100, 0},
    {"play track 3 looped", 0x1203, {}, 0x1203, 0, 3, 2, 400, 1000, 400, 1},
    {"track 0", 0x1100, {}, 0, 0, 1, -1, 0, 0, 0, 0},
    {"track past the disc", 0x1204, {}, 0, 0, 1, -1, 0, 0, 0, 0},
    {"looped from an offset", 0x1A02, {50}, 0x1A02, 0, 3, 1, 100, 400, 150, 1},
    {"sectors in track 3", 0x1B01, {450, 900, 500}, 0x1B01, 0, 3, 2, 450, 900, 500, 1},
    {"sectors in track 1 unlooped", 0x1B00, {20, 90, 0}, 0x1B00, 0, 3, 0, 20, 90, 0, 0},
    {"sectors at the lead-out", 0x1B01, {1000, 1100, 0}, 0, 0, 1, -1, 0, 0, 0, 0},
    {"negative sector", 0x1B01, {0xFFFFFFFF, 10, 0}, 0, 0, 1, -1, 0, 0, 0, 0},
    {"track count", 0x2700, {}, 0, 0x300, 1, -1, 0, 0, 0, 0},
    {"status idle", 0x1600, {}, 0, 0, 1, -1, 0, 0, 0, 0},
    {"unknown command", 0x1500, {}, 0, 0, 1, -1, 0, 0, 0, 0},
    {"outside the command range", 0x2800, {}, 0, 0, 1, -1, 0, 0, 0, 0},
};

class MegaSdCommands : public MegaSd, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(MegaSdCommands, Result)
{
    const CommandCase &c = GetParam();
    enable();
    // A non-zero phase, so that the zero expected after a play command proves the command reset
    // it.
    Lumo_mcd->m.audio_sector_phase = 77;
    // The data goes in before the command, because writing the command word runs it at once.
    for (size_t i = 0; i < c.data.size(); i++) data_long(2 * (int)i, c.data[i]);
    command(c.command);
    EXPECT_EQ(m68k_read16(0x03F7FE), c.result0);
    EXPECT_EQ(m68k_read16(0x03F7FC), c.result1);
    EXPECT_EQ(Lumo_msd.flags, c.flags);
    EXPECT_EQ(Lumo_msd.track, c.track);
    // Without a playing track the positions carry no meaning for these cases and are not compared.
    if (c.track >= 0) {
        EXPECT_EQ(Lumo_msd.start, c.start);
        EXPECT_EQ(Lumo_msd.current, c.start);
        EXPECT_EQ(Lumo_msd.end, c.end);
        EXPECT_EQ(Lumo_msd.loop_sector, c.loop_sector);
        EXPECT_EQ(Lumo_msd.loop != 0, c.loop != 0);
        EXPECT_EQ(Lumo_mcd->m.audio_sector_phase, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Disc, MegaSdCommands, ::testing::ValuesIn(command_cases), case_name<CommandCase>);

TEST_F(MegaSd, IdentifyPauseStatusAndOwnLoops)
{
    enable();
    command(0x1000);
    const char id[] = "MEGASD\x01\x04\x07\x00\xFF\xFF\x12\x34\x56\x78";
    for (int i = 0; i < 16; i++) EXPECT_EQ(m68k_read8(0x03F800 + i), (uint8_t)id[i]) << i;
    EXPECT_EQ(Lumo_msd.result[0], 0);

    // The track's own loop setting wins over the command's.
    cdd.toc.tracks[1].loop = -1;
    // A track setting of -1 turns off the loop that 0x12 asks for, and 1 turns it on for 0x11. The
    // loop start counts from the track's start: 400 + 30 = 430.
    cdd.toc.tracks[2].loop = 1;
    cdd.toc.tracks[2].loop_start = 30;
    command(0x1202);
    EXPECT_EQ(Lumo_msd.loop, 0);
    command(0x1103);
    EXPECT_EQ(Lumo_msd.loop, 1);
    EXPECT_EQ(Lumo_msd.loop_sector, 430);

    command(0x1300);
    EXPECT_EQ(Lumo_msd.flags, MSD_ENABLED | MSD_PLAYING | MSD_PAUSED);
    command(0x1600);
    EXPECT_EQ(Lumo_msd.result[1], 0x100);  // paused still counts as playing
    // Pausing freezes the position while the playing flag stays set, so resuming goes on from the
    // same sector.
    int32_t at = Lumo_msd.current;
    msd_update();
    EXPECT_EQ(Lumo_msd.current, at);
    command(0x1400);
    EXPECT_EQ(Lumo_msd.flags, MSD_ENABLED | MSD_PLAYING);
    msd_update();
    EXPECT_EQ(Lumo_msd.current, at + 1);
}

TEST_F(MegaSd, TrackEndLoopsOrStops)
{
    enable();
    command(0x1202);  // looped, loop sector = start
    Lumo_msd.current = 397;
    msd_update();
    EXPECT_EQ(Lumo_msd.current, 398);
    // Set to a non-zero value to show that the jump back also restarts the sector's phase.
    Lumo_mcd->m.audio_sector_phase = 5;
    msd_update();  // 399 = end - 1: back to the loop sector
    EXPECT_EQ(Lumo_msd.current, 100);
    EXPECT_EQ(Lumo_mcd->m.audio_sector_phase, 0u);
    EXPECT_EQ(Lumo_msd.flags, MSD_ENABLED | MSD_PLAYING);
    EXPECT_EQ(Lumo_msd.result[0], 0);

    // The same track unlooped: the step from 398 reaches 399, which is end - 1, so playback stops
    // and the track becomes -1 while the position stays where it ended.
    command(0x1102);
    Lumo_msd.current = 398;
    msd_update();
    EXPECT_EQ(Lumo_msd.flags, MSD_ENABLED);
    EXPECT_EQ(Lumo_msd.track, -1);
    msd_update();  // nothing plays
    EXPECT_EQ(Lumo_msd.current, 399);
}

TEST_F(MegaSd, ResetAndNewCartridgeClearTheInterface)
{
    enable();
    command(0x1102);
    msd_reset();
    EXPECT_EQ(Lumo_msd.flags, 0);
    EXPECT_EQ(Lumo_msd.track, -1);
    // Enabling installed the hook, and the reset takes it out again.
    EXPECT_EQ(LumoResetHook, nullptr);
    enable();
    command(0x1203);
    // Building the memory map for a cartridge must clear the interface by itself; the test does
    // not call the reset here.
    LumoMemSetupCD();
    EXPECT_EQ(Lumo_msd.flags, 0);
    EXPECT_EQ(Lumo_msd.result[0], 0);
    EXPECT_EQ(m68k_read16(0x03F7F6), rom[0x3F7F6 / 2]);  // the maps rebuilt: the ROM again
}

TEST_F(MegaSd, SavedRecordHeldToTheDisc)
{
    enable();
    data_long(0, 0x01020304);
    command(0x1203);
    Lumo_msd.current = 500;
    uint8_t saved[sizeof(MsdState)];
    msd_state_save(saved);
    // The record has fixed offsets: flags at 2052, the track at 2054 and 2055 with the low byte
    // first, and the low byte of the position at 2072. Moving a field would break saved states.
    EXPECT_EQ(saved[2052], MSD_ENABLED | MSD_PLAYING);
    EXPECT_EQ(saved[2054], 2);
    EXPECT_EQ(saved[2072], 500 & 0xFF);

    // Wiped first, so the values checked next can only come from the record.
    std::memset(&Lumo_msd, 0, sizeof Lumo_msd);
    msd_state_load(saved, sizeof saved);
    EXPECT_EQ(Lumo_msd.track, 2);
    EXPECT_EQ(Lumo_msd.current, 500);
    EXPECT_EQ(Lumo_msd.data[0], 0x0102);
    uint8_t again[sizeof(MsdState)];
    msd_state_save(again);
    EXPECT_EQ(std::memcmp(saved, again, sizeof saved), 0);

    // A track the disc does not have: not playing.
    for (int track : {3, 200, -5}) {
        // Index 3 is the first past a three-track disc, and -5 is stored as 0xFB 0xFF to cover the
        // sign. The load drops the playing flag, so the update leaves the position at 500.
        saved[2054] = (uint8_t)track;
        saved[2055] = (uint8_t)(track >> 8);
        msd_state_load(saved, sizeof saved);
        EXPECT_EQ(Lumo_msd.flags, MSD_ENABLED) << track;
        msd_update();
        EXPECT_EQ(Lumo_msd.current, 500) << track;
    }
    saved[2052] = 0xFF;  // bits above the three flags are dropped
    saved[2054] = 1;
    saved[2055] = 0;
    msd_state_load(saved, 100);  // a short chunk: the rest reads as zeros
    EXPECT_EQ(Lumo_msd.flags, 0);
}

}  // namespace disc_megasd_test
