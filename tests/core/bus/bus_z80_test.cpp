// Z80 handlers: the Mega Drive sound-CPU map and its bank window, Z80 lock-ups, and the
// port decode of every 8-bit model, including the FM unit's ports.
#include <cstring>

#include "bus.h"
#include "bus_test_util.h"
#include "cartridge/md_cart.h"
#include "io_chip.h"
#include "sound_chips/sn76489.h"
#include "vdp.h"

namespace bus_z80_test {

namespace {

// Loads the bank register with nine writes from the Z80 side, A15 first.
void z80_set_bank(uint32_t address)
{
    for (int bit = 15; bit <= 23; bit++) z80_md_write_memory(0x6000, (uint8_t)((address >> bit) & 1));
}

bool z80_locked_up(void) { return z80_state.cycles == 0xFFFFFFFFu && z80_bus_state == 0; }

class MdZ80 : public ::testing::Test {
protected:
    void SetUp() override
    {
        bus_test_machine(MODEL_MEGA_DRIVE);
        // Release the Z80 reset: it runs (state 1), as when it executes these accesses.
        m68k_w16(0xA11200, 0x0100);
        ASSERT_EQ(z80_bus_state, 1);
        z80_state.cycles = 30000;
    }
};

TEST_F(MdZ80, SoundRamFmAndBankRegister)
{
    FmRecorder fm;
    z80_md_write_memory(0x1ABC, 0x42);
    EXPECT_EQ(z80_ram[0x1ABC], 0x42);
    EXPECT_EQ(z80_md_read_memory(0x3ABC), 0x42);  // $2000-$3FFF mirrors the 8 KB

    EXPECT_EQ(z80_md_read_memory(0x5FFE), 0x5D);
    z80_md_write_memory(0x4001, 0x99);
    ASSERT_EQ(fm.reads.size(), 1u);
    ASSERT_EQ(fm.writes.size(), 1u);
    EXPECT_EQ(fm.reads[0].address, 2u);
    EXPECT_EQ(fm.writes[0].address, 1u);
    EXPECT_EQ(fm.writes[0].data, 0x99u);
    EXPECT_EQ(fm.writes[0].time, 30000u);

    EXPECT_EQ(z80_md_read_memory(0x6000), 0xFF);
    EXPECT_EQ(z80_md_read_memory(0x7EFF), 0xFF);
    z80_set_bank(0x9A8000);
    EXPECT_EQ(z80_bank, 0x9A8000u);
    z80_md_write_memory(0x6100, 1);  // not the bank register
    EXPECT_EQ(z80_bank, 0x9A8000u);
    z80_md_write_memory(0x60FF, 3);  // bit 0 only
    EXPECT_EQ(z80_bank, 0xCD0000u & 0xFF8000u);
    // None of these touch the 68000's bus.
    EXPECT_EQ(z80_state.cycles, 30000u);
    EXPECT_FALSE(z80_locked_up());
}

TEST_F(MdZ80, WindowIntoWorkRamWritesButReadsFF)
{
    z80_set_bank(0xFF8000);
    uint32_t start = z80_state.cycles;
    z80_md_write_memory(0x8001, 0x5A);
    z80_md_write_memory(0x8002, 0xC3);
    const uint16_t *words = reinterpret_cast<const uint16_t *>(work_ram);
    EXPECT_EQ(words[0x8000 >> 1] & 0xFF, 0x5A);
    EXPECT_EQ(words[0x8002 >> 1] >> 8, 0xC3);
    EXPECT_EQ(z80_md_read_memory(0x8001), 0xFF);
    EXPECT_EQ(z80_state.cycles - start, 3 * 45u);

    // A register value with stray high bits still selects a bank of the 24-bit space.
    z80_bank = 0xFFFF8000u;
    EXPECT_EQ(z80_md_read_memory(0x8001), 0xFF);
    z80_md_write_memory(0x8003, 0x66);
    EXPECT_EQ(words[0x8002 >> 1] & 0xFF, 0x66);
}

TEST_F(MdZ80, WindowIntoCartridgeRom)
{
    // The test ROM's first words are $00FF, $FE00: bytes 00 FF FE 00.
    z80_set_bank(0x000000);
    EXPECT_EQ(z80_md_read_memory(0x8001), 0xFF);
    EXPECT_EQ(z80_md_read_memory(0x8002), 0xFE);
    // Instruction fetches never use the window: page 32 shows Z80 RAM.
    EXPECT_EQ(z80_bus.read_pages[0x8000 >> 10], z80_ram);
}

TEST_F(MdZ80, WindowIntoControlPage)
{
    z80_set_bank(0xA10000);
    EXPECT_EQ(z80_md_read_memory(0x8001), io_registers[0]);  // $A10001 version
    z80_md_write_memory(0x800F, 0x21);                       // $A1000F
    EXPECT_EQ(io_registers[7], 0x21);
    z80_md_write_memory(0x800E, 0x43);  // even: ignored
    EXPECT_EQ(io_registers[7], 0x21);
    EXPECT_EQ(z80_md_read_memory(0x8021), 0xFF);
    EXPECT_EQ(z80_md_read_memory(0xC101), 0xFF);  // $A14101 without a boot ROM

    // $A11100 reads 0xFF; a write of 1 requests the bus as the 68000's would.
    EXPECT_EQ(z80_md_read_memory(0x9100), 0xFF);
    z80_md_write_memory(0x9101, 1);  // odd: ignored
    EXPECT_EQ(z80_bus_state, 1);
    z80_md_write_memory(0x9100, 1);
    EXPECT_EQ(z80_bus_state, 3);
    EXPECT_EQ(cpu68k_main_state.memory_map[0xA0].read8, mem68k_read8_z80);
    EXPECT_FALSE(z80_locked_up());
}

uint32_t fake_time_read(uint32_t address) { return 0x4200 | (address & 0xFF); }
uint32_t time_write_address, time_write_data;
void fake_time_write(uint32_t address, uint32_t data)
{
    time_write_address = address;
    time_write_data = data;
}

TEST_F(MdZ80, WindowIntoTimeAndBootRomRegisters)
{
    z80_set_bank(0xA10000);
    uint32_t (*saved_read)(uint32_t) = md_cart.hw.time_read;
    void (*saved_write)(uint32_t, uint32_t) = md_cart.hw.time_write;
    md_cart.hw.time_read = nullptr;
    EXPECT_EQ(z80_md_read_memory(0xB0F1), 0xFF);
    md_cart.hw.time_read = fake_time_read;
    md_cart.hw.time_write = fake_time_write;
    EXPECT_EQ(z80_md_read_memory(0xB0F0), 0x42);
    EXPECT_EQ(z80_md_read_memory(0xB0F1), 0xF1);
    z80_md_write_memory(0xB0F3, 0x07);
    EXPECT_EQ(time_write_address, 0xA130F3u);
    EXPECT_EQ(time_write_data, 0x07u);
    md_cart.hw.time_read = saved_read;
    md_cart.hw.time_write = saved_write;

    // The boot ROM switch answers only with the BIOS option on.
    std::memset(boot_rom, 0xEE, sizeof boot_rom);
    bios_state = BIOS_MD_BOOT_ROM;
    uint16_t *cart_bank0 = cpu68k_main_state.memory_map[0].base;
    EXPECT_EQ(z80_md_read_memory(0xC101), 0xFF);  // cartridge in bank $00
    z80_md_write_memory(0xC101, 0);
    EXPECT_EQ(cpu68k_main_state.memory_map[0].base, cart_bank0);
    core_config.bios = 1;
    z80_md_write_memory(0xC100, 0);  // even: ignored
    EXPECT_EQ(cpu68k_main_state.memory_map[0].base, cart_bank0);
    z80_md_write_memory(0xC101, 0);
    EXPECT_EQ(cpu68k_main_state.memory_map[0].base, reinterpret_cast<uint16_t *>(boot_rom));
    EXPECT_EQ(z80_md_read_memory(0xC101), 0xFE);
    z80_md_write_memory(0xC101, 1);
    EXPECT_EQ(cpu68k_main_state.memory_map[0].base, cart_bank0);
    bios_state = 0;
    EXPECT_FALSE(z80_locked_up());
}

TEST_F(MdZ80, WindowIntoVideoChip)
{
    uint32_t status = vdp_read_status_68k(z80_state.cycles + 45);
    EXPECT_EQ(z80_md_read_memory(0x7F04), ((status >> 8) | 0xFC) & 0xFF);
    uint32_t hv = vdp_read_hv_counter(z80_state.cycles + 45);
    EXPECT_EQ(z80_md_read_memory(0x7F09), hv & 0xFF);
    // Through the bank window at $C00000 the same ports answer.
    z80_set_bank(0xC00000);
    EXPECT_EQ(z80_md_read_memory(0x801A), 0xFF);

    sn76489_state.latch = 0;
    z80_md_write_memory(0x7F10, 0xD0);  // even: ignored
    EXPECT_EQ(sn76489_state.latch, 0);
    z80_md_write_memory(0x7F11, 0xD0);
    EXPECT_EQ(sn76489_state.latch, 5);

    z80_md_write_memory(0x7F05, 0x87);  // control port: $8787 sets register 7
    EXPECT_EQ(vdp.regs[7], 0x87);
    EXPECT_FALSE(z80_locked_up());
}

struct Z80LockCase {
    const char *what;
    uint32_t bank;     // bank register value
    uint16_t address;  // Z80 address
    bool write;
    bool locks;
};

const Z80LockCase z80_lock_cases[] = {
    {"bank $80 read", 0x800000, 0x8000, false, true},
    {"bank $DF write", 0xDF8000, 0x8123, true, true},
    {"control page $A1F0 read", 0xA18000, 0xF000, false, true},
    {"control page $A113 read", 0xA10000, 0x9300, false, true},
    {"control page $A102 write", 0xA10000, 0x8200, true, true},
    {"control page $A144 write", 0xA10000, 0xC400, true, false},
    {"control page $A150 read", 0xA10000, 0xD000, false, false},
    {"video PSG read", 0, 0x7F11, false, true},
    {"video HV counter write", 0, 0x7F08, true, true},
    {"video port $20 read", 0, 0x7F20, false, true},
    {"video port $1F write", 0, 0x7F1F, true, false},
    {"work RAM read", 0xFF0000, 0x8000, false, false},
};

TEST_F(MdZ80, LockUpsStopTheZ80)
{
    for (const Z80LockCase &c : z80_lock_cases) {
        for (int no_lock_ups = 0; no_lock_ups < 2; no_lock_ups++) {
            SCOPED_TRACE(std::string(c.what) + (no_lock_ups ? " (lock-ups off)" : ""));
            SetUp();
            core_config.no_lock_ups = (uint8_t)no_lock_ups;
            z80_set_bank(c.bank);
            if (c.write) z80_md_write_memory(c.address, 0x55);
            else EXPECT_EQ(z80_md_read_memory(c.address), 0xFF);
            EXPECT_EQ(z80_locked_up(), c.locks && !no_lock_ups);
            if (!(c.locks && !no_lock_ups)) EXPECT_EQ(z80_bus_state, 1);
        }
    }
}

struct DmaWaitCase {
    const char *what;
    int32_t end_ahead;  // dma_end_cycle - Z80 time
    uint8_t kind;
    uint32_t remaining;
    uint32_t advance;  // expected Z80 time step
    bool parked;       // bus state bit 2
};

const DmaWaitCase dma_cases[] = {
    {"no DMA", -10, 0, 0, 45, false},
    {"68000-bus DMA running", 1000, 0, 12, 1045, true},
    {"68000-bus DMA, last words in flight", 1000, 1, 0, 1045, false},
    {"VRAM fill does not hold the bus", 1000, 2, 12, 45, false},
    {"DMA already over", 0, 0, 12, 45, false},
};

TEST_F(MdZ80, WindowWaitsForDmaFromThe68000Bus)
{
    for (const DmaWaitCase &c : dma_cases) {
        for (int write = 0; write < 2; write++) {
            SCOPED_TRACE(std::string(c.what) + (write ? " (write)" : " (read)"));
            SetUp();
            z80_set_bank(0xFF0000);
            uint32_t start = z80_state.cycles;
            vdp.dma_end_cycle = start + (uint32_t)c.end_ahead;
            vdp.dma_kind = c.kind;
            vdp.dma_remaining = c.remaining;
            if (write) z80_md_write_memory(0x8000, 1);
            else z80_md_read_memory(0x8000);
            EXPECT_EQ(z80_state.cycles - start, c.advance);
            EXPECT_EQ((z80_bus_state & Z80_DMA_WAIT) != 0, c.parked);
            vdp.dma_remaining = 0;
            vdp.dma_end_cycle = 0;
        }
    }
}

TEST_F(MdZ80, RealDmaFromWorkRamStallsTheWindow)
{
    // 68000 starts a 4 KB DMA from work RAM to VRAM with the display on.
    for (uint32_t w : {0x8154u, 0x8F02u, 0x9300u, 0x9408u, 0x9500u, 0x9680u, 0x977Fu}) m68k_w16(0xC00004, w);
    // Line 10 of the active display, 100 clocks in.
    vdp.current_line = 10;
    vdp.status &= ~8u;
    line_start_cycle = 10 * 3420u;
    cpu68k_main_state.cycles = line_start_cycle + 100;
    z80_state.cycles = cpu68k_main_state.cycles;
    m68k_w16(0xC00004, 0x4000);
    m68k_w16(0xC00004, 0x0080);
    ASSERT_LT(vdp.dma_kind, 2);
    ASSERT_GT(vdp.dma_end_cycle, z80_state.cycles);

    z80_set_bank(0x000000);
    z80_md_read_memory(0x8000);
    EXPECT_EQ(z80_state.cycles, vdp.dma_end_cycle + 45);
    // Words are still left for the next lines: the Z80 is parked until they are done.
    ASSERT_NE(vdp.dma_remaining, 0u);
    EXPECT_EQ(z80_bus_state, 5);

    // Sound RAM is the Z80's own: no wait there.
    uint32_t t = z80_state.cycles;
    z80_md_read_memory(0x0000);
    EXPECT_EQ(z80_state.cycles, t);
}

TEST(MdZ80Ports, PortsAreUnused)
{
    bus_test_machine(MODEL_MEGA_DRIVE);
    EXPECT_EQ(z80_bus.read_port, z80_md_read_port);
    EXPECT_EQ(z80_md_read_port(0xBF), 0xFF);
    z80_md_write_port(0x7F, 0x9F);
}

// 8-bit models ---------------------------------------------------------------------------------

uint8_t port_in(uint32_t port) { return z80_bus.read_port(port); }
void port_out(uint32_t port, uint8_t data) { z80_bus.write_port(port, data); }

struct UnusedPortCase {
    uint8_t model;
    uint8_t port;
};

// Ports that no chip answers on the model: 0xFF, except on the first Master System.
const UnusedPortCase unused_ports[] = {
    {MODEL_SG1000, 0x00},    {MODEL_SG1000, 0x3F},    {MODEL_SG1000, 0x40},    {MODEL_SG1000_II, 0x7F},
    {MODEL_MARK3, 0x00},     {MODEL_MARK3, 0x3E},     {MODEL_SMS2, 0x00},      {MODEL_SMS2, 0x3F},
    {MODEL_GAME_GEAR, 0x07}, {MODEL_GAME_GEAR, 0x3F}, {MODEL_GAME_GEAR, 0xC2}, {MODEL_GAME_GEAR, 0xF0},
    {MODEL_GG_SMS, 0x00},    {MODEL_GG_SMS, 0x05},    {MODEL_PBC, 0x00},       {MODEL_PBC, 0xC2},
};

TEST(EightBitPorts, UnusedPortsReadFF)
{
    for (const UnusedPortCase &c : unused_ports) {
        SCOPED_TRACE(testing::Message() << "model " << std::hex << int(c.model) << " port " << int(c.port));
        bus_test_machine(c.model);
        EXPECT_EQ(port_in(c.port), 0xFF);
    }
}

TEST(EightBitPorts, FirstMasterSystemReadsTheInstructionByte)
{
    for (uint8_t model : {MODEL_SMS, MODEL_SMS2}) {
        bus_test_machine(model);
        // IN A,($3F) at $C000: the bus keeps the port byte that was fetched last.
        uint8_t *page = z80_bus.read_pages[0xC001 >> 10];
        ASSERT_NE(page, nullptr);
        page[0xC001 & 0x3FF] = 0x3F;
        z80_state.pc = 0xC002;
        EXPECT_EQ(port_in(0x3F), model == MODEL_SMS ? 0x3F : 0xFF);
        EXPECT_EQ(port_in(0x01), model == MODEL_SMS ? 0x3F : 0xFF);
    }
}

TEST(EightBitPorts, RegionCheckThroughIoControl)
{
    // Writing TH outputs high ($F5) and reading them back tells a Japanese console.
    for (uint8_t region : {REGION_USA, REGION_JAPAN}) {
        SCOPED_TRACE(int(region));
        bus_test_machine(MODEL_SMS2, region);
        port_out(0x3F, 0xF5);
        EXPECT_EQ(port_in(0xDD) & 0xC0, region == REGION_JAPAN ? 0x00 : 0xC0);
        port_out(0x3F, 0x55);
        EXPECT_EQ(port_in(0xDD) & 0xC0, 0x00);
    }
}

TEST(EightBitPorts, JapaneseMasterSystemDecodesIoControlFully)
{
    for (uint8_t region : {REGION_USA, REGION_JAPAN}) {
        SCOPED_TRACE(int(region));
        bus_test_machine(MODEL_SMS2, region);
        uint8_t before = io_registers[15];
        port_out(0x3D, 0x55);  // a mirror of $3F
        EXPECT_EQ(io_registers[15], region == REGION_JAPAN ? before : 0x55);
        port_out(0x3F, 0x05);
        EXPECT_EQ(io_registers[15], 0x05);
    }
}

TEST(EightBitPorts, GameGearStartButtonOnPortZero)
{
    bus_test_machine(MODEL_GAME_GEAR);
    input_state.pad[0] = 0;
    EXPECT_EQ(port_in(0x00) & 0x80, 0x80);
    input_state.pad[0] = 0x80;
    EXPECT_EQ(port_in(0x00) & 0x80, 0x00);
    port_out(0x02, 0x5A);
    EXPECT_EQ(port_in(0x02), 0x5A);
    input_state.pad[0] = 0;

    // A Master System game on the Game Gear has no such registers.
    bus_test_machine(MODEL_GG_SMS);
    input_state.pad[0] = 0x80;
    EXPECT_EQ(port_in(0x00), 0xFF);
    input_state.pad[0] = 0;
}

TEST(EightBitPorts, SgPsgWritesHoldTheBus)
{
    for (uint8_t model : {MODEL_SG1000, MODEL_SMS2}) {
        bus_test_machine(model);
        z80_state.cycles = 1000;
        for (int i = 0; i < 10; i++) port_out(0x7F, 0x9F);
        EXPECT_EQ(z80_state.cycles - 1000, model == MODEL_SG1000 ? 4800u : 0u);
    }
}

TEST(EightBitPorts, VideoPortsRepeatOverTheirGroup)
{
    const struct {
        uint8_t model;
        uint8_t control_port;
    } cases[] = {
        {MODEL_SG1000, 0xBF}, {MODEL_MARK3, 0x81}, {MODEL_SMS2, 0xBD}, {MODEL_GAME_GEAR, 0x99}, {MODEL_PBC, 0xBF},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.model));
        bus_test_machine(c.model);
        port_out(c.control_port, 0x0A);
        port_out(c.control_port, 0x87);
        EXPECT_EQ(vdp.regs[7], 0x0A);
        // Even ports of the group read the data port: set up a read of VRAM $0000.
        vdp.vram[0] = 0x5A;
        port_out(c.control_port, 0x00);
        port_out(c.control_port, 0x00);
        EXPECT_EQ(port_in(c.control_port - 1), 0x5A);
        if (c.model != MODEL_SG1000) {
            uint32_t hv = vdp_read_hv_counter(z80_state.cycles);
            EXPECT_EQ(port_in(0x7E), (hv >> 8) & 0xFF);
            EXPECT_EQ(port_in(0x40), (hv >> 8) & 0xFF);
        }
    }
}

TEST(EightBitPorts, PowerBaseConverterIoControlOnOddPorts)
{
    bus_test_machine(MODEL_PBC);
    uint8_t memory_control = io_registers[14];
    port_out(0x3E, 0x48);  // even ports: no memory control on the Mega Drive
    EXPECT_EQ(io_registers[14], memory_control);
    port_out(0x01, 0x05);
    EXPECT_EQ(io_registers[15], 0x05);
}

// FM unit ports -----------------------------------------------------------------------------

bool psg_muted(void)
{
    for (int c = 0; c < 4; c++)
        if (sn76489_state.chan_amp[c][0] || sn76489_state.chan_amp[c][1]) return false;
    return true;
}

TEST(FmUnitPorts, MasterSystemExport)
{
    bus_test_machine(MODEL_SMS2, REGION_USA);
    core_config.ym2413_mode = 1;
    FmRecorder fm;
    port_out(0xF0, 0x10);
    port_out(0xF1, 0x20);
    port_out(0xF4, 0x30);  // bit 2 set: not the FM unit
    ASSERT_EQ(fm.writes.size(), 2u);
    EXPECT_EQ(fm.writes[0].address, 0xF0u);
    EXPECT_EQ(fm.writes[1].address, 0xF1u);
    EXPECT_EQ(fm.writes[1].data, 0x20u);

    uint8_t pads = (uint8_t)io_port_read(0);
    EXPECT_EQ(port_in(0xF0), 0x5D & pads);
    EXPECT_EQ(port_in(0xF4), pads);
    io_registers[14] |= 4;  // I/O chip disabled
    EXPECT_EQ(port_in(0xF0), 0x5D);
    EXPECT_EQ(port_in(0xDC), 0xFF);

    // Without the FM unit every write is ignored and reads see the pads.
    core_config.ym2413_mode = 0;
    io_registers[14] &= ~4;
    port_out(0xF1, 0x44);
    EXPECT_EQ(fm.writes.size(), 2u);
    EXPECT_EQ(port_in(0xF0), pads);
}

TEST(FmUnitPorts, MasterSystemJapanControlPort)
{
    bus_test_machine(MODEL_SMS2, REGION_JAPAN);
    core_config.ym2413_mode = 1;
    FmRecorder fm;
    port_out(0xF2, 0x01);
    EXPECT_TRUE(psg_muted());
    ASSERT_EQ(fm.writes.size(), 1u);
    EXPECT_EQ(fm.writes[0].address, 2u);
    EXPECT_EQ(fm.writes[0].data, 1u);
    EXPECT_EQ(io_registers[6], 0x01);
    EXPECT_EQ(port_in(0xF2), 0x01);
    port_out(0xF2, 0x07);  // 3 in the low bits: both chips
    EXPECT_FALSE(psg_muted());
    EXPECT_EQ(port_in(0xF2), 0x03);

    port_out(0xF0, 0x0E);
    port_out(0xF1, 0x20);
    port_out(0xF3, 0x55);  // fully decoded: ignored
    port_out(0xC0, 0x55);
    EXPECT_EQ(fm.writes.size(), 4u);
    EXPECT_EQ(port_in(0xF0), 0xFF);  // nothing answers there
    EXPECT_EQ(port_in(0xDC), (uint8_t)io_port_read(0));
    EXPECT_EQ(fm.reads.size(), 0u);
}

TEST(FmUnitPorts, MarkThreeAudioControl)
{
    bus_test_machine(MODEL_MARK3, REGION_JAPAN);
    core_config.ym2413_mode = 1;
    FmRecorder fm;
    port_out(0xF2, 0x01);
    EXPECT_TRUE(psg_muted());
    port_out(0xF2, 0x00);
    EXPECT_FALSE(psg_muted());
    port_out(0xF0, 0x30);
    port_out(0xF5, 0x30);  // bit 2 set: ignored
    ASSERT_EQ(fm.writes.size(), 3u);
    EXPECT_EQ(fm.writes[0].address, 0xF2u);
    EXPECT_EQ(fm.writes[2].address, 0xF0u);
    EXPECT_EQ(port_in(0xF2), 0x5D);
    EXPECT_EQ(port_in(0xDC), (uint8_t)io_port_read(0));
}

TEST(FmUnitPorts, OtherModels)
{
    {
        bus_test_machine(MODEL_PBC);
        core_config.ym2413_mode = 1;
        FmRecorder fm;
        port_out(0xF1, 0x11);
        port_out(0xE1, 0x11);
        ASSERT_EQ(fm.writes.size(), 1u);
        EXPECT_EQ(fm.writes[0].address, 0xF1u);
        EXPECT_EQ(port_in(0xF8), 0x5D);
        EXPECT_EQ(port_in(0xDD), (uint8_t)io_port_read(1));
    }
    for (uint8_t model : {MODEL_SG1000, MODEL_GAME_GEAR}) {
        bus_test_machine(model);
        core_config.ym2413_mode = 1;
        FmRecorder fm;
        port_out(0xF0, 0x11);
        port_out(0xF1, 0x11);
        EXPECT_EQ(fm.writes.size(), 0u);
        EXPECT_EQ(fm.reads.size(), 0u);
    }
}

}  // namespace

}  // namespace bus_z80_test
