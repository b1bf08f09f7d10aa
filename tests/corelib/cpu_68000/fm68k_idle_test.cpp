// The dispatch-table side of idle-loop detection, with the machine's side faked.
#include <vector>

#include "fm68k_fixture.h"
#include "test_cases.h"

namespace {

enum : uint16_t { NOP = 0x4E71 };

class Fm68kIdle : public Fm68kTest {
protected:
    void SetUp() override
    {
        Fm68kTest::SetUp();
        fm68k_idle_install();
    }
    void TearDown() override { fm68k_idle_remove(); }
    // A loop of a body of NOPs closed by the branch at CODE + 2 x body words.
    void loop(int body_words, uint16_t branch)
    {
        std::vector<uint16_t> words(body_words, NOP);
        words.push_back(branch);
        words.push_back(NOP);
        start(words, 0x2700);  // Z clear
    }
    uint32_t branch_at(int body_words) { return CODE + 2 * (uint32_t)body_words; }
};

TEST_F(Fm68kIdle, BeforeTheStartFrameTheBranchRunsAndMemoryStays)
{
    loop(2, 0x66FA);  // BNE.S -6
    EXPECT_EQ(run(4 + 4 + 10), 18);
    EXPECT_EQ(ctx->stored_pc, CODE);
    EXPECT_EQ(get16(branch_at(2)), 0x66FA);
    EXPECT_EQ(fm68k_idle_fake.registered, 0);
}

TEST_F(Fm68kIdle, AcceptedWaitLoopBecomesAMarkerThatEndsTheSlice)
{
    fm68k_idle_fake.ready = 1;
    fm68k_idle_fake.accept = 1;
    loop(2, 0x66FA);
    EXPECT_EQ(run(18), 18);  // judged, patched, and taken as an ordinary branch
    EXPECT_EQ(get16(branch_at(2)), 0x71FA);
    EXPECT_EQ(fm68k_idle_fake.body_length, 4);
    EXPECT_EQ(fm68k_idle_fake.body, &memory[at(CODE)]);
    EXPECT_EQ(fm68k_idle_fake.patch_address, branch_at(2));
    EXPECT_EQ(fm68k_idle_fake.patch_opcode, 0x66FA);
    // The marker's taken pass: the slice ends, 6 clocks past the budget from there.
    EXPECT_EQ(run(100), 106);
    EXPECT_EQ(ctx->stored_pc, CODE);
    // Not taken (Z set): 8 clocks and on.
    ctx->stored_pc = branch_at(2);
    ctx->stored_sr = 0x2704;
    EXPECT_EQ(run(0), 8);
    EXPECT_EQ(ctx->stored_pc, branch_at(2) + 2);
}

TEST_F(Fm68kIdle, RefusedLoopBecomesAnOrdinaryMarker)
{
    fm68k_idle_fake.ready = 1;
    loop(3, 0x67F8);          // BEQ.S -8
    ctx->stored_sr = 0x2704;  // Z set: taken
    EXPECT_EQ(run(4 * 3 + 10), 22);
    EXPECT_EQ(get16(branch_at(3)), 0x77F8);
    EXPECT_EQ(fm68k_idle_fake.body_length, 6);
    EXPECT_EQ(run(4 * 3 + 10), 22);  // a BEQ.S -8 again
    EXPECT_EQ(ctx->stored_pc, CODE);
    ctx->stored_pc = branch_at(3);
    ctx->stored_sr = 0x2700;
    EXPECT_EQ(run(0), 8);
    EXPECT_EQ(ctx->stored_pc, branch_at(3) + 2);
    EXPECT_EQ(fm68k_idle_fake.registered, 1);
}

TEST_F(Fm68kIdle, BraToItselfIsOfferedWithAnEmptyBody)
{
    fm68k_idle_fake.ready = 1;
    loop(0, 0x60FE);  // BRA.S -2
    EXPECT_EQ(run(10), 10);
    EXPECT_EQ(fm68k_idle_fake.body_length, 0);
    EXPECT_EQ(get16(CODE), 0x7FFE);
    EXPECT_EQ(run(10), 10);
    EXPECT_EQ(ctx->stored_pc, CODE);
}

TEST_F(Fm68kIdle, ResultTwoStopsWatchingThatOpcode)
{
    fm68k_idle_fake.ready = 1;
    fm68k_idle_fake.patch_result = 2;
    loop(2, 0x66FA);
    run(18);
    EXPECT_EQ(get16(branch_at(2)), 0x66FA);
    EXPECT_EQ(fm68k_idle_fake.registered, 1);
    run(18);
    EXPECT_EQ(fm68k_idle_fake.registered, 1);  // no longer judged
    EXPECT_EQ(JumpTable[0x66FA], JumpTable[0x66FC]);
}

TEST_F(Fm68kIdle, BodyOutsideTheBranchsStorageIsNotJudged)
{
    // The branch opens a page of its own storage; its body would lie in the page below.
    std::vector<uint16_t> page(0x8000, NOP);
    ctx->fetch_pages[3] = (uintptr_t)page.data() - 0x30000;
    page[0] = 0x66FA;  // BNE.S -6 at 0x30000
    fm68k_idle_fake.ready = 1;
    fm68k_idle_fake.accept = 1;
    start({});
    ctx->stored_pc = 0x30000;
    EXPECT_EQ(run(0), 10);
    EXPECT_EQ(fm68k_idle_fake.registered, 0);
    EXPECT_EQ(page[0], 0x66FA);
    EXPECT_EQ(ctx->stored_pc, 0x2FFFCu);
}

TEST_F(Fm68kIdle, RemovePutsTheThirtyEntriesBack)
{
    fm68k_idle_remove();
    fm68k_init();
    std::vector<Fm68kHandler> plain(JumpTable, JumpTable + 0x10000);
    fm68k_idle_install();
    int changed = 0;
    for (int op = 0; op < 0x10000; op++) changed += JumpTable[op] != plain[op];
    EXPECT_EQ(changed, 30);
    fm68k_init();  // changes nothing, the idle entries neither
    changed = 0;
    for (int op = 0; op < 0x10000; op++) changed += JumpTable[op] != plain[op];
    EXPECT_EQ(changed, 30);
    fm68k_idle_remove();
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), JumpTable));
    EXPECT_EQ(JumpTable[0x66FA], JumpTable[0x66FC]);
    EXPECT_EQ(JumpTable[0x71FA], JumpTable[0x4AFC]);
}

TEST_F(Fm68kIdle, WithoutTheSchemeAMarkerIsAnIllegalInstruction)
{
    fm68k_idle_remove();
    put32(4 * 4, 0x2000);
    code({NOP}, 0x2000);
    start({0x71FA});
    EXPECT_EQ(run(34), 34);
    EXPECT_EQ(fm68k_test_idle_finished, 1);
    EXPECT_EQ(ctx->stored_pc, 0x2000u);
    EXPECT_EQ(get32(STACK - 4), CODE);
}

TEST_F(Fm68kIdle, WithAnEmptyHostRecordNoSchemeRuns)
{
    fm68k_idle_host = Fm68kIdleHost{};  // a program without the machine
    fm68k_idle_fake.ready = 1;
    loop(2, 0x66FA);
    EXPECT_EQ(run(18), 18);  // an ordinary BNE.S, judged by no one
    EXPECT_EQ(get16(branch_at(2)), 0x66FA);
    EXPECT_EQ(ctx->stored_pc, CODE);
    EXPECT_EQ(fm68k_idle_fake.registered, 0);
    put32(4 * 4, 0x2000);
    code({NOP}, 0x2000);
    start({0x4AFC});  // ILLEGAL restores nothing and enters its exception
    EXPECT_EQ(run(34), 34);
    EXPECT_EQ(fm68k_test_idle_finished, 0);
    EXPECT_EQ(ctx->stored_pc, 0x2000u);
}

}  // namespace
