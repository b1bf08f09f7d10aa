// Console models: memory maps, init and reset order, reset times, Z80 bus arbitration,
// bank register and the boot ROM switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bus.h"
#include "cartridge/md_cart.h"
#include "cartridge/sms_mappers.h"
#include "cd_hw/megacd.h"
#include "config.h"
#include "core_fakes.h"
#include "cpu_68000/cpu68k.h"
#include "cpu_z80/z80.h"
#include "host.h"
#include "io_chip.h"
#include "machine.h"
#include "rom_loader.h"
#include "vdp.h"

namespace {

const uint8_t all_models[] = {0x01, 0x02, 0x03, 0x10, 0x20, 0x21, 0x40, 0x41, 0x80, 0x81, 0x82, 0x84};
const uint32_t reset_time_68k = 280;  // the main 68000's own reset sequence

// Gives each test a freshly reset fake world. Tests that loop over models or cases call
// fake_reset_world again themselves, because recorded calls and machine state would otherwise
// carry over into the next case.
class Machine : public ::testing::Test {
protected:
    void SetUp() override { fake_reset_world(); }

    // Powers on a machine. The model and the PAL flag are set before core_init, so init and reset
    // both work on the chosen console. Other inputs, such as region_bits, bios_state or
    // core_config, have to be set after fake_reset_world and before this call.
    void start(uint8_t model, uint8_t pal = 0)
    {
        console_model = model;
        pal_mode = pal;
        core_init();
        core_reset();
    }

    // Calls from the first occurrence of `first` on, limited to the names in `names`.
    std::vector<std::string> calls_among(const std::vector<std::string> &names)
    {
        std::vector<std::string> out;
        // Walks the recorded calls, not the names, so call order and repeats survive. Comparing
        // the result with a full list therefore fails on a missing, repeated or reordered call,
        // while unrelated calls drop out.
        for (const std::string &c : fake.calls)
            for (const std::string &n : names)
                if (c == n) out.push_back(c);
        return out;
    }

    // The index is address bits 16-23, so bank(0xA0) describes $A00000-$A0FFFF.
    const Cpu68kMapEntry &bank(int b) { return cpu68k_main_state.memory_map[b]; }
    // This and z80_area_open look at different handlers, so one being false does not prove the
    // other true. The bus state test checks both for that reason.
    bool z80_area_visible() { return bank(0xA0).read8 == mem68k_read8_z80 && bank(0xA0).write16 == mem68k_write16_z80; }
    bool z80_area_open()
    {
        return bank(0xA0).read8 == mem68k_read8_open_bus && bank(0xA0).write8 == mem68k_write8_unused;
    }
};

}  // namespace

TEST_F(Machine, InitAndResetCallTheirPartsInOrder)
{
    for (uint8_t model : all_models) {
        SCOPED_TRACE(model);
        fake_reset_world();
        start(model);
        EXPECT_EQ(calls_among({"io_wire_ports", "vdp_init", "render_init_tables", "soundchips_init", "io_reset",
                               "render_reset", "vdp_reset", "runahead_reset_sound_chips"}),
                  (std::vector<std::string>{"io_wire_ports", "vdp_init", "render_init_tables", "soundchips_init",
                                            "io_reset", "render_reset", "vdp_reset", "runahead_reset_sound_chips"}));
        EXPECT_EQ(z80_state.irq_ack, z80_irq_ack_default);
    }
    EXPECT_EQ(z80_irq_ack_default(0), 0xFFFFFFFFu);
}

TEST_F(Machine, HardResetPlacesBothCpusLateInTheFirstFrame)
{
    for (uint8_t pal = 0; pal < 2; pal++) {
        for (uint8_t model : all_models) {
            SCOPED_TRACE(std::to_string(model) + (pal ? " PAL" : " NTSC"));
            fake_reset_world();
            start(model, pal);
            uint32_t main_start = pal ? 866264 : 784182;
            uint32_t z80_start = pal ? 866250 : 784170;
            if (model_is_md_family(model)) {
                // On these models the 68000 executes its reset sequence, so its counter is already
                // past the start time.
                EXPECT_EQ(cpu68k_main_state.cycles, main_start + reset_time_68k);
            } else {
                EXPECT_EQ(cpu68k_main_state.cycles, main_start);
                EXPECT_NE(cpu68k_main_state.stopped & CPU68K_HALT, 0u);  // the 68000 never runs on 8-bit models
            }
            EXPECT_EQ(z80_state.cycles, z80_start);
        }
    }
}

TEST_F(Machine, SoftResetLandsInsideTheFrame)
{
    for (uint8_t pal = 0; pal < 2; pal++) {
        fake_reset_world();
        start(MODEL_MEGA_DRIVE, pal);
        uint32_t frame = (pal ? 313 : 262) * MCLOCKS_PER_LINE;
        std::vector<uint32_t> seen;
        for (int i = 0; i < 50; i++) {
            // Cleared on each pass so that the single entry expected below can only come from this
            // reset.
            fake.fm_resets.clear();
            bus_reset(0);
            // Takes the reset sequence off again to recover the chosen position. The subtraction
            // is unsigned, so a counter below 280 would wrap to a huge value and fail the frame
            // bound.
            uint32_t t = cpu68k_main_state.cycles - reset_time_68k;
            EXPECT_LT(t, frame);
            EXPECT_EQ(t % 7, 0u);
            // The 68000 position is a multiple of 7 and the Z80 takes the last multiple of 15 at
            // or before it. For t = 1001 the remainder is 11, so the Z80 stands at 990.
            EXPECT_EQ(z80_state.cycles, t - t % 15);
            EXPECT_EQ(fake.fm_resets, std::vector<uint32_t>{0});
            seen.push_back(t);
        }
        // std::unique only drops neighbouring duplicates, hence the sort. More than 40 distinct
        // places out of 50 leaves room for a few chance repeats.
        std::sort(seen.begin(), seen.end());
        EXPECT_GT(std::unique(seen.begin(), seen.end()) - seen.begin(), 40);  // a random place each time
    }
    // A soft reset keeps work RAM; a hard one clears it.
    work_ram[10] = 0x55;
    z80_ram[10] = 0x66;
    bus_reset(0);
    EXPECT_EQ(work_ram[10], 0x55);
    bus_reset(1);
    EXPECT_EQ(work_ram[10], 0);
    EXPECT_EQ(z80_ram[10], 0);
}

TEST_F(Machine, MegaDriveFamilyMaps)
{
    for (uint8_t model : {MODEL_MEGA_DRIVE, MODEL_PICO, MODEL_MEGA_CD}) {
        SCOPED_TRACE(model);
        fake_reset_world();
        // Has to come before start, because the check below expects the setting to have reached
        // the CPU state by the end of reset.
        core_config.address_error = 0;
        start(model);
        EXPECT_EQ(cpu68k_main_state.address_error_check, 0u);
        // The sampled banks with their low three bits clear reach the video chip. Neighbours in
        // the same range, such as 0xC1 and 0xDF in the next loop, lock the machine up instead.
        for (int b : {0xC0, 0xC8, 0xD0, 0xD8}) {
            EXPECT_EQ(bank(b).read16, mem68k_read16_vdp);
            EXPECT_EQ(bank(b).write8, mem68k_write8_vdp);
            EXPECT_EQ(z80_bank_map[b].read, zbank_read_vdp);
        }
        for (int b : {0x81, 0xA2, 0xC1, 0xCF, 0xDF}) {
            EXPECT_EQ(bank(b).read8, mem68k_read8_lockup);
            EXPECT_EQ(z80_bank_map[b].write, zbank_write_lockup);
        }
        // Work RAM is 64 KB, so each of these banks has the same base. Null handlers go with
        // direct access through that base. The Z80 side differs: its reads through the bank window
        // get the unused handler.
        for (int b : {0xE0, 0xEF, 0xFF}) {
            EXPECT_EQ(bank(b).base, reinterpret_cast<uint16_t *>(work_ram));
            EXPECT_EQ(bank(b).read8, nullptr);
            EXPECT_EQ(bank(b).write16, nullptr);
            EXPECT_EQ(z80_bank_map[b].read, zbank_read_unused);
            EXPECT_EQ(z80_bank_map[b].write, nullptr);
        }
        // After reset the Z80 is held in reset and its bus is not requested, so the 68000 sees
        // open bus in place of the sound RAM.
        EXPECT_TRUE(z80_area_open());
        EXPECT_EQ(z80_bus_state, 0);
        if (model == MODEL_PICO) {
            EXPECT_EQ(bank(0x80).read8, mem68k_read8_pico_io);
            EXPECT_EQ(bank(0x80).write16, mem68k_write16_unused);
            EXPECT_EQ(bank(0xA1).read16, mem68k_read16_open_bus);
        } else {
            EXPECT_EQ(bank(0xA1).read8, mem68k_read8_ctrl_io);
            EXPECT_EQ(z80_bank_map[0xA1].read, zbank_read_ctrl_io);
            // Every Z80 fetch comes from the 8 KB sound RAM, mirrored.
            for (int page = 0; page < 64; page++) EXPECT_EQ(z80_bus.read_pages[page], z80_ram + (page % 8) * 1024);
            EXPECT_EQ(z80_bus.read_port, z80_md_read_port);
            EXPECT_EQ(z80_bus.write_memory, z80_md_write_memory);
        }
        EXPECT_EQ(fake_count("megacd_init"), model == MODEL_MEGA_CD ? 1 : 0);
        // The cartridge record starts empty on every machine, before a cartridge is set up.
        EXPECT_EQ(calls_among({"mdcart_hw_clear", "mdcart_init", "megacd_init"}).front(), "mdcart_hw_clear");
        EXPECT_EQ(fake_count("mdcart_init"), model == MODEL_MEGA_CD ? 0 : 1);
        EXPECT_EQ(fake_count("mdcart_reset(hard)"), model == MODEL_MEGA_CD ? 0 : 1);
    }
    // A Mega CD with a cartridge in its slot resets the cartridge too.
    fake_reset_world();
    fake.boot_cartridge = 0x40;
    start(MODEL_MEGA_CD);
    EXPECT_EQ(fake_count("megacd_reset"), 1);
    EXPECT_EQ(fake_count("mdcart_reset(hard)"), 1);
    // The world is not reset here, so the counts accumulate. megacd_reset staying at 1 shows that
    // a soft reset leaves the CD hardware alone, while the cartridge gets its own soft reset.
    bus_reset(0);
    EXPECT_EQ(fake_count("megacd_reset"), 1);
    EXPECT_EQ(fake_count("mdcart_reset(soft)"), 1);
}

TEST_F(Machine, EightBitPortsAndPresetRegisters)
{
    struct PortCase {
        uint8_t model;
        uint8_t (*read)(uint32_t);
        void (*write)(uint32_t, uint8_t);
        int cart_inits;
    };
    const PortCase cases[] = {
        {0x01, z80_sg_read_port, z80_sg_write_port, 1},   {0x02, z80_sg_read_port, z80_sg_write_port, 1},
        {0x03, z80_sg_read_port, z80_sg_write_port, 1},   {0x10, z80_m3_read_port, z80_m3_write_port, 1},
        {0x20, z80_sms_read_port, z80_sms_write_port, 1}, {0x21, z80_sms_read_port, z80_sms_write_port, 1},
        {0x40, z80_gg_read_port, z80_gg_write_port, 2},   {0x41, z80_gg_read_port, z80_gg_write_port, 2},
        {0x81, z80_pbc_read_port, z80_pbc_write_port, 1},
    };
    for (const PortCase &tc : cases) {
        SCOPED_TRACE(tc.model);
        fake_reset_world();
        start(tc.model);
        EXPECT_EQ(fake_count("mdcart_hw_clear"), 1);
        EXPECT_EQ(z80_bus.read_port, tc.read);
        EXPECT_EQ(z80_bus.write_port, tc.write);
        EXPECT_EQ(fake_count("eightbit_cart_init"), tc.cart_inits);
        EXPECT_EQ(fake_count("eightbit_cart_reset"), 1);
        // No BIOS boots in these cases, so reset itself presets registers on the models that need
        // it. The remaining models keep a stack pointer of 0.
        if (tc.model == MODEL_PBC) {
            EXPECT_EQ(z80_state.r, 4);
            EXPECT_EQ(z80_state.hl, 0xE001u);
            EXPECT_EQ(z80_state.sp, 0xDFFFu);
        } else if (model_is_sms_or_gg(tc.model)) {
            EXPECT_EQ(z80_state.sp, 0xDFF0u);
        } else {
            EXPECT_EQ(z80_state.sp, 0u);
        }
    }
    // A loaded BIOS that boots starts from the reset state.
    fake_reset_world();
    // The setting and the loaded BIOS are both given before start. The stack pointer then stays 0
    // where the same model otherwise gets 0xDFF0.
    core_config.bios = 1;
    bios_state = BIOS_MASTER_SYSTEM;
    start(MODEL_SMS2);
    EXPECT_EQ(z80_state.sp, 0u);
    // A soft reset does not preset registers.
    fake_reset_world();
    start(MODEL_SMS2);
    // A marker that is neither the preset 0xDFF0 nor 0, so its survival rules out both a preset
    // and a clear.
    z80_state.sp = 0x1234;
    bus_reset(0);
    EXPECT_EQ(z80_state.sp, 0x1234u);
}

TEST_F(Machine, JapaneseMasterSystemAndMarkIIIStartWithWorkRamFilled)
{
    struct Fill {
        uint8_t model;
        uint8_t region;
        uint8_t value;
    };
    // The rows separate model from region: a Mark III is filled even with the US region, while a
    // Japanese Game Gear or SG-1000 is not filled with 0xF0.
    const Fill fills[] = {{MODEL_SMS, REGION_JAPAN, 0xF0},       {MODEL_SMS2, REGION_JAPAN, 0xF0},
                          {MODEL_SMS2, REGION_USA, 0x00},        {MODEL_MARK3, REGION_USA, 0xF0},
                          {MODEL_GAME_GEAR, REGION_JAPAN, 0x00}, {MODEL_SG1000, REGION_JAPAN, 0x00}};
    for (const Fill &f : fills) {
        SCOPED_TRACE(f.model);
        fake_reset_world();
        region_bits = f.region;
        // Neither expected value is 0x11, so the rows that expect 0x00 also prove that reset wrote
        // the RAM.
        std::memset(work_ram, 0x11, sizeof work_ram);
        start(f.model);
        EXPECT_EQ(work_ram[0], f.value);
        EXPECT_EQ(work_ram[0xFFFF], f.value);
    }
}

TEST_F(Machine, Z80BusStateTable)
{
    enum Op { BUSREQ, RESET };
    struct Step {
        Op op;
        uint32_t value;
        uint32_t cycles;
        // Bit 0 is set while the Z80 is released from reset and bit 1 while the 68000 requests the
        // bus. The sound RAM is visible only when both are set, state 3.
        uint8_t state;
        bool visible;
    };
    struct Sequence {
        const char *name;
        std::vector<Step> steps;
        uint32_t z80_cycles;  // the Z80's counter at the end
        // A reset write of 0 counts every time, even when repeated. A write of 1 counts only when
        // it ends a reset, so a second release adds nothing.
        int fm_resets;
    };
    // Where the Z80 is released or runs, its counter ends on a multiple of 15 at or after the
    // write: 1000 gives 1005, 2000 gives at least 2010, 3001 gives 3015, and 4500 already fits.
    // While it is held in reset or off the bus it does not run, which is why several rows end at
    // 0.
    const Sequence sequences[] = {
        {"release from reset", {{RESET, 1, 1000, 1, false}}, 1005, 1},
        {"request while running runs the Z80 first", {{RESET, 1, 1000, 1, false}, {BUSREQ, 1, 2000, 3, true}}, 2010, 1},
        {"release of the bus moves the counter",
         {{RESET, 1, 1000, 1, false}, {BUSREQ, 1, 2000, 3, true}, {BUSREQ, 0, 3001, 1, false}},
         3015,
         1},
        {"request held in reset, then release: RAM visible at once without running",
         {{BUSREQ, 1, 1000, 2, false}, {RESET, 1, 5000, 3, true}},
         0,
         1},
        {"writing 0 twice resets the FM chip twice", {{RESET, 0, 100, 0, false}, {RESET, 0, 200, 0, false}}, 0, 2},
        {"reset while the bus is held hides the RAM",
         {{BUSREQ, 1, 1000, 2, false}, {RESET, 1, 2000, 3, true}, {RESET, 0, 3000, 2, false}},
         0,
         2},
        {"reset of a running Z80 runs it to the reset first",
         {{RESET, 1, 30, 1, false}, {RESET, 0, 4500, 0, false}},
         4500,
         2},
        {"release twice does nothing more", {{RESET, 1, 1000, 1, false}, {RESET, 1, 4000, 1, false}}, 1005, 1},
        {"bus release while not requested", {{BUSREQ, 0, 1000, 0, false}}, 0, 0},
    };
    for (const Sequence &s : sequences) {
        SCOPED_TRACE(s.name);
        fake_reset_world();
        start(MODEL_MEGA_DRIVE);
        // Reset left the counter at 784170, far beyond the times in the table, so the Z80 would
        // have nothing to catch up on. The FM resets recorded during start are dropped for the
        // same reason: only the steps count.
        z80_state.cycles = 0;
        fake.fm_resets.clear();
        for (const Step &st : s.steps) {
            if (st.op == BUSREQ) z80_busreq_write(st.value, st.cycles);
            else z80_reset_write(st.value, st.cycles);
            EXPECT_EQ(z80_bus_state, st.state);
            EXPECT_EQ(z80_area_visible(), st.visible);
            EXPECT_EQ(z80_area_open(), !st.visible);
        }
        // Zero means that the Z80 must not have moved at all. Other values are a lower bound,
        // since it stops only between instructions: 2010 accepts anything from 2010 up to, but not
        // including, 2355.
        if (s.z80_cycles == 0) EXPECT_EQ(z80_state.cycles, 0u);
        else EXPECT_GE(z80_state.cycles, s.z80_cycles);
        EXPECT_LT(z80_state.cycles, s.z80_cycles + 15 * 23);  // at most one instruction's overshoot
        EXPECT_EQ((int)fake.fm_resets.size(), s.fm_resets);
    }
}

TEST_F(Machine, BankRegisterShiftsInNineBits)
{
    const uint32_t targets[] = {0x000000, 0xFF8000, 0x120000, 0xA08000, 0x7F0000};
    for (uint32_t target : targets) {
        SCOPED_TRACE(target);
        // A nonzero start value shows that nine writes push out all the old bits.
        z80_bank = 0x550000;
        // Each write shifts the register right and puts the new bit in at bit 23, so the lowest
        // bit goes first. For 0x120000 the writes are 0, 0, 1, 0, 0, 1, 0, 0, 0.
        for (int bit = 15; bit <= 23; bit++) z80_bank_write((target >> bit) & 1);
        EXPECT_EQ(z80_bank, target);
    }
    z80_bank_write(3);  // only bit 0 of the written value counts
    // The register held 0x7F0000. Shifting right gives 0x3F8000, and the new 1 at bit 23 makes
    // 0xBF8000.
    EXPECT_EQ(z80_bank, 0xBF8000u);
}

TEST_F(Machine, BootRomSwitch)
{
    uint16_t *boot = reinterpret_cast<uint16_t *>(boot_rom);
    start(MODEL_MEGA_DRIVE);
    // Kept for the later parts, which expect the cartridge at the same address after the world is
    // reset.
    uint16_t *cart = bank(0).base;
    // The status is 0xFF without a boot ROM, 0 while the boot ROM is mapped and 1 while the
    // cartridge is.
    EXPECT_EQ(boot_rom_status(), 0xFFu);
    boot_rom_select(0);
    EXPECT_EQ(bank(0).base, cart);  // no boot ROM: nothing changes

    fake_reset_world();
    core_config.bios = 1;
    bios_state = BIOS_MD_BOOT_ROM;
    start(MODEL_MEGA_DRIVE);
    EXPECT_EQ(bank(0).base, boot);
    EXPECT_EQ(fake.saved_bank0, cart);
    EXPECT_EQ(boot_rom_status(), 0u);
    boot_rom_select(1);
    EXPECT_EQ(bank(0).base, cart);
    EXPECT_EQ(boot_rom_status(), 1u);
    boot_rom_select(0);
    EXPECT_EQ(bank(0).base, boot);
    // Saving the current base again here would store the boot ROM's own address, and the next
    // switch could no longer bring the cartridge back.
    boot_rom_select(0);
    EXPECT_EQ(fake.saved_bank0, cart);  // selecting twice keeps the cartridge's base
    boot_rom_select(1);
    EXPECT_EQ(bank(0).base, cart);

    // Without the BIOS setting the cartridge boots directly; a soft reset keeps the mapping.
    fake_reset_world();
    bios_state = BIOS_MD_BOOT_ROM;
    start(MODEL_MEGA_DRIVE);
    EXPECT_EQ(boot_rom_status(), 1u);
}

TEST_F(Machine, DebugHookInstalledAndRemoved)
{
    struct Hook {
        static int fn(uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
    };
    m68k_set_debug_hook(Hook::fn);
    EXPECT_EQ(debug_access_hook, Hook::fn);
    m68k_set_debug_hook(nullptr);
    EXPECT_EQ(debug_access_hook, nullptr);
}

// The demo cartridges: loaded, mapped and reset, the 68000 starts from their vectors.
TEST_F(Machine, DemoCartridgesBootFromTheirVectors)
{
    const char *names[] = {"console.bin", "fading-test.bin", "sega-logo.bin"};
    for (const char *name : names) {
        SCOPED_TRACE(name);
        fake_reset_world();
        std::string path = std::string(VANTREL_TESTDATA) + "/md/" + name;
        FILE *f = std::fopen(path.c_str(), "rb");
        // GTEST_SKIP returns from the whole test, so the first missing file also ends the loop for
        // the names after it.
        if (!f) GTEST_SKIP() << "test data not found: " << path;
        std::vector<uint8_t> bytes(1 << 20);
        // Trims the 1 MB buffer to what was read, so bytes.size() can be compared with the loaded
        // ROM size.
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
        ASSERT_GT(bytes.size(), 0x200u);
        // The loader gets its data from the fake file table, so the key has to be the very path
        // passed to rom_load_game.
        fake.files[path] = bytes;
        ASSERT_EQ(1, rom_load_game(path.c_str()));
        EXPECT_EQ(console_model, MODEL_MEGA_DRIVE);
        EXPECT_EQ(cart_rom_size(), bytes.size());
        EXPECT_EQ(std::string(rom_header_info.console, 4), "SEGA");
        // start() is not used here because it would overwrite the model that the loader has just
        // chosen.
        core_init();
        core_reset();
        // Vectors are stored big-endian. The cast matters for the top byte: without it a value of
        // 0x80 or more would be shifted into the sign bit of an int.
        auto be32 = [&](size_t o) {
            return (uint32_t)bytes[o] << 24 | bytes[o + 1] << 16 | bytes[o + 2] << 8 | bytes[o + 3];
        };
#if VANTREL_REAL_CPU68K
        // The 68000 takes its stack pointer from the long at address 0 and its first program
        // counter from the long at 4.
        EXPECT_EQ(cpu68k_main_state.a[7], be32(0));
        EXPECT_EQ(cpu68k_main_state.pc, be32(4));
#endif
        // Host-order words: the word at an even address reads natively.
        uint16_t w;
        std::memcpy(&w, reinterpret_cast<uint8_t *>(bank(0).base) + 4, 2);
        // The word at address 4 is the upper half of the start address. A start address of
        // 0x00010200 would have to read as 0x0001, not 0x0100.
        EXPECT_EQ(w, be32(4) >> 16);
        EXPECT_EQ(cpu68k_main_state.cycles, 784182u + reset_time_68k);
    }
}
