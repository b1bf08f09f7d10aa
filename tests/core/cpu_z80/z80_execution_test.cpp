// The run loop: initialisation and reset, targets, the EI delay, HALT and R,
// interrupt acceptance in each mode, NMI edges, address wrap-around and page
// swaps, and the order of bus accesses.
#include <string>

#include "z80_fixture.h"

namespace {

TEST_F(Z80Test, InitClearsEverythingButZ)
{
    // Garbage in the whole structure first, so a zero found below must have been written by the
    // initialisation and cannot be left over from the fixture.
    memset(&z80_state, 0xA5, sizeof z80_state);
    z80_core_init(nullptr, nullptr);
    // A is 0 and F holds only the Z flag, bit 6. This is the one register with a nonzero start
    // value, which is why the loop below skips it.
    EXPECT_EQ(z80_state.af, 0x0040u);
    for (int reg = Z80_REG_PC; reg < Z80_REG_COUNT; reg++)
        if (reg != Z80_REG_AF) {
            EXPECT_EQ(z80_read_register(reg), 0u) << "register index " << reg;
        }
    EXPECT_EQ(z80_state.cycles, 0u);
    EXPECT_EQ(z80_state.irq_line, 0);
    EXPECT_EQ(z80_state.nmi_line, 0);
    EXPECT_EQ(z80_state.after_ei, 0);
}

TEST_F(Z80Test, ResetKeepsGeneralRegistersLinesAndCycles)
{
    z80_state.pc = 0x1234;
    z80_state.sp = 0xDFF0;
    z80_state.hl = 0x5555;
    z80_state.ix = 0x6666;
    z80_state.hl2 = 0x7777;
    z80_state.i = 0x12;
    z80_state.r = 0x34;
    z80_state.iff1 = z80_state.iff2 = 1;
    z80_state.im = 2;
    z80_state.halt = 1;
    z80_state.irq_line = 1;
    z80_state.cycles = 999;
    z80_core_reset();
    EXPECT_EQ(z80_state.pc, 0u);
    EXPECT_EQ(z80_state.i, 0);
    EXPECT_EQ(z80_state.r, 0);
    // The four fields are joined with OR, so a single one left nonzero fails the check.
    EXPECT_EQ(z80_state.iff1 | z80_state.iff2 | z80_state.halt | z80_state.im, 0);
    EXPECT_EQ(z80_state.sp, 0xDFF0u);
    EXPECT_EQ(z80_state.hl, 0x5555u);
    EXPECT_EQ(z80_state.ix, 0x6666u);
    EXPECT_EQ(z80_state.hl2, 0x7777u);
    // The line is an input level owned by the caller, so a reset of the core must not drop it.
    EXPECT_EQ(z80_state.irq_line, 1);
    // Run targets are absolute cycle values, so a reset that cleared the counter would put the
    // core behind its caller's time.
    EXPECT_EQ(z80_state.cycles, 999u);
}

TEST_F(Z80Test, TargetNotAheadRunsNothingAndAcceptsNothing)
{
    z80_state.cycles = 1000;
    // Everything needed for an acceptance is in place, so only the target check holds the
    // interrupt back.
    z80_state.iff1 = z80_state.iff2 = 1;
    z80_state.im = 1;
    z80_state.irq_line = 1;
    // The target 1000 equals the current count and must be treated as already reached. The rows
    // share one machine because none of them may change it.
    for (uint32_t target : {0u, 500u, 1000u}) {
        z80_execute_until(target);
        EXPECT_EQ(z80_state.pc, 0u);
        EXPECT_EQ(z80_state.cycles, 1000u);
        EXPECT_EQ(z80_state.iff1, 1);
    }
}

TEST_F(Z80Test, EiDelaysAcceptanceByOneInstruction)
{
    struct {
        std::initializer_list<uint8_t> program;
        int instructions_before_acceptance;
    } cases[] = {
        {{0xFB, 0x00, 0x00, 0x00}, 2},        // EI, NOP
        {{0xFB, 0xFB, 0x00, 0x00}, 3},        // EI, EI, NOP
        {{0xFB, 0xFB, 0xFB, 0x00, 0x00}, 4},  // a run of EI keeps deferring
    };
    for (const auto &c : cases) {
        // The framework calls SetUp once per test, so table-driven tests call it again to give
        // each row a fresh machine.
        SetUp();
        poke(0, c.program);
        z80_state.sp = 0x8000;
        z80_state.im = 1;
        z80_state.irq_line = 1;
        for (int n = 0; n < c.instructions_before_acceptance; n++) EXPECT_EQ(step(), 4 * T) << "instruction " << n;
        // The acceptance takes a step of its own: 13 T-states, or 195 cycles at 15 cycles per
        // T-state.
        EXPECT_EQ(step(), 195u);
        EXPECT_EQ(z80_state.pc, 0x0038u);
        // The programs start at 0 and consist of one-byte instructions, so the low byte of the
        // pushed return address equals the number of instructions run before the acceptance.
        EXPECT_EQ(peek(0x7FFE), c.instructions_before_acceptance);
    }
}

TEST_F(Z80Test, HaltRepeatsAtFourTStatesAndCountsR)
{
    // The same count whether the loop is run in one call or one step at a time.
    for (uint32_t target : {60u * 1000, 60u * 1000 + 1, 59u}) {
        SetUp();
        poke(0x100, {0x76});
        z80_state.pc = 0x100;
        z80_execute_until(target);
        // Rounded up, because a repeat that starts before the target is completed: 60000 gives
        // 1000 repeats, 60001 gives 1001 and 59 gives 1.
        uint32_t reps = (target + 59) / 60;
        EXPECT_EQ(z80_state.cycles, reps * 60);
        // The r field counts through all eight bits, so 1000 repeats leave 1000 mod 256 = 232.
        // Holding bit 7 still is a matter for LD A,R, tested further down.
        EXPECT_EQ(z80_state.r, (uint8_t)reps);
        EXPECT_EQ(z80_state.pc, 0x100u);
        EXPECT_EQ(z80_state.halt, 1);
        EXPECT_EQ(z80_bus.open_bus, 0x76);

        // The same program again, now with one call per instruction. A shortcut that counts many
        // repeats inside one call must reach these same values.
        SetUp();
        poke(0x100, {0x76});
        z80_state.pc = 0x100;
        while (z80_state.cycles < target) step();
        EXPECT_EQ(z80_state.cycles, reps * 60);
        EXPECT_EQ(z80_state.r, (uint8_t)reps);
    }
}

// A JP or JR to its own address (an idle loop), at a plain address and across the top of
// the space, and with a prefix: one call and one step at a time end alike.
TEST_F(Z80Test, JumpToItselfRepeatsAndCountsR)
{
    struct Case {
        uint32_t at;
        std::initializer_list<uint8_t> code;
        // cost is in cycles, and fetches counts opcode bytes including a prefix, which is the
        // amount R advances per pass.
        uint32_t cost, fetches;  // per pass
    };
    // The relative jumps count back from the end of the instruction: 18 FE goes back 2 bytes, and
    // the prefixed form goes back 3 with FD so that it lands on its prefix again. At FFFE the high
    // byte of the JP operand is read from address 0.
    const Case cases[] = {{0x100, {0xC3, 0x00, 0x01}, 10 * T, 1},
                          {0xFFFE, {0xC3, 0xFE, 0xFF}, 10 * T, 1},
                          {0x100, {0xDD, 0xC3, 0x00, 0x01}, 14 * T, 2},
                          {0x100, {0x18, 0xFE}, 12 * T, 1},
                          {0x0000, {0x18, 0xFE}, 12 * T, 1},
                          {0x100, {0xDD, 0x18, 0xFD}, 16 * T, 2}};
    for (const Case &c : cases) {
        // The three small targets lie around one pass of a plain JP, 150 cycles: 149 and 150 need
        // one pass, 151 needs two.
        for (uint32_t target : {60u * 1000, 60u * 1000 + 1, 149u, 150u, 151u}) {
            uint32_t reps = (target + c.cost - 1) / c.cost;
            for (int by_steps = 0; by_steps < 2; by_steps++) {
                SetUp();
                uint32_t a = c.at;
                for (uint8_t b : c.code) poke(a++ & 0xFFFF, {b});
                z80_state.pc = c.at;
                // Starting at 7E makes the count cross from 7F to 80 within a few passes, which
                // would expose a shortcut that wraps at seven bits.
                z80_state.r = 0x7E;
                if (by_steps) {
                    while (z80_state.cycles < target) step();
                } else {
                    z80_execute_until(target);
                }
                EXPECT_EQ(z80_state.cycles, reps * c.cost) << c.at << " " << target << " " << by_steps;
                EXPECT_EQ(z80_state.r, (uint8_t)(0x7E + reps * c.fetches));
                EXPECT_EQ(z80_state.pc, c.at);
                // A taken jump leaves its destination in WZ, here the address of the loop itself.
                EXPECT_EQ(z80_state.wz, c.at);
                // The last opcode fetch of a pass sits at index fetches-1: C3 for DD C3, not the
                // prefix and not an operand byte.
                EXPECT_EQ(z80_bus.open_bus, c.code.begin()[c.fetches - 1]);  // the jump's opcode
            }
        }
    }
}

// Loops that only turn, counted at once inside one call: DJNZ on itself, and a poll of
// memory that stays as it is (LD A,(nn), one operation on A, JR cc back). One call and one
// step at a time must end in the same state, the poll's reads aside; a poll of memory not
// declared still, or with an interrupt to take, just steps.
TEST_F(Z80Test, DelayAndPollLoopsCountTheirTurnsAsStepping)
{
    // The row is run twice, in one call and by single steps, and only the two end states are
    // compared, so the table needs no expected values.
    struct Case {
        const char *name;
        std::initializer_list<uint8_t> code;  // at 0x100
        uint8_t b, polled;                    // B, and the byte at 0x1000
        bool still, interrupts;
    };
    // The polls jump back six bytes, from 106 to 100. RLA shifts the old carry into A: 80 becomes
    // 00 with carry clear and 01 with carry set, and carries out a 1 either way. Its first turn
    // may thus leave another A than the later ones, and a shortcut may not assume that all turns
    // are alike. With 01 in memory OR A clears Z, so that poll falls through to the JR at 106.
    const Case cases[] = {
        {"DJNZ on itself", {0x10, 0xFE}, 200, 0, true, false},
        {"DJNZ on itself, B 1", {0x10, 0xFE}, 1, 0, true, false},
        {"DJNZ on itself, B 0 (256 turns)", {0x10, 0xFE}, 0, 0, true, false},
        {"poll, OR A, JR Z", {0x3A, 0x00, 0x10, 0xB7, 0x28, 0xFA}, 0, 0x00, true, false},
        {"poll, RLCA, JR C", {0x3A, 0x00, 0x10, 0x07, 0x38, 0xFA}, 0, 0x80, true, false},
        {"poll, RLA, JR C (its first turn differs)", {0x3A, 0x00, 0x10, 0x17, 0x38, 0xFA}, 0, 0x80, true, false},
        {"poll, RRA, JR NC", {0x3A, 0x00, 0x10, 0x1F, 0x30, 0xFA}, 0, 0x7E, true, false},
        {"poll that ends", {0x3A, 0x00, 0x10, 0xB7, 0x28, 0xFA, 0x18, 0xFE}, 0, 0x01, true, false},
        {"poll of memory not still", {0x3A, 0x00, 0x10, 0xB7, 0x28, 0xFA}, 0, 0x00, false, false},
        {"poll with an interrupt to take", {0x3A, 0x00, 0x10, 0xB7, 0x28, 0xFA}, 0, 0x00, true, true},
    };
    for (const Case &c : cases) {
        // These targets stop the loops at various points of a turn, so a shortcut that overshoots,
        // or stops only at the end of a turn, ends with a different PC or cycle count.
        for (uint32_t target : {60u * 1000, 60u * 1000 + 7, 1000u, 100u}) {
            Z80State end[2];
            size_t reads[2];
            uint8_t open_bus[2];
            for (int by_steps = 0; by_steps < 2; by_steps++) {
                SetUp();
                poke(0x100, c.code);
                poke(0x1000, {c.polled});
                // A bare RET without EI leaves interrupts disabled, so the held line is accepted
                // once and the poll then runs on undisturbed.
                poke(0x38, {0xC9});  // RET
                z80_state.pc = 0x100;
                z80_state.sp = 0x8000;
                z80_state.bc = (uint32_t)c.b << 8;
                z80_state.r = 0x7D;
                z80_state.im = 1;
                z80_state.iff1 = z80_state.iff2 = c.interrupts;
                z80_state.irq_line = c.interrupts;
                // Setting still_read to the normal read callback declares the memory below
                // still_below unchanging, which covers the polled byte at 1000. Null withdraws the
                // declaration, and each turn must then really read.
                z80_bus.still_read = c.still ? z80_bus.read_memory : nullptr;
                z80_bus.still_below = 0x4000;
                if (by_steps) {
                    while (z80_state.cycles < target) step();
                } else {
                    z80_execute_until(target);
                }
                end[by_steps] = z80_state;
                reads[by_steps] = log().size();
                open_bus[by_steps] = z80_bus.open_bus;
            }
            SCOPED_TRACE(std::string(c.name) + ", target " + std::to_string(target));
            EXPECT_EQ(end[0].cycles, end[1].cycles);
            EXPECT_EQ(end[0].wz, end[1].wz);
            EXPECT_EQ(end[0].sp, end[1].sp);
            EXPECT_EQ(end[0].iff1, end[1].iff1);
            EXPECT_EQ(end[0].pc, end[1].pc);
            EXPECT_EQ(end[0].r, end[1].r);
            EXPECT_EQ(end[0].bc, end[1].bc);
            EXPECT_EQ(end[0].af, end[1].af);
            EXPECT_EQ(open_bus[0], open_bus[1]);
            // Turns counted at once need not perform their reads, so the number of accesses has to
            // match only where the memory was not declared still.
            if (!c.still) EXPECT_EQ(reads[0], reads[1]);
        }
        // Taken back after each row, so that the declaration does not outlast the cases that need
        // it.
        z80_bus.still_read = nullptr;
    }
}

// An interrupt ends the idle loop at the next instruction, whether it was asserted before
// the call or comes between calls; with interrupts disabled the loop runs on.
TEST_F(Z80Test, InterruptEndsAJumpToItself)
{
    poke(0x200, {0xC3, 0x00, 0x02});
    z80_state.pc = 0x200;
    z80_state.sp = 0x8000;
    z80_state.im = 1;
    z80_set_irq_line(1);
    // One pass costs 150 cycles, so 60000 cycles make exactly 400 passes and the loop stops on the
    // target.
    z80_execute_until(60 * 1000);  // interrupts still disabled
    EXPECT_EQ(z80_state.pc, 0x200u);
    EXPECT_EQ(z80_state.cycles, 400u * 10 * T);
    // Setting the flip-flops directly bypasses EI, so there is no one-instruction delay and the
    // very next step is the acceptance.
    z80_state.iff1 = z80_state.iff2 = 1;
    EXPECT_EQ(step(), 195u);
    EXPECT_EQ(z80_state.pc, 0x38u);
    // The return address is the jump itself, so a handler that returns resumes the idle loop.
    EXPECT_EQ(peek(0x7FFE) | (peek(0x7FFF) << 8), 0x200);

    SetUp();
    poke(0x200, {0xC3, 0x00, 0x02});
    z80_state.pc = 0x200;
    z80_state.sp = 0x8000;
    z80_state.im = 1;
    z80_state.iff1 = z80_state.iff2 = 1;
    // The line is low during this call, so the loop may be counted in bulk. The line raised
    // afterwards must still be noticed at the start of the next call.
    z80_execute_until(60 * 1000);
    EXPECT_EQ(z80_state.pc, 0x200u);
    EXPECT_EQ(z80_state.cycles, 400u * 10 * T);
    z80_set_irq_line(1);
    EXPECT_EQ(step(), 195u);
    EXPECT_EQ(z80_state.pc, 0x38u);

    // EI just before the loop: the interrupt waits for the JP, then is taken.
    SetUp();
    poke(0x1FF, {0xFB, 0xC3, 0x00, 0x02});
    z80_state.pc = 0x1FF;
    z80_state.sp = 0x8000;
    z80_state.im = 1;
    z80_set_irq_line(1);
    // EI and the JP use 14*15 = 210 cycles and the acceptance 195. The remaining 4595 cycles take
    // 77 NOPs of 60, rounded up, so PC ends at 38+4D = 85 hex.
    z80_execute_until(5000);
    EXPECT_EQ(z80_state.sp, 0x7FFEu);
    EXPECT_EQ(peek(0x7FFE) | (peek(0x7FFF) << 8), 0x200);
    // EI, the JP, the acceptance, then NOPs from 0x38 up to the target.
    EXPECT_EQ(z80_state.pc, 0x38u + (5000 - (4 + 10) * T - 195 + 4 * T - 1) / (4 * T));
}

TEST_F(Z80Test, InterruptLeavesHaltPastTheOpcode)
{
    struct {
        std::initializer_list<uint8_t> halt;
        uint32_t first_cost;
    } cases[] = {{{0x76}, 4 * T}, {{0xDD, 0x76}, 8 * T}};
    for (const auto &c : cases) {
        SetUp();
        poke(0x200, c.halt);
        // The address of the 76 byte itself: 200 for the plain form and 201 behind a prefix. While
        // halted, PC stays there, so repeats cost 4 T-states and do not include the prefix again.
        uint32_t halt_at = 0x200 + (uint32_t)c.halt.size() - 1;
        z80_state.pc = 0x200;
        z80_state.sp = 0x8000;
        z80_state.im = 1;
        z80_state.iff1 = z80_state.iff2 = 1;
        EXPECT_EQ(step(), c.first_cost);
        EXPECT_EQ(z80_state.pc, halt_at);
        z80_execute_until(z80_state.cycles + 6000);  // halted, no interrupt yet
        EXPECT_EQ(z80_state.pc, halt_at);
        z80_set_irq_line(1);
        EXPECT_EQ(step(), 195u);
        EXPECT_EQ(z80_state.halt, 0);
        EXPECT_EQ(z80_state.pc, 0x38u);
        // The pushed address is one past the HALT. Pushing PC as it stands would make the handler
        // return into the HALT again.
        EXPECT_EQ(peek(0x7FFE) | (peek(0x7FFF) << 8), halt_at + 1);
    }
}

struct InterruptCase {
    const char *name;
    uint8_t im;
    // What the acknowledge callback returns; FFFFFFFF stands for no value supplied, and the core
    // then uses the default of the mode.
    uint32_t ack_value;
    uint32_t pc;
    uint32_t cost;
    bool pushes;
    int ack_calls;
};

// In mode 0 the acknowledge value holds the opcode in bits 16-23 and its address in the low word,
// so 00C31234 is JP 1234. Mode 2 takes only the low byte, as the low half of the vector address.
// The costs are 13, 19 and 12 T-states of 15 cycles; JP is the cheapest because it pushes nothing.
// The mode 1 row offers a JP that must be ignored without a callback.
const InterruptCase interrupt_cases[] = {
    {"mode 1", 1, 0x00C31234, 0x0038, 195, true, 0},
    {"mode 2 default vector", 2, 0xFFFFFFFF, 0x1234, 285, true, 1},
    {"mode 2 vector from ack", 2, 0x00000010, 0x5678, 285, true, 1},
    {"mode 0 default restart", 0, 0xFFFFFFFF, 0x0038, 195, true, 1},
    {"mode 0 JP", 0, 0x00C31234, 0x1234, 180, false, 1},
    {"mode 0 CALL", 0, 0x00CD1234, 0x1234, 285, true, 1},
    {"mode 0 RST 10", 0, 0x00D70010, 0x0010, 195, true, 1},
    {"mode 3 served as mode 0", 3, 0x00C31234, 0x1234, 180, false, 1},
};

TEST_F(Z80Test, InterruptAcceptanceByMode)
{
    for (const InterruptCase &c : interrupt_cases) {
        SetUp();
        // The mode 2 vectors. With I = 40 the default low byte FF reads its word at 40FF and gets
        // 1234, while an acknowledged 10 reads at 4010 and gets 5678.
        poke(0x40FF, {0x34, 0x12});
        poke(0x4010, {0x78, 0x56});
        z80_state.pc = 0x0123;
        z80_state.sp = 0x8000;
        z80_state.i = 0x40;
        z80_state.im = c.im;
        z80_state.iff1 = z80_state.iff2 = 1;
        z80_test_bus.ack_value = c.ack_value;
        z80_set_irq_line(1);
        uint8_t r = z80_state.r;
        EXPECT_EQ(step(), c.cost) << c.name;
        EXPECT_EQ(z80_state.pc, c.pc) << c.name;
        EXPECT_EQ(z80_state.wz, c.pc) << c.name;
        EXPECT_EQ(z80_state.iff1 | z80_state.iff2, 0) << c.name;
        // Acceptance does not release the line. It stays at the level the caller set, and only the
        // cleared flip-flops prevent an immediate second acceptance.
        EXPECT_EQ(z80_state.irq_line, 1) << c.name;
        // The acceptance is not counted as an opcode fetch, so R stays as it was.
        EXPECT_EQ(z80_state.r, r) << c.name;
        EXPECT_EQ(z80_test_bus.ack_calls, c.ack_calls) << c.name;
        if (c.pushes) {
            EXPECT_EQ(z80_state.sp, 0x7FFEu) << c.name;
            EXPECT_EQ(peek(0x7FFE) | (peek(0x7FFF) << 8), 0x0123) << c.name;
        } else {
            EXPECT_EQ(z80_state.sp, 0x8000u) << c.name;
        }
    }
}

TEST_F(Z80Test, HeldLineIsAcceptedAgainAfterEiReti)
{
    poke(0x0038, {0xFB, 0xED, 0x4D});  // EI; RETI
    z80_state.sp = 0x8000;
    z80_state.im = 1;
    z80_state.iff1 = z80_state.iff2 = 1;
    z80_set_irq_line(1);
    EXPECT_EQ(step(), 195u);
    EXPECT_EQ(step(), 4 * T);   // EI
    // The delay after EI covers the RETI, so the return address is popped before the held line is
    // accepted again. Without it the stack would grow by two bytes with each round.
    EXPECT_EQ(step(), 14 * T);  // RETI, still not accepted in between
    EXPECT_EQ(z80_state.pc, 0u);
    EXPECT_EQ(step(), 195u);
    EXPECT_EQ(z80_state.pc, 0x38u);
}

TEST_F(Z80Test, AcceptanceReachingTheTargetReturnsBeforeFetching)
{
    z80_state.sp = 0x8000;
    z80_state.im = 1;
    z80_state.iff1 = 1;
    z80_set_irq_line(1);
    // The acceptance alone costs 195 and passes the target of 100, so the call must return before
    // it runs the opcode at 38. R still being 0 proves that nothing was fetched.
    z80_execute_until(100);
    EXPECT_EQ(z80_state.cycles, 195u);
    EXPECT_EQ(z80_state.pc, 0x38u);
    EXPECT_EQ(z80_state.r, 0);
}

TEST_F(Z80Test, NmiIsTakenOnRisingEdgesOnly)
{
    struct {
        std::initializer_list<uint8_t> levels;
        // A level counts as high when it is nonzero, so going from 2 to 1 is no new edge.
        int nmis;
    } cases[] = {{{1, 1}, 1}, {{1, 0, 1}, 2}, {{0, 0}, 0}, {{1, 0, 0, 1, 1}, 2}, {{2, 1}, 1}};
    for (const auto &c : cases) {
        SetUp();
        z80_state.sp = 0x8000;
        // The NMI is taken inside this call, without running the loop: it pushes two bytes and
        // adds 165 cycles, or 11 T-states, at once.
        for (uint8_t level : c.levels) z80_set_nmi_line(level);
        EXPECT_EQ(z80_state.sp, 0x8000u - 2 * c.nmis);
        EXPECT_EQ(z80_state.cycles, 165u * c.nmis);
    }
}

TEST_F(Z80Test, NmiKeepsIff2ForRetn)
{
    poke(0x0066, {0xED, 0x45});  // RETN
    z80_state.pc = 0x0234;
    z80_state.sp = 0x8000;
    z80_state.iff1 = z80_state.iff2 = 1;
    z80_set_nmi_line(1);
    EXPECT_EQ(z80_state.pc, 0x66u);
    EXPECT_EQ(z80_state.wz, 0x66u);
    EXPECT_EQ(z80_state.iff1, 0);
    // Only IFF1 is cleared. IFF2 keeps the earlier state, and RETN copies it back, which
    // re-enables interrupts below.
    EXPECT_EQ(z80_state.iff2, 1);
    EXPECT_EQ(z80_state.cycles, 165u);
    EXPECT_EQ(log(), (std::vector<Z80Access>{{'w', 0x7FFE, 0x34, 0}, {'w', 0x7FFF, 0x02, 0}}));
    step();
    EXPECT_EQ(z80_state.pc, 0x0234u);
    EXPECT_EQ(z80_state.iff1, 1);
}

TEST_F(Z80Test, NmiLeavesHalt)
{
    poke(0x0300, {0x76});
    z80_state.pc = 0x0300;
    z80_state.sp = 0x8000;
    z80_execute_until(600);
    z80_set_nmi_line(1);
    EXPECT_EQ(z80_state.halt, 0);
    // As with an ordinary interrupt, the pushed address lies past the HALT, which stands at 0300.
    EXPECT_EQ(peek(0x7FFE) | (peek(0x7FFF) << 8), 0x0301);
}

TEST_F(Z80Test, AddressesWrapAt64K)
{
    // Opcode at 0xFFFF, then the next at 0x0000.
    poke(0xFFFF, {0x00});
    poke(0x0000, {0x3C});  // INC A
    z80_state.pc = 0xFFFF;
    step();
    EXPECT_EQ(z80_state.pc, 0u);
    step();
    EXPECT_EQ(z80_state.af >> 8, 1u);

    // A word operand across the end of memory.
    SetUp();
    // The opcode is at FFFE, the low operand byte at FFFF and the high one at 0000, so the wrap
    // falls in the middle of the word.
    poke(0xFFFE, {0x01, 0x34});
    poke(0x0000, {0x12});
    z80_state.pc = 0xFFFE;
    step();
    EXPECT_EQ(z80_state.bc, 0x1234u);
    EXPECT_EQ(z80_state.pc, 1u);

    // A pop with SP at 0xFFFF.
    SetUp();
    poke(0x1000, {0xC1});
    poke(0xFFFF, {0x78});
    poke(0x0000, {0x56});
    z80_state.pc = 0x1000;
    z80_state.sp = 0xFFFF;
    step();
    // The low byte comes from FFFF and the high byte from 0000; SP then goes from FFFF through 0
    // to 1.
    EXPECT_EQ(z80_state.bc, 0x5678u);
    EXPECT_EQ(z80_state.sp, 1u);
}

uint8_t swap_page[0x400];

// Stands in for the bus write callback: it stores the byte, then remaps the page that the running
// program is fetched from.
void write_and_swap(uint32_t address, uint8_t data)
{
    z80_test_bus.memory[address & 0xFFFF] = data;
    // Pages are 400 hex bytes long, so address 1000 belongs to entry 4.
    z80_bus.read_pages[4] = swap_page;  // 0x1000-0x13FF
}

TEST_F(Z80Test, PageSwapTakesEffectFromTheNextFetch)
{
    poke(0x1000, {0x32, 0x00, 0x80, 0x00});  // LD (0x8000),A; NOP
    memset(swap_page, 0, sizeof swap_page);
    // Offset 3 is address 1003, the byte after the LD. The old page holds a NOP there, so A
    // becomes 1 only if the core looks up the page again after the write instead of keeping its
    // old pointer.
    swap_page[3] = 0x3C;  // INC A in the page mapped in by the write
    z80_bus.write_memory = write_and_swap;
    z80_state.pc = 0x1000;
    step();
    EXPECT_EQ(z80_state.pc, 0x1003u);
    step();
    EXPECT_EQ(z80_state.af >> 8, 1u);
}

TEST_F(Z80Test, LdAROnlyCountsTheLowSevenBits)
{
    struct {
        // LD A,R adds its two opcode fetches before R is read, and bit 7 stays as LD R,A set it.
        // 7F plus 2 wraps within seven bits to 01, and FF gives 81.
        uint8_t a, expect;
    } cases[] = {{0x80, 0x82}, {0x7F, 0x01}, {0xFF, 0x81}, {0x00, 0x02}};
    for (const auto &c : cases) {
        SetUp();
        poke(0, {0xED, 0x4F, 0xED, 0x5F});  // LD R,A; LD A,R
        z80_state.af = (uint32_t)c.a << 8;
        // LD A,R copies IFF2 into P/V, so it is set here to make the flag visible.
        z80_state.iff2 = 1;
        step();
        step();
        EXPECT_EQ(a(), c.expect) << "A = " << (int)c.a;
        EXPECT_EQ(f() & 0x04, 0x04) << "P/V copies IFF2";
    }
}

TEST_F(Z80Test, OpenBusHoldsTheLastOpcodeByte)
{
    struct {
        std::initializer_list<uint8_t> code;
        uint8_t open_bus;
    } cases[] = {
        {{0x3E, 0x99}, 0x3E},  // operand bytes are not opcode fetches
        {{0xCB, 0x00}, 0x00},
        {{0xDD, 0x21, 0x99, 0x99}, 0x21},
        {{0xDD, 0xCB, 0x05, 0x06}, 0xCB},  // d and op are operand fetches
        {{0xED, 0x44}, 0x44},
    };
    for (const auto &c : cases) {
        SetUp();
        poke(0x1000, c.code);
        z80_state.pc = 0x1000;
        step();
        EXPECT_EQ(z80_bus.open_bus, c.open_bus);
    }
}

// The expected accesses are data accesses only; opcode and operand fetches do not appear in the
// log.
struct BusOrderCase {
    const char *name;
    std::initializer_list<uint8_t> code;
    std::vector<Z80Access> accesses;
};

// The order matters to devices on the bus, so the complete log is compared. In the LD (nn),HL row
// the second byte wraps from FFFF to 0000. The CALL row pushes 1003, the address after its three
// bytes. SET 3 writes 7F back although the bit was already set.
TEST_F(Z80Test, DataAccessOrder)
{
    // HL = 0x4000 holding 0x7F, IX = 0x5000, SP = 0x8000 holding 0x5678.
    const BusOrderCase cases[] = {
        {"EX (SP),HL reads both bytes first",
         {0xE3},
         {{'r', 0x8000, 0x78, 0}, {'r', 0x8001, 0x56, 0}, {'w', 0x8000, 0x00, 0}, {'w', 0x8001, 0x40, 0}}},
        {"PUSH IX low byte first", {0xDD, 0xE5}, {{'w', 0x7FFE, 0x00, 0}, {'w', 0x7FFF, 0x50, 0}}},
        {"EX (SP),IX",
         {0xDD, 0xE3},
         {{'r', 0x8000, 0x78, 0}, {'r', 0x8001, 0x56, 0}, {'w', 0x8000, 0x00, 0}, {'w', 0x8001, 0x50, 0}}},
        {"RLC (HL)", {0xCB, 0x06}, {{'r', 0x4000, 0x7F, 0}, {'w', 0x4000, 0xFE, 0}}},
        {"SET 3,(HL)", {0xCB, 0xDE}, {{'r', 0x4000, 0x7F, 0}, {'w', 0x4000, 0x7F, 0}}},
        {"BIT 3,(HL) only reads", {0xCB, 0x5E}, {{'r', 0x4000, 0x7F, 0}}},
        {"RLC (IX+5)", {0xDD, 0xCB, 0x05, 0x06}, {{'r', 0x5005, 0x00, 0}, {'w', 0x5005, 0x00, 0}}},
        {"LD (nn),HL", {0x22, 0xFF, 0xFF}, {{'w', 0xFFFF, 0x00, 0}, {'w', 0x0000, 0x40, 0}}},
        {"CALL pushes low byte at the lower address",
         {0xCD, 0x00, 0x20},
         {{'w', 0x7FFE, 0x03, 0}, {'w', 0x7FFF, 0x10, 0}}},
        {"LDI reads then writes", {0xED, 0xA0}, {{'r', 0x4000, 0x7F, 0}, {'w', 0x0000, 0x7F, 0}}},
    };
    for (const BusOrderCase &c : cases) {
        SetUp();
        poke(0x1000, c.code);
        poke(0x4000, {0x7F});
        poke(0x8000, {0x78, 0x56});
        z80_state.pc = 0x1000;
        z80_state.sp = 0x8000;
        z80_state.hl = 0x4000;
        z80_state.ix = 0x5000;
        step();
        EXPECT_EQ(log(), c.accesses) << c.name;
    }
}

TEST_F(Z80Test, ReadModifyWriteSetsFlagsBeforeTheWrite)
{
    struct {
        std::initializer_list<uint8_t> code;
        // The F register as the write callback sees it. For SRL, 7F becomes 3F: six one bits give
        // even parity, the lost bit 0 gives C, and bits 5 and 3 of the result give Y and X,
        // together 2D.
        uint8_t f_at_write;
    } cases[] = {
        {{0x34}, 0x94},                    // INC (HL): 0x7F -> 0x80, S H V
        {{0x35}, 0x2A},                    // DEC (HL): 0x7F -> 0x7E, Y X N
        {{0xCB, 0x06}, 0xA8},              // RLC (HL): 0xFE, S Y X
        {{0xDD, 0x34, 0x00}, 0x94},        // INC (IX+0)
        {{0xDD, 0xCB, 0x00, 0x3E}, 0x2D},  // SRL (IX+0): 0x3F, Y X P C
    };
    for (const auto &c : cases) {
        SetUp();
        poke(0x1000, c.code);
        poke(0x4000, {0x7F});
        z80_state.pc = 0x1000;
        z80_state.hl = 0x4000;
        z80_state.ix = 0x4000;
        z80_state.af = 0;
        step();
        // ASSERT rather than EXPECT, because the lines below index the second entry and must not
        // run on a shorter log.
        ASSERT_EQ(log().size(), 2u);
        EXPECT_EQ(log()[1].kind, 'w');
        EXPECT_EQ(log()[1].f, c.f_at_write);
    }
}

TEST_F(Z80Test, LdirWithBcZeroMovesTheWholeSpace)
{
    poke(0x1000, {0xED, 0xB0});
    z80_state.pc = 0x1000;
    z80_state.hl = 0x2000;
    z80_state.de = 0x2000;  // onto itself, so the program survives
    z80_state.bc = 0;
    uint32_t steps = 0;
    // The step limit ends the test if the repeat never finishes.
    while (z80_state.pc != 0x1002 && steps < 70000) {
        step();
        steps++;
    }
    // BC is decremented before it is tested, so a start value of 0 counts as 65536 moves. HL
    // advances the same distance and wraps back to 2000.
    EXPECT_EQ(steps, 65536u);
    EXPECT_EQ(z80_state.bc, 0u);
    EXPECT_EQ(z80_state.hl, 0x2000u);
    // A step that repeats costs 21 T-states and the last one 16, hence 65535 of the first kind and
    // one of the second.
    EXPECT_EQ(z80_state.cycles, (65535u * 21 + 16) * T);
    EXPECT_EQ(z80_state.r, (uint8_t)(65536 * 2));
}

TEST_F(Z80Test, PrefixedRepeatDropsThePrefixAfterTheFirstStep)
{
    poke(0x1000, {0xDD, 0xED, 0xB0});  // DD; LDIR
    z80_state.pc = 0x1000;
    z80_state.hl = 0x4000;
    z80_state.de = 0x5000;
    z80_state.bc = 3;
    // The DD prefix adds 4 T-states to the 21 of a repeating step, and its fetch makes three for
    // R.
    EXPECT_EQ(step(), 25 * T);
    EXPECT_EQ(z80_state.r, 3);
    // A repeat steps PC back by two bytes, onto the ED and not the DD, so later steps cost no
    // prefix time.
    EXPECT_EQ(z80_state.pc, 0x1001u);
    EXPECT_EQ(step(), 21 * T);
    EXPECT_EQ(step(), 16 * T);
    // Three fetches in the first step and two in each of the other two make 7.
    EXPECT_EQ(z80_state.r, 7);
    EXPECT_EQ(z80_state.pc, 0x1003u);
}

}  // namespace

namespace {

// The cost of each instruction class, prefix included, from the base of the
// documented counts (plus one T-state for the index-half forms).
TEST_F(Z80Test, CostOfInstructionClasses)
{
    // A DD or FD prefix adds 4 T-states, as CALL shows with 17 and 21. Where it turns (HL) into an
    // indexed operand, the displacement adds 8 more, so LD B,(HL) at 7 becomes 19.
    struct {
        std::initializer_list<uint8_t> code;
        uint32_t tstates;
    } cases[] = {
        {{0x03}, 6},
        {{0xF9}, 6},
        {{0x36, 0x00}, 10},
        {{0x34}, 11},
        {{0xC5}, 11},
        {{0xC1}, 10},
        {{0x22, 0x00, 0x50}, 16},
        {{0x2A, 0x00, 0x50}, 16},
        {{0xC3, 0x00, 0x20}, 10},
        {{0xCD, 0x00, 0x20}, 17},
        {{0xC9}, 10},
        {{0x18, 0x00}, 12},
        {{0x09}, 11},
        {{0x46}, 7},
        {{0x70}, 7},
        {{0x86}, 7},
        {{0xC6, 0x01}, 7},
        {{0x0A}, 7},
        {{0x32, 0x00, 0x50}, 13},
        {{0xE9}, 4},
        {{0xEB}, 4},
        {{0xD9}, 4},
        {{0xF3}, 4},
        {{0x27}, 4},
        {{0x08}, 4},
        {{0xCB, 0x00}, 8},
        {{0xCB, 0x06}, 15},
        {{0xCB, 0x46}, 12},
        {{0xCB, 0x86}, 15},
        {{0xCB, 0xC6}, 15},
        {{0xED, 0x42}, 15},
        {{0xED, 0x4A}, 15},
        {{0xED, 0x43, 0x00, 0x50}, 20},
        {{0xED, 0x7B, 0x00, 0x50}, 20},
        {{0xED, 0x44}, 8},
        {{0xED, 0x5E}, 8},
        {{0xED, 0x47}, 9},
        {{0xED, 0x5F}, 9},
        {{0xED, 0x67}, 18},
        {{0xED, 0x4D}, 14},
        {{0xED, 0x40}, 12},
        {{0xED, 0x79}, 12},
        {{0xED, 0xA0}, 16},
        {{0xED, 0xA1}, 16},
        {{0xED, 0xA2}, 20},
        {{0xED, 0xAA}, 20},
        {{0xED, 0xA3}, 16},
        {{0xED, 0xAB}, 16},
        {{0xED, 0x77}, 8},
        {{0xED, 0xA4}, 8},
        {{0xED, 0xBC}, 8},
        {{0xDD, 0x21, 0x00, 0x00}, 14},
        {{0xDD, 0x22, 0x00, 0x50}, 20},
        {{0xDD, 0x23}, 10},
        {{0xDD, 0xE1}, 14},
        {{0xDD, 0xE5}, 15},
        {{0xDD, 0xF9}, 10},
        {{0xFD, 0x26, 0x00}, 12},
        {{0xDD, 0x46, 0x00}, 19},
        {{0xFD, 0x86, 0x00}, 19},
        {{0xDD, 0x35, 0x00}, 23},
        {{0xDD, 0x3E, 0x00}, 11},
        {{0xDD, 0xC5}, 15},
        {{0xDD, 0x44}, 9},
        {{0xFD, 0xCB, 0x00, 0xC6}, 23},
        {{0xFD, 0xCB, 0x00, 0x7E}, 20},
        {{0xDD, 0xCD, 0x00, 0x20}, 21},
        {{0xFD, 0xC9}, 14},
    };
    for (const auto &c : cases) {
        SetUp();
        poke(0x1000, c.code);
        z80_state.pc = 0x1000;
        z80_state.sp = 0x8000;
        z80_state.hl = 0x4000;
        z80_state.bc = 0x0001;  // block instructions stop after one step
        std::string bytes;
        // The failure message lists the code bytes in decimal, so ED 44 appears as 237 68.
        for (uint8_t v : c.code) bytes += std::to_string(v) + " ";
        EXPECT_EQ(step(), c.tstates * T) << "code bytes " << bytes;
    }
}

}  // namespace
