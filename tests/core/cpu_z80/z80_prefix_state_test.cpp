// Long DD / FD chains must not hold a run call past its target, and the saved
// block and the debugger's register writes must keep registers in range.
#include "z80_fixture.h"

namespace {

// A run call over memory full of DD bytes returns, with a bounded overshoot,
// and the time it consumed is charged.
TEST_F(Z80Test, PrefixFloodStillReturnsByTheTarget)
{
    for (uint8_t prefix : {0xDD, 0xFD}) {
        SetUp();
        memset(z80_test_bus.memory, prefix, sizeof z80_test_bus.memory);
        uint32_t target = 0;
        for (int call = 0; call < 200; call++) {
            target += 3420;  // one video line
            z80_execute_until(target);
            EXPECT_GE(z80_state.cycles, target);
            EXPECT_LT(z80_state.cycles - target, 20u * 60) << "overshoot of call " << call;
        }
        // Each prefix cost 4 T-states: the whole run went through about
        // cycles / 60 bytes of memory.
        EXPECT_NEAR((double)z80_state.pc, (double)(z80_state.cycles / 60 % 0x10000), 2.0);
    }
}

struct ChainCase {
    const char *name;
    int dd_count;
    uint8_t last_prefix;
    uint32_t slice;  // master clocks per run call
};

// A long chain split across run calls ends with the cost, R and register of
// the same chain run in one call: every prefix 4 T-states, R + 2, the last
// prefix choosing the register.
TEST_F(Z80Test, SplitChainKeepsCostRAndRegister)
{
    const ChainCase cases[] = {
        {"short chain in one slice", 3, 0xDD, 100000}, {"long chain in one slice", 100, 0xDD, 100000},
        {"long chain, tight slices", 100, 0xDD, 1},    {"long chain, line slices", 300, 0xFD, 3420},
        {"short chain, tight slices", 3, 0xFD, 1},
    };
    for (const ChainCase &c : cases) {
        SetUp();
        uint32_t a = 0x1000;
        for (int n = 0; n < c.dd_count; n++) z80_test_bus.memory[a++] = n % 2 ? 0xFD : 0xDD;
        z80_test_bus.memory[a++] = c.last_prefix;
        poke(a, {0x21, 0x34, 0x12});  // LD IX/IY,0x1234
        uint32_t end = a + 3;
        z80_state.pc = 0x1000;
        z80_state.iff1 = 1;
        z80_state.im = 1;
        // The run stops where the chain should end, so nothing after it runs.
        const uint32_t expected = (uint32_t)c.dd_count * 60 + 14 * T;
        int calls = 0;
        while (z80_state.pc != end && calls < 100000) {
            uint32_t target = z80_state.cycles + c.slice;
            z80_execute_until(target < expected ? target : expected);
            // A line raised mid-chain waits for the whole instruction.
            z80_set_irq_line(1);
            calls++;
            if (z80_state.pc != end) {
                EXPECT_NE(z80_state.pc, 0x38u) << c.name;
            }
        }
        if (c.slice >= expected) {
            EXPECT_EQ(calls, 1) << c.name;
        } else if (c.dd_count > 16) {
            EXPECT_GT(calls, 1) << c.name << ": a long chain returns at the target";
        }
        EXPECT_EQ(z80_state.cycles, expected) << c.name;
        EXPECT_EQ(z80_state.r, 2) << c.name;
        EXPECT_EQ(c.last_prefix == 0xDD ? z80_state.ix : z80_state.iy, 0x1234u) << c.name;
        EXPECT_EQ(c.last_prefix == 0xDD ? z80_state.iy : z80_state.ix, 0u) << c.name;
        EXPECT_EQ(step(), 195u) << c.name << ": accepted right after the instruction";
    }
}

TEST_F(Z80Test, SaveStateLayout)
{
    z80_state.pc = 0x1234;
    z80_state.sp = 0xFFFE;
    z80_state.af = 0xA5C3;
    z80_state.hl2 = 0x4321;
    z80_state.r = 0x7E;
    z80_state.r2 = 0x80;
    z80_state.iff2 = 1;
    z80_state.im = 2;
    z80_state.i = 0x3F;
    z80_state.irq_line = 1;
    z80_state.after_ei = 1;
    z80_state.cycles = 0xDEADBEEF;
    uint8_t block[Z80_STATE_SIZE + 4];
    memset(block, 0xCC, sizeof block);
    ASSERT_EQ(z80_save_state(block), (uint32_t)Z80_STATE_SIZE);
    const uint8_t head[] = {0x34, 0x12, 0, 0, 0xFE, 0xFF, 0, 0, 0xC3, 0xA5, 0, 0};
    EXPECT_EQ(memcmp(block, head, sizeof head), 0);
    EXPECT_EQ(block[48], 0x21);
    EXPECT_EQ(block[49], 0x43);
    const uint8_t bytes[] = {0x7E, 0x80, 0, 1, 0, 2, 0x3F, 0, 0, 1, 1, 0};
    EXPECT_EQ(memcmp(block + 52, bytes, sizeof bytes), 0);
    const uint8_t cycles[] = {0xEF, 0xBE, 0xAD, 0xDE};
    EXPECT_EQ(memcmp(block + 64, cycles, sizeof cycles), 0);
    for (int k = 68; k < (int)Z80_STATE_SIZE; k++)
        EXPECT_EQ(block[k], 0) << "byte " << k;  // no host addresses in a saved file
    EXPECT_EQ(block[Z80_STATE_SIZE], 0xCC);

    // Round trip.
    Z80State saved = z80_state;
    z80_core_init(nullptr, nullptr);
    ASSERT_EQ(z80_load_state(block, Z80_STATE_SIZE), (uint32_t)Z80_STATE_SIZE);
    EXPECT_EQ(memcmp(&z80_state, &saved, offsetof(Z80State, context)), 0);
}

TEST_F(Z80Test, LoadStateMasksOutOfRangeValues)
{
    uint8_t block[Z80_STATE_SIZE];
    memset(block, 0xFF, sizeof block);
    Z80IrqAck ack = z80_state.irq_ack;
    ASSERT_EQ(z80_load_state(block, sizeof block), (uint32_t)Z80_STATE_SIZE);
    for (int reg = Z80_REG_PC; reg <= Z80_REG_HL2; reg++)
        EXPECT_EQ(z80_read_register(reg), 0xFFFFu) << "register index " << reg;
    EXPECT_EQ(z80_state.iff1, 1);
    EXPECT_EQ(z80_state.iff2, 1);
    EXPECT_EQ(z80_state.halt, 1);
    EXPECT_EQ(z80_state.after_ei, 1);
    EXPECT_EQ(z80_state.r2, 0x80);
    EXPECT_EQ(z80_state.irq_ack, ack);
    EXPECT_EQ(z80_state.reserved0 | z80_state.reserved1, 0);
    EXPECT_EQ(z80_state.reserved2, 0u);

    // The restored CPU runs: fetches at 0xFFFF stay inside the page table,
    // an interrupt in mode 0xFF is served as mode 0.
    z80_state.cycles = 0;
    z80_execute_until(10000);
    EXPECT_LE(z80_state.pc, 0xFFFFu);
    EXPECT_LE(z80_state.sp, 0xFFFFu);
}

TEST_F(Z80Test, ShortStateIsRefusedUnchanged)
{
    uint8_t block[Z80_STATE_SIZE];
    memset(block, 0x11, sizeof block);
    z80_state.pc = 0x4242;
    EXPECT_EQ(z80_load_state(block, Z80_STATE_SIZE - 1), 0u);
    EXPECT_EQ(z80_load_state(nullptr, Z80_STATE_SIZE), 0u);
    EXPECT_EQ(z80_state.pc, 0x4242u);
}

TEST_F(Z80Test, RegisterWritesKeepTheirWidth)
{
    struct {
        int index;
        uint32_t write, read;
    } cases[] = {
        {Z80_REG_PC, 0x12345678, 0x5678},
        {Z80_REG_SP, 0xFFFFFFFF, 0xFFFF},
        {Z80_REG_IX, 0x10000, 0},
        {Z80_REG_HL2, 0xABCDEF, 0xCDEF},
        {Z80_REG_I, 0x1FF, 0xFF},
        {Z80_REG_R, 0x1FF, 0xFF},
        {Z80_REG_R, 0x7F, 0x7F},
        {Z80_REG_IFF1, 5, 1},
        {Z80_REG_IM, 7, 0},
        {Z80_REG_IM, 2, 2},
        {Z80_REG_COUNT, 5, 0},
        {-1, 5, 0},
    };
    for (const auto &c : cases) {
        z80_write_register(c.index, c.write);
        EXPECT_EQ(z80_read_register(c.index), c.read) << "register index " << c.index;
    }
    // A debugger-set PC beyond 16 bits does not reach past the page table.
    z80_write_register(Z80_REG_PC, 0xFFFFFFFF);
    step();
    EXPECT_EQ(z80_state.pc, 0u);
}

}  // namespace
