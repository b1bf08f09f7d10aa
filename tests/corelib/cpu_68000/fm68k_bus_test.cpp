// The library's 68000 as its memory callbacks see it: which calls each instruction makes,
// in which order, and what fm68k_get_pc says during them.
#include "fm68k_fixture.h"
#include "test_cases.h"

namespace {

struct BusCase {
    const char *name;
    std::vector<uint16_t> program;  // one instruction at CODE
    bool sub;                       // run on the sub instance
    std::vector<Fm68kAccess> calls;
    uint32_t a0_after, a7_after;
};
VANTREL_PRINT_CASE_BY_NAME(BusCase)

// Before each case: D0 = 0x11223344, D1 = 0x55667788, A0 = 0x3000, A7 = 0x8000; the byte
// at 0x3000 is 0x12 and the word at 0x7FFE 0xBEEF.
const BusCase bus_cases[] = {
    {"MOVE L to predecrement is two words low first",
     {0x2100},
     false,  // MOVE.L D0,-(A0)
     {{W16, 0x2FFE, 0x3344}, {W16, 0x2FFC, 0x1122}},
     0x2FFC,
     0x8000},
    {"MOVE L to memory is one long",
     {0x2080},
     false,  // MOVE.L D0,(A0)
     {{W32, 0x3000, 0x11223344}},
     0x3000,
     0x8000},
    {"MOVE L from predecrement is one long",
     {0x2020},
     false,  // MOVE.L -(A0),D0
     {{R32, 0x2FFC, 0}},
     0x2FFC,
     0x8000},
    {"MOVEM L to predecrement stores the old An",
     {0x48E0, 0x8080},
     false,  // D0/A0,-(A0)
     {{W16, 0x2FFE, 0x3000}, {W16, 0x2FFC, 0x0000}, {W16, 0x2FFA, 0x3344}, {W16, 0x2FF8, 0x1122}},
     0x2FF8,
     0x8000},
    {"CLR W makes no read", {0x4250}, false, {{W16, 0x3000, 0}}, 0x3000, 0x8000},
    {"TAS on the main instance only reads", {0x4AD0}, false, {{R8, 0x3000, 0x12}}, 0x3000, 0x8000},
    {"TAS on the sub instance writes back", {0x4AD0}, true, {{R8, 0x3000, 0x12}, {W8, 0x3000, 0x92}}, 0x3000, 0x8000},
    {"byte postincrement through A7 steps 2",
     {0x101F},
     false,  // MOVE.B (A7)+,D0
     {{R8, 0x8000, 0}},
     0x3000,
     0x8002},
    {"byte predecrement through A7 steps 2",
     {0x1F01},
     false,  // MOVE.B D1,-(A7)
     {{W8, 0x7FFE, 0x88}},
     0x3000,
     0x7FFE},
    {"byte postincrement through A0 steps 1", {0x1018}, false, {{R8, 0x3000, 0x12}}, 0x3001, 0x8000},
    {"ADDQ B to A7 postincrement reads and writes the old A7",
     {0x521F},
     false,  // ADDQ.B #1,(A7)+
     {{R8, 0x8000, 0}, {W8, 0x8000, 1}},
     0x3000,
     0x8002},
    {"Scc to memory writes without reading", {0x50D0}, false, {{W8, 0x3000, 0xFF}}, 0x3000, 0x8000},
    {"MOVE from SR to memory writes without reading", {0x40D0}, false, {{W16, 0x3000, 0x2700}}, 0x3000, 0x8000},
    {"odd word address passed on",
     {0x3028, 0x0001},
     false,  // MOVE.W 1(A0),D0
     {{R16, 0x3001, 0x1200}},
     0x3000,
     0x8000},
    {"MOVEP L writes the bytes high first",
     {0x01C8, 0x0000},
     false,
     {{W8, 0x3000, 0x11}, {W8, 0x3002, 0x22}, {W8, 0x3004, 0x33}, {W8, 0x3006, 0x44}},
     0x3000,
     0x8000},
    {"MOVEP W reads the bytes high first",
     {0x0108, 0x0000},
     false,
     {{R8, 0x3000, 0x12}, {R8, 0x3002, 0x00}},
     0x3000,
     0x8000},
    {"PEA pushes one long", {0x4850}, false, {{W32, 0x7FFC, 0x3000}}, 0x3000, 0x7FFC},
    {"LINK A7 pushes the lowered A7 as two words",
     {0x4E57, 0xFFF8},
     false,
     {{W16, 0x7FFE, 0x7FFC}, {W16, 0x7FFC, 0x0000}},
     0x3000,
     0x7FF4},
};

class Fm68kBus : public Fm68kTest, public ::testing::WithParamInterface<BusCase> {};

TEST_P(Fm68kBus, CallsTheCallbacksInOrder)
{
    const BusCase &c = GetParam();
    use(c.sub ? &LumoCpuFS68k : &LumoCpuFM68k);
    put8(0x3000, 0x12);
    put16(0x7FFE, 0xBEEF);
    start(c.program);
    d(0) = 0x11223344;
    d(1) = 0x55667788;
    a(0) = 0x3000;
    ctx->regs[15] = 0x8000;
    run(0);
    EXPECT_EQ(log, c.calls);
    EXPECT_EQ(a(0), c.a0_after);
    EXPECT_EQ(ctx->regs[15], c.a7_after);
}
INSTANTIATE_TEST_SUITE_P(Calls, Fm68kBus, ::testing::ValuesIn(bus_cases), case_name<BusCase>);

TEST_F(Fm68kTest, GetPcDuringCallbacksPointsBehindTheWordsFetched)
{
    // MOVE.W 4(A0),(0x00004000).L: source read after one extension word, destination write
    // after all three; the destination's words come after the source read.
    start({0x33E8, 0x0004, 0x0000, 0x4000});
    a(0) = 0x3000;
    run(0);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].kind, R16);
    EXPECT_EQ(log[0].pc, CODE + 4);
    EXPECT_EQ(log[1].kind, W16);
    EXPECT_EQ(log[1].address, 0x4000u);
    EXPECT_EQ(log[1].pc, CODE + 8);
    EXPECT_EQ(fm68k_get_pc(ctx), CODE + 8);  // outside: stored_pc
}

TEST_F(Fm68kTest, DbccSetsTheSeenFlagExceptDbt)
{
    start({0x51C8, 0xFFFE});  // DBF D0,*
    d(0) = 2;
    run(0);
    EXPECT_EQ(ctx->dbcc_seen, 1);
    ctx->dbcc_seen = 0;
    start({0x50C8, 0xFFFE});  // DBT D0,*
    run(0);
    EXPECT_EQ(ctx->dbcc_seen, 0);
    EXPECT_EQ(d(0), 1u);  // only the DBF decremented
}

}  // namespace
