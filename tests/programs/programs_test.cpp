// Assembled test programs run through the whole core; each leaves its results in RAM.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "headless_files.h"
#include "headless_machine.h"
#include "machine.h"
#include "rom_loader.h"

namespace {


// Loads the program with the given core settings; false (with a test failure) when the
// program cannot be started.
bool start(const char* file, const std::vector<std::string>& settings = {})
{
    char error[600];
    headless_settings_clear();
    for (const std::string& s : settings) {
        if (!headless_settings_add(s.c_str(), error, sizeof error)) {
            ADD_FAILURE() << error;
            return false;
        }
    }
    if (!headless_settings_apply(error, sizeof error)) {
        ADD_FAILURE() << error;
        return false;
    }
    std::string path = std::string(VANTREL_PROGRAMS) + "/" + file;
    if (!headless_load(path.c_str(), error, sizeof error)) {
        ADD_FAILURE() << error;
        return false;
    }
    return true;
}

void run(int frames, uint16_t pad = 0)
{
    for (int i = 0; i < frames; i++)
        headless_run_frame(pad);
}

// Z80 work RAM of the 8-bit consoles at Z80 address address ($C000-$DFFF).
uint8_t ram8(uint32_t address) { return work_ram[address & 0x1FFF]; }
uint16_t ram8_word(uint32_t address) { return (uint16_t)(ram8(address) | ram8(address + 1) << 8); }

uint16_t z80_ram_word(uint32_t address) { return (uint16_t)(z80_ram[address] | z80_ram[address + 1] << 8); }

// Mean loop passes per frame of the words table[first..last].
double mean_passes(uint16_t (*word)(uint32_t), uint32_t table, int first, int last)
{
    double sum = 0;
    for (int i = first; i <= last; i++)
        sum += word(table + 2 * (uint32_t)i);
    return sum / (last - first + 1);
}

const uint32_t FRAME_NTSC = 262 * 3420;  // master clocks
const uint32_t FRAME_PAL = 313 * 3420;
const uint16_t PAD_UP = 1 << 0;
const uint16_t PAD_B = 1 << 4;
const uint16_t PAD_START = 1 << 7;

// Mega Drive ----------------------------------------------------------------------------

struct VintCase {
    const char* name;
    std::vector<std::string> settings;
    int pal;
    uint8_t version;
};

TEST(MegaDriveInterrupts, FrameAndLineInterruptsOverTenFrames)
{
    const VintCase cases[] = {
        {"NTSC", {}, 0, 0xA0},             // export, no Mega CD
        {"PAL", {"region=2"}, 1, 0xE0},
    };
    for (const VintCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (!start("md_vint.bin", c.settings))
            continue;
        run(10);
        EXPECT_EQ(pal_mode, c.pal);
        // The 68000 starts 229 (NTSC) or 253 (PAL) lines into the first frame, after its
        // frame interrupt: every later frame brings one.
        EXPECT_EQ(headless_md_ram_word(0xFF0000), 9);
        // Every active line of the 224-line picture, plus the first blanking line (the
        // counter is still 0 there), before the next frame interrupt.
        EXPECT_EQ(headless_md_ram_word(0xFF0004), 225);
        EXPECT_EQ(headless_md_ram_word(0xFF0006) & 1, c.pal);
        EXPECT_EQ(headless_md_ram_byte(0xFF0008), c.version);
        EXPECT_EQ(headless_md_ram_word(0xFF000A) >> 8, 0xE0) << "V counter in the frame interrupt";
        EXPECT_EQ(headless_md_ram_word(0xFFFFFC), 0) << "no exception";
    }
}

// Game file forms ----------------------------------------------------------------------

std::vector<uint8_t> read_program(const char* file)
{
    std::vector<uint8_t> d;
    std::string path = std::string(VANTREL_PROGRAMS) + "/" + file;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return d;
    int c;
    while ((c = std::fgetc(f)) != EOF)
        d.push_back((uint8_t)c);
    std::fclose(f);
    return d;
}

bool write_temp(const std::string& name, const std::vector<uint8_t>& d, std::string* path)
{
    *path = testing::TempDir() + name;
    FILE* f = std::fopen(path->c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(d.data(), 1, d.size(), f) == d.size();
    return std::fclose(f) == 0 && ok;
}

std::vector<uint8_t> padded(std::vector<uint8_t> d, size_t size)
{
    d.resize(size, 0xFF);
    return d;
}

std::vector<uint8_t> with_copier_header(const std::vector<uint8_t>& d)
{
    std::vector<uint8_t> out(512 + d.size(), 0);
    for (size_t i = 0; i < d.size(); i++)
        out[512 + i] = d[i];
    return out;
}

// Copier layout of 16 KB blocks: the odd bytes in the first 8 KB, the even in the second.
std::vector<uint8_t> interleaved(const std::vector<uint8_t>& d)
{
    std::vector<uint8_t> out(d);
    for (size_t b = 0; b + 0x4000 <= d.size(); b += 0x4000)
        for (size_t i = 0; i < 0x2000; i++) {
            out[b + 0x2000 + i] = d[b + 2 * i];
            out[b + i] = d[b + 2 * i + 1];
        }
    return out;
}

std::vector<uint8_t> byte_swapped(std::vector<uint8_t> d)
{
    for (size_t i = 0; i + 1 < d.size(); i += 2)
        std::swap(d[i], d[i + 1]);
    return d;
}

// A 4-byte head, every byte XOR $40, one byte more at the end.
std::vector<uint8_t> mdx_wrapped(const std::vector<uint8_t>& d)
{
    std::vector<uint8_t> out = {'M', 'D', 'X', 0};
    for (uint8_t b : d)
        out.push_back(b ^ 0x40);
    out.push_back(0);
    return out;
}

TEST(GameFiles, MegaDriveFormsLoadAndRun)
{
    std::vector<uint8_t> program = read_program("md_vint.bin");
    ASSERT_GT(program.size(), 0x200u);
    std::vector<uint8_t> rom8 = padded(program, 0x2000), rom16 = padded(program, 0x4000);
    struct Case {
        const char* name;
        const char* file;
        std::vector<uint8_t> image;
    } cases[] = {
        {"plain", "form_plain.bin", rom16},
        {"copier header", "form_header.bin", with_copier_header(rom8)},
        {"copier header, interleaved", "form_interleaved.smd", with_copier_header(interleaved(rom16))},
        {"byte-swapped", "form_swapped.bin", byte_swapped(rom16)},
        {"mdx", "form_wrapped.mdx", mdx_wrapped(rom16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path;
        ASSERT_TRUE(write_temp(c.file, c.image, &path));
        char error[600];
        headless_settings_clear();
        ASSERT_EQ(headless_settings_apply(error, sizeof error), 1);
        bool loaded = headless_load(path.c_str(), error, sizeof error);
        std::remove(path.c_str());
        ASSERT_TRUE(loaded) << error;
        EXPECT_EQ(console_model, MODEL_MEGA_DRIVE);
        EXPECT_STREQ(rom_header_info.console, "SEGA MEGA DRIVE ");
        run(10);
        EXPECT_EQ(headless_md_ram_word(0xFF0000), 9) << "frame interrupts";
    }
}

TEST(GameFiles, HeaderRegionDecidesTheConsole)
{
    std::vector<uint8_t> program = padded(read_program("md_vint.bin"), 0x2000);
    ASSERT_EQ(program.size(), 0x2000u);
    struct Case {
        const char* region;  // header $1F0
        uint8_t version;     // $A10001: export, PAL, no Mega CD
        int pal;
    } cases[] = {
        {"JUE", 0xA0, 0}, {"E", 0xE0, 1}, {"J", 0x20, 0}, {"EUR", 0xE0, 1}, {"jap", 0x20, 0},
        {"4", 0xA0, 0},   {"8", 0xE0, 1}, {"1", 0x20, 0}, {"2", 0x60, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.region);
        std::vector<uint8_t> image = program;
        for (size_t i = 0; i < 16; i++)
            image[0x1F0 + i] = i < std::strlen(c.region) ? (uint8_t)c.region[i] : ' ';
        std::string path;
        ASSERT_TRUE(write_temp("form_region.bin", image, &path));
        char error[600];
        headless_settings_clear();
        ASSERT_EQ(headless_settings_apply(error, sizeof error), 1);
        bool loaded = headless_load(path.c_str(), error, sizeof error);
        std::remove(path.c_str());
        ASSERT_TRUE(loaded) << error;
        run(10);
        EXPECT_EQ(headless_md_ram_byte(0xFF0008), c.version);
        EXPECT_EQ(headless_md_ram_word(0xFF0006) & 1, c.pal) << "video status PAL bit";
        EXPECT_EQ(headless_md_ram_word(0xFF0000), 9) << "frame interrupts";
    }
}

TEST(GameFiles, MasterSystemImageWithCopierHeaderBanksAsWithout)
{
    std::vector<uint8_t> program = read_program("sms_mapper.sms");
    ASSERT_EQ(program.size(), 0x20000u);
    std::string path;
    ASSERT_TRUE(write_temp("form_header.sms", with_copier_header(program), &path));
    char error[600];
    headless_settings_clear();
    ASSERT_EQ(headless_settings_apply(error, sizeof error), 1);
    bool loaded = headless_load(path.c_str(), error, sizeof error);
    std::remove(path.c_str());
    ASSERT_TRUE(loaded) << error;
    run(3);
    ASSERT_EQ(ram8(0xC1FF), 1);
    for (int n = 0; n < 8; n++)
        EXPECT_EQ(ram8(0xC100 + (uint32_t)n), 0xB0 + n) << "bank " << n;
}

TEST(MegaDriveZ80, BusHandOverAndWindowOntoWorkRam)
{
    if (!start("md_z80.bin"))
        return;
    run(3);
    EXPECT_EQ(headless_md_ram_byte(0xFF0010) & 1, 1) << "held in reset, bus not requested";
    EXPECT_EQ(headless_md_ram_byte(0xFF0011) & 1, 1) << "requested while in reset: not granted";
    EXPECT_EQ(headless_md_ram_byte(0xFF0012) & 1, 0) << "reset released: granted";
    EXPECT_EQ(headless_md_ram_byte(0xFF0013), 0x00) << "the write before the grant reached Z80 RAM";
    EXPECT_EQ(headless_md_ram_word(0xFF0014), 1);
    EXPECT_EQ(z80_ram[0x1F01], 1) << "the Z80 program did not run";
    EXPECT_EQ(z80_ram[0x1F00], 0xFF) << "the window reads no work RAM";
    EXPECT_EQ(headless_md_ram_byte(0xFF8000), 0xA5) << "the window write lands in work RAM";
    EXPECT_EQ(z80_bank, 0xFF8000u);
}

TEST(MegaDriveZ80, BankWindowAccessCostsThreeStates)
{
    struct Case {
        const char* name;
        std::vector<std::string> settings;
        uint32_t frame;
    } cases[] = {
        {"NTSC", {}, FRAME_NTSC},
        {"PAL", {"region=2"}, FRAME_PAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!start("md_z80.bin", c.settings))
            continue;
        run(20);
        // Intervals 1-7 loop over a window read, 8 on over a Z80 RAM read; the first of
        // each phase may be cut short.
        double window = mean_passes(z80_ram_word, 0x1E00, 2, 6);
        double plain = mean_passes(z80_ram_word, 0x1E00, 10, 14);
        ASSERT_GT(window, 0);
        ASSERT_GT(plain, 0);
        double plain_cost = c.frame / plain;   // 25 T-states a pass, plus the handler's share
        double window_cost = c.frame / window;
        EXPECT_GT(plain_cost, 375.0);
        EXPECT_LT(plain_cost, 380.0);
        EXPECT_NEAR(window_cost - plain_cost, 45.0, 2.0);
    }
}

TEST(MegaDriveZ80, BankWindowWaitsForA68000BusDma)
{
    if (!start("md_z80_dma.bin"))
        return;
    run(14);
    ASSERT_GE(headless_md_ram_word(0xFF0000), 12);
    // Intervals 1-5 run without a DMA, 6 on with one DMA each.
    double plain = mean_passes(z80_ram_word, 0x1E00, 2, 4);
    double with_dma = mean_passes(z80_ram_word, 0x1E00, 7, 10);
    const double pass_clocks = 28 * 15;  // LD A,(HL) with the window's 3 states, INC DE, JR
    // The Z80 waits from its window read to the DMA's end: the 68,400 clocks of the DMA
    // (2,040 words at 102 a line) plus the part of the line it ran ahead of the 68000.
    double lost = (plain - with_dma) * pass_clocks;
    EXPECT_GE(lost, 68400.0 - pass_clocks);
    EXPECT_LE(lost, 68400.0 + 3420.0 + 2 * pass_clocks);
}

TEST(MegaDriveZ80, Z80AreaAccessCostsTheMainCpuOneClock)
{
    if (!start("md_z80_cost.bin"))
        return;
    run(14);
    ASSERT_EQ(z80_bus_state, 3);
    // Intervals 0-5 read Z80 RAM, 6 on work RAM. Refresh stalls and the interrupt scale
    // both loops alike, so the ratio of their passes is the ratio of their costs.
    double z80_area = mean_passes(headless_md_ram_word, 0xFF0100, 2, 4);
    double work = mean_passes(headless_md_ram_word, 0xFF0100, 8, 11);
    ASSERT_GT(z80_area, 0);
    const double loop_clocks = 22 * 7;  // MOVE.B (A0),D0 + ADDQ.W + BRA.S, in master clocks
    EXPECT_NEAR(loop_clocks * (work / z80_area - 1), 7.0, 0.5);
    EXPECT_GT(work, FRAME_NTSC / loop_clocks * 0.95);
}

TEST(MegaDrivePad, ThPulsesThroughTheIoChip)
{
    // Up, B and Start held. TH high: C B R L D U in bits 5-0; TH low: Start A 0 0 D U.
    // Bit 6 reads TH as the console drives it, bit 7 the data register's 0.
    struct Case {
        const char* name;
        std::vector<std::string> settings;
        int expect[8];  // -1: not checked
    } cases[] = {
        {"3-button pad", {"pad_type=0"}, {0x6E, 0x12, 0x6E, 0x12, 0x6E, 0x12, 0x6E, 0x12}},
        // Each rising TH moves the sequence two steps: at step 4 TH low reads bits 0-3
        // low, at step 6 TH high reads Z Y X Mode (none held) and TH low bits 0-3 high.
        {"6-button pad", {"pad_type=1"}, {0x6E, 0x12, 0x6E, 0x10, 0x6F, 0x1F, 0x6E, 0x12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!start("md_pad.bin", c.settings))
            continue;
        run(3, PAD_UP | PAD_B | PAD_START);
        ASSERT_EQ(headless_md_ram_byte(0xFF0028), 1);
        for (int i = 0; i < 8; i++) {
            if (c.expect[i] >= 0) {
                EXPECT_EQ(headless_md_ram_byte(0xFF0020 + (uint32_t)i), c.expect[i]) << "read " << i;
            }
        }
    }
}

struct LockupCase {
    int number;
    const char* what;
    int locks;  // 1: the access locks the machine up while lock-ups are on
};

TEST(MegaDriveLockUps, AccessesThatHaltAndTheirLockUpFreeResults)
{
    const LockupCase cases[] = {
        {1, "byte read of $A07F00 while holding the Z80 bus", 1},
        {2, "byte write to $C00020", 1},
        {3, "byte read of the PSG port $C00011", 1},
        {4, "read of the unused control page $A1C0", 1},
        {5, "read of the unused bank $90", 1},
        {7, "byte read of $A0FF00 while holding the Z80 bus", 0},
        {8, "byte write to $A0FF00 while holding the Z80 bus", 1},
    };
    for (const LockupCase& c : cases) {
        for (int no_lock_ups = 0; no_lock_ups <= 1; no_lock_ups++) {
            SCOPED_TRACE(testing::Message() << c.what << (no_lock_ups ? ", lock-ups off" : ", lock-ups on"));
            std::string file = "md_lockup_" + std::to_string(c.number) + ".bin";
            if (!start(file.c_str(), {no_lock_ups ? "lock_ups=0" : "lock_ups=1"}))
                continue;
            run(4);
            bool halted = c.locks && !no_lock_ups;
            EXPECT_EQ(headless_md_ram_word(0xFF0000), halted ? 1 : 2);
            if (c.number == 7) {
                EXPECT_EQ(headless_md_ram_byte(0xFF0002), 0xFF);
            }
            EXPECT_EQ(headless_md_ram_word(0xFFFFFC), 0) << "no exception";
        }
    }
}

TEST(MegaDriveLockUps, Z80WindowPastTheVideoPortsStopsTheZ80)
{
    for (int no_lock_ups = 0; no_lock_ups <= 1; no_lock_ups++) {
        SCOPED_TRACE(no_lock_ups ? "lock-ups off" : "lock-ups on");
        if (!start("md_lockup_6.bin", {no_lock_ups ? "lock_ups=0" : "lock_ups=1"}))
            continue;
        run(4);
        EXPECT_EQ(headless_md_ram_word(0xFF0000), 2) << "the 68000 goes on";
        if (no_lock_ups) {
            EXPECT_EQ(z80_ram[0x100], 2);
            EXPECT_EQ(z80_ram[0x101], 0xFF);
            EXPECT_EQ(z80_bus_state, 1);
        } else {
            EXPECT_EQ(z80_ram[0x100], 1) << "the Z80 ran past the lock-up";
            EXPECT_EQ(z80_bus_state, 0) << "the Z80 waits for its reset";
        }
    }
}

// Master System, Game Gear, SG-1000 ---------------------------------------------------------

TEST(MasterSystemInterrupts, LineInterruptsBetweenFrameInterrupts)
{
    struct Case {
        const char* file;
        int reload;
        int per_frame;
    } cases[] = {
        // Lines N, 2N+1, ... of the 192; with N = 0 also the first blanking line, where the
        // counter still stands at 0.
        {"sms_irq_15.sms", 15, 12},
        {"sms_irq_0.sms", 0, 193},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        if (!start(c.file))
            continue;
        run(10);
        // The Z80 starts 229 lines into the first frame: nine frame interrupts follow.
        EXPECT_EQ(ram8_word(0xC012), 9);
        for (int i = 1; i <= 7; i++)
            EXPECT_EQ(ram8_word(0xC100 + 2 * i), c.per_frame) << "interval " << i;
    }
}

TEST(MasterSystemPause, OneNmiPerPressOfStart)
{
    struct Case {
        const char* name;
        const char* file;
        std::vector<std::string> settings;
        int nmis;
    } cases[] = {
        {"Master System", "sms_pause.sms", {}, 2},
        {"SG-1000", "sms_pause.sms", {"console=1"}, 2},
        {"Game Gear in Master System mode", "sms_pause.sms", {"console=64"}, 2},
        {"Game Gear", "gg_pause.gg", {}, 0},  // its Start is a button on port $00, not pause
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!start(c.file, c.settings))
            continue;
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
        const char* name;
        std::vector<std::string> settings;
        uint8_t expect[4];
    } cases[] = {
        // Export: the levels written show; $3D is a mirror of $3F.
        {"export", {}, {0xC0, 0x00, 0xC0, 0xC0}},
        // Japan: output levels read back low, and $3D is not decoded.
        {"Japan", {"region=3"}, {0x00, 0x00, 0x00, 0xC0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!start("sms_region.sms", c.settings))
            continue;
        run(3);
        ASSERT_EQ(ram8(0xC1FF), 1);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(ram8(0xC100 + (uint32_t)i), c.expect[i]) << "step " << i;
    }
}

TEST(MasterSystemRegion, JapaneseConsoleStartsWithRamFilled)
{
    struct Case {
        const char* name;
        std::vector<std::string> settings;
        uint8_t fill;
    } cases[] = {
        {"export", {}, 0x00},
        {"Japan", {"region=3"}, 0xF0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!start("sms_pause.sms", c.settings))
            continue;
        run(2);
        // The program touches only $C010-$C011 and its stack below $DFF0.
        EXPECT_EQ(ram8(0xD000), c.fill);
        EXPECT_EQ(ram8(0xC800), c.fill);
    }
}

TEST(GameGearStart, Port00ShowsStartAndRegion)
{
    struct Case {
        const char* name;
        std::vector<std::string> settings;
        uint8_t idle;
    } cases[] = {
        {"export", {}, 0xC0},
        {"Europe", {"region=2"}, 0xE0},
        {"Japan", {"region=3"}, 0x80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!start("gg_start.gg", c.settings))
            continue;
        for (int f = 0; f < 12; f++)
            headless_run_frame(f >= 5 && f <= 7 ? PAD_START : (uint16_t)0);
        int frames = ram8_word(0xC012);
        ASSERT_GE(frames, 10);
        int held = 0, first_held = -1;
        for (int i = 0; i < frames; i++) {
            uint8_t v = ram8(0xC100 + (uint32_t)i);
            if (v == (c.idle & 0x7F)) {
                if (first_held < 0)
                    first_held = i;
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
        const char* name;
        const char* file;
        std::vector<std::string> settings;
        uint8_t model;
        int expect[13];
    } cases[] = {
        {"SG-1000", "unused_ports.sms", {"console=1"}, 0x01,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFE, 0xFF, 0xFE, 0xFE}},
        {"Mark III", "unused_ports.sms", {"console=16"}, 0x10,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, -1, 0xFE, 0xFE, 0xFF, 0xFE, 0xFE}},
        // The first Master System's open bus is the IN instruction's last byte: the port.
        {"Master System", "unused_ports.sms", {"console=32"}, 0x20,
         {0x00, 0x01, 0x02, 0x05, 0x06, 0x20, 0x3F, -1, 0xFE, 0xFE, 0xFF, 0xFE, 0xFE}},
        {"Master System II", "unused_ports.sms", {}, 0x21,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, -1, 0xFE, 0xFE, 0xFF, 0xFE, 0xFE}},
        {"Game Gear", "unused_ports.gg", {}, 0x40,
         {0xC0, 0x7F, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, -1, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF}},
        {"Game Gear in Master System mode", "unused_ports.sms", {"console=64"}, 0x41,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, -1, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF}},
        // The Power Base Converter's $DD has the reset button line (bit 5) low.
        {"Power Base Converter", "unused_ports.sms", {"console=128"}, 0x81,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, -1, 0xFF, 0xFE, 0xDF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!start(c.file, c.settings))
            continue;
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

TEST(PictureSize, ActiveLinesAndBordersPerConsole)
{
    struct Case {
        const char* name;
        const char* file;
        std::vector<std::string> settings;
        int32_t width, height;
    } cases[] = {
        {"Mega Drive, 224 lines", "md_vint.bin", {}, 320, 224},
        {"Mega Drive, borders", "md_vint.bin", {"overscan=1"}, 320, 240},
        {"Mega Drive PAL, borders", "md_vint.bin", {"overscan=1", "region=2"}, 320, 288},
        {"Master System", "sms_irq_15.sms", {}, 256, 192},
        {"Master System, borders", "sms_irq_15.sms", {"overscan=1"}, 256, 240},
        {"Master System, all borders", "sms_irq_15.sms", {"overscan=3"}, 284, 240},
        {"Master System PAL, borders", "sms_irq_15.sms", {"overscan=1", "region=2"}, 256, 288},
        {"SG-1000", "sg_psg.sg", {}, 256, 192},
        {"Game Gear window", "gg_start.gg", {}, 160, 144},
        {"Game Gear, borders", "gg_start.gg", {"overscan=1"}, 160, 240},
        {"Game Gear PAL, borders", "gg_start.gg", {"overscan=1", "region=2"}, 160, 288},
        {"Game Gear, extended screen", "gg_start.gg", {"gg_extended_screen=1"}, 256, 192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!start(c.file, c.settings))
            continue;
        run(3);
        HeadlessPicture p = headless_picture();
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
    }
}

// Reads a 16-bit stereo WAV file back: its rate and left channel; false when it is not one.
bool read_wav_left(const std::string& path, int32_t* rate, std::vector<int16_t>* left)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::vector<uint8_t> d;
    int c;
    while ((c = std::fgetc(f)) != EOF)
        d.push_back((uint8_t)c);
    std::fclose(f);
    auto le32 = [&](size_t o) { return (uint32_t)d[o] | (uint32_t)d[o + 1] << 8 | (uint32_t)d[o + 2] << 16 | (uint32_t)d[o + 3] << 24; };
    if (d.size() < 44 || std::memcmp(d.data(), "RIFF", 4) || std::memcmp(&d[8], "WAVEfmt ", 8) || d[22] != 2 || d[34] != 16)
        return false;
    uint32_t size = le32(40);
    if (44 + (size_t)size != d.size())
        return false;
    *rate = (int32_t)le32(24);
    left->clear();
    for (size_t o = 44; o + 4 <= d.size(); o += 4)
        left->push_back((int16_t)(d[o] | d[o + 1] << 8));
    return true;
}

// Frequency from the crossings of the mean, with a hysteresis of a quarter of the swing.
double tone_frequency(const std::vector<int16_t>& s, int32_t rate, int* swing)
{
    double mean = 0;
    int lo = 32767, hi = -32768;
    for (int16_t v : s) {
        mean += v;
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
    mean /= (double)s.size();
    *swing = hi - lo;
    double band = *swing / 4.0;
    int state = 0, rises = 0;
    size_t first = 0, last = 0;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] > mean + band && state <= 0) {
            if (state < 0) {
                if (!rises)
                    first = i;
                rises++;
                last = i;
            }
            state = 1;
        } else if (s[i] < mean - band) {
            state = -1;
        }
    }
    if (rises < 2)
        return 0;
    return (rises - 1) * (double)rate / (double)(last - first);
}

TEST(Sound, ProgramsToneThroughTheWavFile)
{
    struct Case {
        const char* name;
        const char* file;
        std::vector<std::string> settings;
        double frequency;
    } cases[] = {
        {"PSG, Master System", "sms_tone.sms", {}, 3579545.0 / (32 * 254)},
        {"FM, cycle-exact core", "md_tone.bin", {"ym3438=1"}, 1083 * 8 * (53693175.0 / 7) / (144 * 1048576.0)},
        {"FM, table-driven core", "md_tone.bin", {"ym3438=0"}, 1083 * 8 * (53693175.0 / 7) / (144 * 1048576.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!start(c.file, c.settings))
            continue;
        run(30);
        std::string path = testing::TempDir() + "vantrel_tone.wav";
        char error[600];
        HeadlessWavFile wav;
        ASSERT_EQ(headless_wav_open(&wav, path.c_str(), HEADLESS_SAMPLE_RATE, error, sizeof error), 1) << error;
        for (int f = 0; f < 120; f++) {
            headless_run_frame(0);
            int32_t n = 0;
            const int16_t* s = headless_frame_sound(&n);
            headless_wav_append(&wav, s, (size_t)n);
        }
        ASSERT_EQ(headless_wav_close(&wav, error, sizeof error), 1) << error;
        int32_t rate = 0;
        std::vector<int16_t> left;
        ASSERT_TRUE(read_wav_left(path, &rate, &left));
        std::remove(path.c_str());
        EXPECT_EQ(rate, HEADLESS_SAMPLE_RATE);
        ASSERT_GT(left.size(), (size_t)rate);  // two seconds
        int swing = 0;
        double f = tone_frequency(left, rate, &swing);
        EXPECT_GT(swing, 1000) << "the tone is not heard";
        EXPECT_NEAR(f, c.frequency, c.frequency * 0.005);
    }
}

TEST(SgPsg, EachPsgWriteWaits32StatesOnTheSgConsoles)
{
    struct Case {
        const char* name;
        std::vector<std::string> settings;
        uint8_t model;
        double wait;  // master clocks a PSG write adds
    } cases[] = {
        {"SG-1000", {}, MODEL_SG1000, 480},
        {"SG-1000 II", {"console=2"}, MODEL_SG1000_II, 480},
        {"SG-1000 II with the RAM adapter", {"console=3"}, MODEL_SG1000_II_RAM, 480},
        {"Mark III", {"console=16"}, MODEL_MARK3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!start("sg_psg.sg", c.settings))
            continue;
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
    if (!start("sms_mapper.sms"))
        return;
    run(3);
    ASSERT_EQ(ram8(0xC1FF), 1) << "the program did not finish";
    for (int slot = 0; slot < 3; slot++) {
        static const char* names[3] = {"$FFFF -> $8000", "$FFFE -> $4000", "$FFFD -> $0000"};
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

}  // namespace
