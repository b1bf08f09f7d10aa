// I/O chip registers, the 8-bit pad and control ports and the Game Gear ports.
#include <gtest/gtest.h>

#include "io_chip.h"
#include "io_fakes.h"
#include "machine.h"
#include "vdp.h"

namespace {

enum : uint16_t { UP = 1, DOWN = 2, LEFT = 4, RIGHT = 8, B = 0x10, C = 0x20, A = 0x40, START = 0x80 };

TEST(IoChipVersion, ResetValueFollowsRegionAndCdUnit)
{
    struct Case {
        uint8_t model, region, expect;
    } cases[] = {
        {MODEL_MEGA_DRIVE, REGION_JAPAN, 0x20},  {MODEL_MEGA_DRIVE, REGION_USA, 0xA0},
        {MODEL_MEGA_DRIVE, REGION_EUROPE, 0xE0}, {MODEL_MEGA_DRIVE, REGION_JAPAN_PAL, 0x60},
        {MODEL_MEGA_CD, REGION_USA, 0x80},       {MODEL_PICO, REGION_EUROPE, 0xE0},
    };
    for (const Case &c : cases) {
        io_test_machine(c.model, c.region, PORT_PAD, PORT_PAD);
        EXPECT_EQ(io_read(0), c.expect) << "model " << int(c.model) << " region " << int(c.region);
        io_write(0, 0x00);  // read-only
        EXPECT_EQ(io_read(0), c.expect);
    }
}

TEST(IoChipRegisters, MegaDriveResetValues)
{
    io_test_machine(MODEL_MEGA_DRIVE, REGION_USA, PORT_PAD, PORT_PAD);
    const uint8_t expect[16] = {0xA0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFB, 0, 0};
    for (int n = 0; n < 16; n++) EXPECT_EQ(io_registers[n], expect[n]) << "register " << n;
}

TEST(IoChipRegisters, SerialAndReceiveRegisterWrites)
{
    io_test_machine(MODEL_MEGA_DRIVE, REGION_USA, PORT_PAD, PORT_PAD);
    struct Case {
        uint32_t reg, value, expect;
    } cases[] = {
        {7, 0x12, 0x12}, {10, 0x34, 0x34}, {13, 0x56, 0x56},  // transmit: stored
        {8, 0x55, 0x00}, {11, 0x55, 0x00}, {14, 0x55, 0x00},  // receive: ignored
        {9, 0xFF, 0xF8}, {12, 0x07, 0x00}, {15, 0x3B, 0x38},  // serial control: low 3 bits read-only
    };
    for (const Case &c : cases) {
        io_write(c.reg, c.value);
        EXPECT_EQ(io_read(c.reg), c.expect) << "register " << c.reg;
    }
}

TEST(IoChipData, OutputBitsFromRegisterInputsFromPad)
{
    io_test_machine(MODEL_MEGA_DRIVE, REGION_USA, PORT_PAD, PORT_PAD);
    input_state.pad[0] = UP | B;
    io_write(4, 0x40);  // TH output
    io_write(1, 0x40);  // TH high
    // Bit 6 as written, bits 0-5 from the pad (Up and B pressed read 0), bit 7 from the register.
    EXPECT_EQ(io_read(1), 0x40u | (0x3Fu & ~0x11u));
    io_write(1, 0x80);                     // TH low, bit 7 set in the register
    EXPECT_EQ(io_read(1), 0x80u | 0x32u);  // TH-low row: Up (pressed), Down; bits 2-3 read 0; A, Start
    // Port C has no device.
    EXPECT_EQ(io_read(3), 0x7Fu);
    io_write(6, 0x7F);
    io_write(3, 0x2A);
    EXPECT_EQ(io_read(3), 0x2Au);
}

TEST(IoChipData, ControlWriteReachesDeviceOnlyWhenChanged)
{
    // A 6-button pad counts TH rising edges, so each control write that drives TH high
    // from low is visible as a step.
    io_test_machine(MODEL_MEGA_DRIVE, REGION_USA, PORT_PAD, PORT_PAD);
    input_state.dev[0] = DEVICE_PAD6;
    io_wire_ports();
    input_state.dev[0] = DEVICE_PAD6;
    io_write(1, 0x00);  // data TH low, TH still an input
    io_write(4, 0x40);  // TH driven low
    io_write(1, 0x40);  // rising: step 2
    EXPECT_EQ(input_pads[0].step, 2);
    io_write(4, 0x40);  // same value: the device is not called again
    io_write(4, 0x40);
    EXPECT_EQ(input_pads[0].th, 0x40);
    EXPECT_EQ(input_pads[0].step, 2);
}

TEST(IoChip8Bit, ResetValuesByModel)
{
    struct Case {
        uint8_t model, region, dd_bits, memory, control;
    } cases[] = {
        {MODEL_SG1000, REGION_JAPAN, 0x30, 0x00, 0xF5}, {MODEL_MARK3, REGION_JAPAN, 0x30, 0x00, 0xF5},
        {MODEL_SMS, REGION_USA, 0x30, 0xA8, 0xFF},      {MODEL_GAME_GEAR, REGION_EUROPE, 0x30, 0xA8, 0xFF},
        {MODEL_PBC, REGION_USA, 0x10, 0x00, 0xFF},
    };
    for (const Case &c : cases) {
        io_test_machine(c.model, c.region, PORT_PAD, PORT_PAD);
        EXPECT_EQ(io_registers[13], c.dd_bits) << int(c.model);
        EXPECT_EQ(io_registers[14], c.memory) << int(c.model);
        EXPECT_EQ(io_registers[15], c.control) << int(c.model);
        EXPECT_EQ(io_registers[0], (uint8_t)((c.region >> 1) | 0x80)) << int(c.model);
    }
}

TEST(IoChip8Bit, RegionCheckThroughIoControl)
{
    // Games drive TH (and TR) through $3F and read the levels back through $DC/$DD; a
    // Japanese console keeps only the direction bits, so every driven line reads low.
    struct Case {
        uint8_t region, control;
        uint32_t dc_tr, dd_lines;  // $DC bit 5 (port A TR); $DD bits 3 (B TR), 6 (A TH), 7 (B TH)
    } cases[] = {
        {REGION_JAPAN, 0xF5, 0x20, 0x08},  // TH outputs read low, TR inputs pulled up
        {REGION_USA, 0xF5, 0x20, 0xC8},   {REGION_EUROPE, 0xF5, 0x20, 0xC8},
        {REGION_JAPAN, 0xF0, 0x00, 0x00},                                  // every line an output
        {REGION_USA, 0xF0, 0x20, 0xC8},   {REGION_USA, 0x30, 0x20, 0x40},  // only port A TR and TH high
        {REGION_USA, 0x00, 0x00, 0x00},
    };
    for (const Case &c : cases) {
        io_test_machine(MODEL_SMS, c.region, PORT_PAD, PORT_PAD);
        io_port_control_write(1, c.control, 0);
        EXPECT_EQ(io_port_read(0) & 0x20, c.dc_tr) << int(c.region) << " " << int(c.control);
        EXPECT_EQ(io_port_read(1) & 0xC8, c.dd_lines) << int(c.region) << " " << int(c.control);
    }
}

TEST(IoChip8Bit, PadPortsCombineBothPorts)
{
    io_test_machine(MODEL_SMS, REGION_USA, PORT_PAD, PORT_PAD);
    input_state.pad[0] = UP | C;            // port A up and button 2
    input_state.pad[4] = DOWN | RIGHT | B;  // port B down, right, button 1
    EXPECT_EQ(io_port_read(0), 0xFFu & ~0x01u & ~0x20u & ~0x80u);
    // $DD: bits 0-3 port B left, right, TL, TR; bits 4-5 reset/cart; 6-7 TH of A and B.
    EXPECT_EQ(io_port_read(1), 0xFFu & ~0x02u & ~0x04u);  // B right and TL pressed
}

TEST(IoChip8Bit, RisingThLevelLatchesHCounter)
{
    io_test_machine(MODEL_SMS, REGION_USA, PORT_PAD, PORT_PAD);
    io_port_control_write(1, 0x55, 0);  // TH levels low
    vdp.hv_latch = 0;
    io_port_control_write(1, 0x75, 3420 + 160);  // port A TH rises
    EXPECT_EQ(vdp.hv_latch, 0x10000u | 10);
    vdp.hv_latch = 0;
    io_port_control_write(1, 0x75, 800);  // no change: no latch
    EXPECT_EQ(vdp.hv_latch, 0u);
    io_port_control_write(1, 0xF5, 320);  // port B TH rises
    EXPECT_EQ(vdp.hv_latch, 0x10000u | 20);
}

TEST(IoChip8Bit, MemoryControlGoesToCartridgeInverted)
{
    io_test_machine(MODEL_SMS, REGION_USA, PORT_PAD, PORT_PAD);
    io_port_control_write(0, 0xAB, 0);
    EXPECT_EQ(io_registers[14], 0xAB);
    ASSERT_EQ(io_fakes.memory_control_calls.size(), 1u);
    EXPECT_EQ(io_fakes.memory_control_calls[0], 0x54);
}

TEST(IoChipGameGear, StartButtonAndStereo)
{
    io_test_machine(MODEL_GAME_GEAR, REGION_EUROPE, PORT_PAD, PORT_NONE);
    EXPECT_EQ(gg_port_read(0), 0xE0u);
    input_state.pad[0] = START;
    EXPECT_EQ(gg_port_read(0), 0x60u);
    gg_port_write(6, 0xF0);
    ASSERT_EQ(io_fakes.stereo_masks.size(), 1u);
    EXPECT_EQ(io_fakes.stereo_masks[0], 0xF0);
    EXPECT_EQ(io_registers[6], 0xF0);
    gg_port_write(5, 0xFF);
    EXPECT_EQ(gg_port_read(5), 0xF8u);
    gg_port_write(1, 0x81);
    gg_port_write(2, 0xC2);
    EXPECT_EQ(gg_port_read(1), 0x43u | 0x81u);
    gg_port_write(0, 0x00);  // ignored
    gg_port_write(4, 0x00);
    EXPECT_EQ(gg_port_read(4), 0xFFu);
    EXPECT_EQ(gg_port_read(7), 0xFFu);
}

TEST(IoChipGameGear, MasterSystemModeIgnoresPorts)
{
    io_test_machine(MODEL_GG_SMS, REGION_USA, PORT_PAD, PORT_NONE);
    gg_port_write(6, 0x0F);
    EXPECT_TRUE(io_fakes.stereo_masks.empty());
    for (uint32_t p = 0; p < 7; p++) EXPECT_EQ(gg_port_read(p), 0xFFu);
}

}  // namespace
