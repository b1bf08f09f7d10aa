// Main 68000 handlers: open bus, lock-ups, the Z80 area, the control page, the video
// chip's port mirrors and the Pico's I/O area, on a machine set up by the core itself.
#include <cstring>

#include "bus.h"
#include "bus_test_util.h"
#include "cartridge/md_cart.h"
#include "cartridge/svp.h"
#include "io_chip.h"
#include "sound_chips/sn76489.h"
#include "vdp.h"

namespace {

class MdBus : public ::testing::Test {
protected:
    void SetUp() override { bus_test_machine(MODEL_MEGA_DRIVE); }

    // Releases the Z80 reset and takes its bus, as a game does before touching Z80 RAM.
    void hold_z80_bus()
    {
        m68k_w16(0xA11200, 0x0100);
        m68k_w16(0xA11100, 0x0100);
        ASSERT_EQ(z80_bus_state, 3);
    }
};

// Unmapped and half-mapped areas -----------------------------------------------------

TEST_F(MdBus, OpenBusShowsTheWordAtThePcOnTheAddressLane)
{
    // Bank $A0 reads the open bus while the Z80 bus is not held.
    EXPECT_EQ(m68k_r16(0xA00000), TEST_OPEN_WORD);
    EXPECT_EQ(m68k_r8(0xA00000), TEST_OPEN_WORD >> 8);
    EXPECT_EQ(m68k_r8(0xA00001), TEST_OPEN_WORD & 0xFF);
    m68k_w8(0xA00000, 0x12);
    EXPECT_EQ(z80_ram[0], 0);
    EXPECT_FALSE(m68k_halted());

    // The value follows the PC.
    reinterpret_cast<uint16_t *>(work_ram)[0x1002 >> 1] = 0x4E71;
    cpu68k_main_state.pc = TEST_PC + 2;
    EXPECT_EQ(m68k_r16(0xA00000), 0x4E71u);
}

struct LockupCase {
    const char *what;
    uint32_t address;
    int size;  // 8 or 16
    bool write;
    bool hold_bus;  // with the Z80 bus held by the 68000
    bool locks;
    uint32_t value;  // expected read value (ignored for writes)
};

const LockupCase lockup_cases[] = {
    {"unused bank $90 byte read", 0x900000, 8, false, false, true, TEST_OPEN_WORD >> 8},
    {"unused bank $90 word write", 0x900000, 16, true, false, true, 0},
    {"VDP mirror outside bits 16-18 ($C10004)", 0xC10004, 16, false, false, true, TEST_OPEN_WORD},
    {"Z80 area video chip read $A07F00", 0xA07F00, 8, false, true, true, TEST_OPEN_WORD >> 8},
    {"Z80 area video chip word read $A07F00", 0xA07F00, 16, false, true, true, (TEST_OPEN_WORD >> 8) * 0x101},
    {"Z80 area write $A0FF00 (bits 8-14 are $7F)", 0xA0FF00, 8, true, true, true, 0},
    {"Z80 area read $A0FF00 (bits 8-15 are $FF)", 0xA0FF00, 8, false, true, false, 0xFF},
    {"Z80 area word read $A06100", 0xA06100, 16, false, true, false, 0xFFFF},
    {"control page $A1F000 read", 0xA1F000, 8, false, false, true, TEST_OPEN_WORD >> 8},
    {"control page $A10200 write", 0xA10200, 16, true, false, true, 0},
    {"control page $A11300 read", 0xA11300, 16, false, false, false, TEST_OPEN_WORD},
    {"control page $A14400 write", 0xA14400, 8, true, false, false, 0},
    {"control page $A10020 read", 0xA10021, 8, false, false, false, TEST_OPEN_WORD & 0xFF},
    {"HV counter byte write", 0xC00008, 8, true, false, true, 0},
    {"HV counter word write (mirror $C0000E)", 0xC0000E, 16, true, false, true, 0},
    {"PSG byte read", 0xC00011, 8, false, false, true, TEST_OPEN_WORD & 0xFF},
    {"PSG word read", 0xC00010, 16, false, false, true, TEST_OPEN_WORD},
    {"VDP port $20 read", 0xC00020, 16, false, false, true, TEST_OPEN_WORD},
    {"VDP port $FF write", 0xD800FF, 8, true, false, true, 0},
    {"VDP port $18 read", 0xC00018, 16, false, false, false, TEST_OPEN_WORD},
    {"VDP port $1F write", 0xC0001F, 8, true, false, false, 0},
};

TEST_F(MdBus, LockUpsHaltTheCpuAndReadTheOpenBus)
{
    for (const LockupCase &c : lockup_cases) {
        for (int no_lock_ups = 0; no_lock_ups < 2; no_lock_ups++) {
            SCOPED_TRACE(std::string(c.what) + (no_lock_ups ? " (lock-ups off)" : ""));
            bus_test_machine(MODEL_MEGA_DRIVE);
            core_config.no_lock_ups = (uint8_t)no_lock_ups;
            if (c.hold_bus) hold_z80_bus();
            uint32_t got = 0;
            if (c.write) {
                if (c.size == 8) m68k_w8(c.address, 0x55);
                else m68k_w16(c.address, 0x5555);
            } else {
                got = c.size == 8 ? m68k_r8(c.address) : m68k_r16(c.address);
                EXPECT_EQ(got, c.value);
            }
            EXPECT_EQ(m68k_halted(), c.locks && !no_lock_ups);
        }
    }
}

TEST_F(MdBus, LockUpEndsTheRunningSlice)
{
    cpu68k_main_state.cycles = 1000;
    cpu68k_main_state.run_target = 5000;
    m68k_r8(0x900000);
    EXPECT_TRUE(m68k_halted());
    EXPECT_EQ(cpu68k_main_state.cycles, 5000u);

    // Outside a run call there is no slice: the counter stays.
    bus_test_machine(MODEL_MEGA_DRIVE);
    cpu68k_main_state.cycles = 1000;
    m68k_w16(0x900000, 0);
    EXPECT_TRUE(m68k_halted());
    EXPECT_EQ(cpu68k_main_state.cycles, 1000u);
}

// Z80 area and bus arbitration -------------------------------------------------------------

TEST_F(MdBus, BusRequestRegisterShowsTheGrant)
{
    // Bit 0 of $A11100 (bit 8 of the word) reads 1 until the bus is granted.
    EXPECT_EQ(m68k_r8(0xA11100), (TEST_OPEN_WORD >> 8) | 1);
    EXPECT_EQ(m68k_r8(0xA11101), TEST_OPEN_WORD & 0xFF);
    EXPECT_EQ(m68k_r16(0xA11100), TEST_OPEN_WORD | 0x100);

    // An odd-address byte write does nothing; a word write with bit 8 requests.
    m68k_w8(0xA11101, 0x01);
    EXPECT_EQ(z80_bus_state, 0);
    m68k_w16(0xA11100, 0x0100);
    EXPECT_EQ(z80_bus_state, 2);
    // Requested while the Z80 is held in reset: Z80 RAM stays hidden.
    EXPECT_EQ(m68k_r16(0xA00000), TEST_OPEN_WORD);

    // Releasing the reset now shows Z80 RAM at once.
    m68k_w8(0xA11201, 0x01);  // odd address: ignored
    EXPECT_EQ(z80_bus_state, 2);
    uint32_t z80_time = z80_state.cycles;
    m68k_w8(0xA11200, 0x01);
    EXPECT_EQ(z80_bus_state, 3);
    EXPECT_EQ(z80_state.cycles, z80_time) << "the Z80 must not run while its bus is taken";
    EXPECT_EQ(m68k_r8(0xA11100), (TEST_OPEN_WORD >> 8) & 0xFE);
    EXPECT_EQ(m68k_r16(0xA11100), TEST_OPEN_WORD & ~0x100u);
    z80_ram[0x123] = 0x77;
    EXPECT_EQ(m68k_r8(0xA00123), 0x77u);

    // Giving the bus back hides it again.
    m68k_w8(0xA11100, 0x00);
    EXPECT_EQ(z80_bus_state, 1);
    EXPECT_EQ(m68k_r16(0xA00000), TEST_OPEN_WORD);
}

TEST_F(MdBus, Z80AreaDecodesRamFmAndMirrors)
{
    hold_z80_bus();
    FmRecorder fm;

    m68k_w8(0xA00010, 0x5A);
    EXPECT_EQ(z80_ram[0x10], 0x5A);
    // Bits 13-14 decode: $A02010 and $A08010 are the same byte.
    EXPECT_EQ(m68k_r8(0xA02010), 0x5Au);
    EXPECT_EQ(m68k_r8(0xA08010), 0x5Au);
    EXPECT_EQ(m68k_r16(0xA00010), 0x5A5Au);
    // A word write stores its high byte.
    m68k_w16(0xA01FFE, 0x1234);
    EXPECT_EQ(z80_ram[0x1FFE], 0x12);
    EXPECT_EQ(z80_ram[0x1FFF], 0);

    uint32_t t0 = cpu68k_main_state.cycles;
    EXPECT_EQ(m68k_r8(0xA04001), 0x5Du);
    EXPECT_EQ(m68k_r16(0xA0C002), 0x5D5Du);
    m68k_w8(0xA04002, 0x2B);
    m68k_w16(0xA05FFD, 0xC7FF);
    ASSERT_EQ(fm.reads.size(), 2u);
    ASSERT_EQ(fm.writes.size(), 2u);
    EXPECT_EQ(fm.reads[0].address, 1u);
    EXPECT_EQ(fm.reads[1].address, 2u);
    EXPECT_EQ(fm.writes[0].address, 2u);
    EXPECT_EQ(fm.writes[0].data, 0x2Bu);
    EXPECT_EQ(fm.writes[1].address, 1u);
    EXPECT_EQ(fm.writes[1].data, 0xC7u);
    // The chip sees the time after the access's own clock.
    EXPECT_EQ(fm.reads[0].time, t0 + 7);
    EXPECT_EQ(fm.writes[1].time, t0 + 28);

    // Reads of $A06000-$A07EFF give 0xFF; writes outside the bank register are ignored.
    EXPECT_EQ(m68k_r8(0xA06000), 0xFFu);
    EXPECT_EQ(m68k_r8(0xA07EFF), 0xFFu);
    m68k_w8(0xA06100, 1);
    EXPECT_EQ(z80_bank, 0u);
    EXPECT_FALSE(m68k_halted());
}

TEST_F(MdBus, EveryZ80AreaAccessCostsOneClock)
{
    hold_z80_bus();
    uint32_t start = cpu68k_main_state.cycles;
    for (int i = 0; i < 100; i++) m68k_r8(0xA00000 + i);
    EXPECT_EQ(cpu68k_main_state.cycles - start, 700u);

    start = cpu68k_main_state.cycles;
    m68k_r16(0xA00000);
    m68k_w16(0xA00000, 0);
    m68k_w8(0xA06000, 0);
    EXPECT_EQ(cpu68k_main_state.cycles - start, 21u);

    // The clock is 68000 time and follows the CPU's speed ratio.
    cpu68k_main_state.speed_ratio = 0x200000;
    start = cpu68k_main_state.cycles;
    m68k_r8(0xA00000);
    EXPECT_EQ(cpu68k_main_state.cycles - start, 14u);
}

TEST_F(MdBus, BankRegisterShiftsInOneBitPerWrite)
{
    hold_z80_bus();
    // Nine writes, lowest address bit (A15) first, load $9A8000 = bits 1,0,0,1,1,0,1,0,1 of A23-A15.
    const uint32_t target = 0x9A8000;
    for (int bit = 15; bit <= 23; bit++) m68k_w8(0xA06000 + (bit & 0xFF), (target >> bit) & 1);
    EXPECT_EQ(z80_bank, target);
    // Only bit 0 of the byte counts; a word write uses its high byte.
    m68k_w8(0xA060FF, 0xFE);
    EXPECT_EQ(z80_bank, (target >> 1) & 0xFF8000);
    m68k_w16(0xA06000, 0x0100);
    EXPECT_EQ(z80_bank, (((target >> 1) & 0xFF8000) >> 1 | 0x800000) & 0xFF8000);
    m68k_w16(0xA06000, 0x0001);
    EXPECT_EQ(z80_bank & 0x800000, 0u);
}

// Control page ------------------------------------------------------------------------------

TEST_F(MdBus, IoRegistersSitAtTheOddAddresses)
{
    EXPECT_EQ(m68k_r8(0xA10001), io_registers[0]);
    EXPECT_EQ(m68k_r8(0xA10000), io_registers[0]);
    EXPECT_EQ(m68k_r16(0xA10000), io_registers[0] * 0x101u);
    EXPECT_EQ(m68k_r8(0xA1001F), io_registers[15]);

    m68k_w8(0xA1000F, 0x12);  // port B transmit register
    EXPECT_EQ(io_registers[7], 0x12);
    m68k_w8(0xA1000E, 0x34);  // even address: ignored
    EXPECT_EQ(io_registers[7], 0x12);
    m68k_w16(0xA10014, 0xAB56);  // word write: low byte into register 10
    EXPECT_EQ(io_registers[10], 0x56);
    m68k_w8(0xA10021, 0x99);  // past the register file: ignored
    EXPECT_EQ(m68k_r8(0xA10021), TEST_OPEN_WORD & 0xFF);
    EXPECT_FALSE(m68k_halted());
}

uint32_t fake_time_read(uint32_t address) { return 0xBE00 | (address & 0xFF); }
uint32_t time_write_address, time_write_data;
void fake_time_write(uint32_t address, uint32_t data)
{
    time_write_address = address;
    time_write_data = data;
}

TEST_F(MdBus, TimeRegistersGoToTheCartridge)
{
    md_cart.hw.time_read = nullptr;
    EXPECT_EQ(m68k_r16(0xA13000), TEST_OPEN_WORD);
    EXPECT_EQ(m68k_r8(0xA13001), TEST_OPEN_WORD & 0xFF);

    md_cart.hw.time_read = fake_time_read;
    EXPECT_EQ(m68k_r16(0xA130F0), 0xBEF0u);
    EXPECT_EQ(m68k_r8(0xA130F0), 0xBEu);
    EXPECT_EQ(m68k_r8(0xA130F1), 0xF1u);

    void (*saved)(uint32_t, uint32_t) = md_cart.hw.time_write;
    md_cart.hw.time_write = fake_time_write;
    m68k_w8(0xA130F3, 0x05);
    EXPECT_EQ(time_write_address, 0xA130F3u);
    EXPECT_EQ(time_write_data, 0x05u);
    m68k_w16(0xA130F4, 0x1234);
    EXPECT_EQ(time_write_address, 0xA130F4u);
    EXPECT_EQ(time_write_data, 0x1234u);
    md_cart.hw.time_write = saved;
    md_cart.hw.time_read = nullptr;
}

TEST_F(MdBus, BootRomSwitchOnlyWithTheBiosOption)
{
    std::memset(boot_rom, 0xEE, sizeof boot_rom);
    bios_state = BIOS_MD_BOOT_ROM;
    uint16_t *cart_bank0 = cpu68k_main_state.memory_map[0].base;

    // Option off: open bus, writes ignored.
    EXPECT_EQ(m68k_r8(0xA14101), TEST_OPEN_WORD & 0xFF);
    m68k_w8(0xA14101, 0);
    EXPECT_EQ(cpu68k_main_state.memory_map[0].base, cart_bank0);

    core_config.bios = 1;
    EXPECT_EQ(m68k_r8(0xA14101), ((TEST_OPEN_WORD >> 8) & 0xFE) | 1);
    m68k_w8(0xA14100, 0);  // even address: ignored
    EXPECT_EQ(cpu68k_main_state.memory_map[0].base, cart_bank0);
    m68k_w8(0xA14101, 0);
    EXPECT_EQ(cpu68k_main_state.memory_map[0].base, reinterpret_cast<uint16_t *>(boot_rom));
    EXPECT_EQ(m68k_r8(0xA14101), (TEST_OPEN_WORD >> 8) & 0xFE);
    m68k_w8(0xA14101, 1);
    EXPECT_EQ(cpu68k_main_state.memory_map[0].base, cart_bank0);
    bios_state = 0;
}

TEST_F(MdBus, SvpPageWithoutAnSvpIsOpenBus)
{
    ASSERT_EQ(svp_record, nullptr);
    for (uint32_t a : {0xA15000u, 0xA15002u, 0xA15004u, 0xA15006u}) {
        EXPECT_EQ(m68k_r16(a), TEST_OPEN_WORD);
        EXPECT_EQ(m68k_r8(a + 1), TEST_OPEN_WORD & 0xFF);
        m68k_w16(a, 0x1234);
        m68k_w8(a + 1, 0x56);
    }
    EXPECT_FALSE(m68k_halted());
}

TEST_F(MdBus, SvpPageReachesTheDspRegisters)
{
    static SvpRecord record;
    std::memset(&record.ssp, 0, sizeof record.ssp);
    svp_record = &record;
    record.ssp.emu_status = SSP_WAIT_XST;
    record.ssp.gr[SSP_PM0] = 0x0001u << 16;

    m68k_w16(0xA15002, 0xCAFE);
    EXPECT_EQ(record.ssp.gr[SSP_XST] >> 16, 0xCAFEu);
    EXPECT_EQ(record.ssp.gr[SSP_PM0] >> 16, 0x0003u);
    EXPECT_EQ(record.ssp.emu_status & SSP_WAIT_XST, 0u);
    m68k_w8(0xA15000, 0x11);  // byte writes are ignored
    EXPECT_EQ(record.ssp.gr[SSP_XST] >> 16, 0xCAFEu);

    EXPECT_EQ(m68k_r16(0xA15000), 0xCAFEu);
    EXPECT_EQ(m68k_r8(0xA15002), 0xCAu);
    EXPECT_EQ(m68k_r8(0xA15003), 0xFEu);
    // The status word clears its bit 0 when read.
    EXPECT_EQ(m68k_r16(0xA15004), 0x0003u);
    EXPECT_EQ(m68k_r16(0xA15004), 0x0002u);
    EXPECT_EQ(m68k_r16(0xA15008), TEST_OPEN_WORD);
    svp_record = nullptr;
}

TEST_F(MdBus, GateArrayPageOnlyOnTheMegaCd)
{
    // No Mega CD: open bus, writes ignored, no lock-up.
    EXPECT_EQ(m68k_r16(0xA1200E), TEST_OPEN_WORD);
    EXPECT_EQ(m68k_r8(0xA12001), TEST_OPEN_WORD & 0xFF);
    m68k_w16(0xA1200E, 0x0102);
    EXPECT_EQ(m68k_r16(0xA1200E), TEST_OPEN_WORD);
    EXPECT_FALSE(m68k_halted());

    // The Mega CD's main-CPU flag byte takes the low byte of a word write.
    bus_test_machine(MODEL_MEGA_CD);
    m68k_w16(0xA1200E, 0x0102);
    EXPECT_EQ(m68k_r8(0xA1200E), 0x02u);
    EXPECT_FALSE(m68k_halted());
}

// Video chip ports ------------------------------------------------------------------------------

TEST_F(MdBus, VideoPortsRepeatEvery256BytesInTheFourBanks)
{
    const uint32_t control_ports[] = {0xC00004, 0xC00006, 0xC80104, 0xD0FF06, 0xD81204};
    int reg = 0;
    for (uint32_t a : control_ports) {
        SCOPED_TRACE(a);
        uint32_t value = 0x0700 | (uint32_t)(++reg * 2);
        m68k_w16(a, 0x8000 | value);
        EXPECT_EQ(vdp.regs[7], value & 0xFF);
    }
    // A byte write puts the byte in both halves: $8787 sets register 7 to $87.
    m68k_w8(0xC00005, 0x87);
    EXPECT_EQ(vdp.regs[7], 0x87);

    // Data port: write a VRAM word through one mirror, read it through another.
    m68k_w16(0xC00004, 0x4000);
    m68k_w16(0xC00004, 0x0000);
    m68k_w16(0xC80102, 0x1234);
    m68k_w16(0xD00004, 0x0000);
    m68k_w16(0xD00004, 0x0000);
    EXPECT_EQ(m68k_r16(0xD80000), 0x1234u);
    m68k_w16(0xC00004, 0x0000);
    m68k_w16(0xC00004, 0x0000);
    EXPECT_EQ(m68k_r8(0xC00003), 0x34u);
    m68k_w16(0xC00004, 0x0000);
    m68k_w16(0xC00004, 0x0000);
    EXPECT_EQ(m68k_r8(0xC00000), 0x12u);
}

TEST_F(MdBus, StatusAndCounterReads)
{
    uint32_t status = vdp_read_status_68k(cpu68k_main_state.cycles);
    // Bits 2-7 of the byte (10-15 of the word) come from the open bus.
    EXPECT_EQ(m68k_r8(0xC00004), ((TEST_OPEN_WORD >> 8) & 0xFC) | ((status >> 8) & 3));
    EXPECT_EQ(m68k_r16(0xC00006), (TEST_OPEN_WORD & 0xFC00) | (status & 0x3FF));
    EXPECT_EQ(m68k_r8(0xC00005), status & 0xFF);

    uint32_t hv = vdp_read_hv_counter(cpu68k_main_state.cycles);
    EXPECT_EQ(m68k_r16(0xC00008), hv);
    EXPECT_EQ(m68k_r8(0xC8000C), hv >> 8);
    EXPECT_EQ(m68k_r8(0xD0000F), hv & 0xFF);
    EXPECT_FALSE(m68k_halted());
}

TEST_F(MdBus, PsgTakesOddBytesAndWords)
{
    sn76489_state.latch = 0;
    m68k_w8(0xC00010, 0xD0);  // even address: ignored
    EXPECT_EQ(sn76489_state.latch, 0);
    m68k_w8(0xC00011, 0xD0);  // latch register 5 (channel 2 volume)
    EXPECT_EQ(sn76489_state.latch, 5);
    m68k_w16(0xC80116, 0x12B0);  // word: its low byte, latch register 3
    EXPECT_EQ(sn76489_state.latch, 3);
    EXPECT_FALSE(m68k_halted());
}

// Sega Pico ------------------------------------------------------------------------------------

TEST(PicoBus, IoAreaByteTable)
{
    bus_test_machine(MODEL_PICO, REGION_EUROPE);
    input_state.pad[0] = 0x0081;
    input_state.analog[0][0] = 0x0123;
    input_state.analog[0][1] = 0x02F4;
    pico_page = 3;
    struct {
        uint32_t address, value;
    } cases[] = {
        {0x800001, 0x60},
        {0x800003, 0x7E},
        {0x800005, 0x01},
        {0x800007, 0x23},
        {0x800009, 0x02},
        {0x80000B, 0xF4},
        {0x80000D, 0x07},
        {0x800010, 0xFF},
        {0x800011, 0xFF},
        {0x800012, 0x80},
        {0x800013, TEST_OPEN_WORD & 0xFF},
        {0x800000, TEST_OPEN_WORD >> 8},
        {0x80010D, 0x07},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(m68k_r8(c.address), c.value);
    }
    EXPECT_EQ(m68k_r16(0x800006), (TEST_OPEN_WORD & 0xFF00) | 0x23) << "the even byte is open bus";
    EXPECT_EQ(m68k_r16(0x800010), 0xFFFFu);
    EXPECT_EQ(m68k_r16(0x800012), 0x8000u | (TEST_OPEN_WORD & 0xFF));

    pico_page = 0;  // closed book
    EXPECT_EQ(m68k_r8(0x80000D), 0x00u);
    pico_page = 7;
    EXPECT_EQ(m68k_r8(0x80000D), 0x7Fu);
    region_bits = REGION_JAPAN;
    EXPECT_EQ(m68k_r8(0x800001), 0x00u);

    // Writes are ignored; the control page is open bus on the Pico.
    m68k_w8(0x800003, 0);
    EXPECT_EQ(m68k_r16(0xA11100), TEST_OPEN_WORD);
    m68k_w16(0xA11100, 0x0100);
    EXPECT_EQ(z80_bus_state, 0);
    EXPECT_FALSE(m68k_halted());
    pico_page = 0;
}

}  // namespace
