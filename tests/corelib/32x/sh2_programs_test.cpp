// Assembled programs on the flat test memory: the manual's division sequences against
// host division, delayed branches, and a CRC-32 routine against zlib with its cycle count.
#include <zlib.h>

#include <random>
#include <string>

#include "sh2_fixture.h"

namespace {

const std::string programs = SH2_PROGRAMS;

class Sh2Program : public Sh2Test {
public:
    // Entry k of the program's table at 0.
    uint32_t entry(int k) { return get32(4 * (uint32_t)k); }
    // Calls entry k with PR at the stop loop; the stop loop eats what is left.
    void call(int k, uint32_t halt, int32_t budget = 4000)
    {
        sh2->pc = entry(k);
        sh2->pr = halt;
        sh2->r[15] = STACK;
        run(budget);
    }
};

}  // namespace

TEST_F(Sh2Program, DivisionSequencesGiveHostQuotients)
{
    ASSERT_TRUE(load(programs + "/sh2_divide.bin", 0));
    const uint32_t halt = entry(2);
    std::mt19937 random(12345);
    for (int i = 0; i < 3000; i++) {
        uint32_t dividend = random(), divisor = random() >> (random() % 32);
        if (i % 3 == 0) divisor &= 0xFFFF;  // small divisors too
        if (divisor == 0) divisor = 1;
        sh2->r[0] = divisor;
        sh2->r[1] = dividend;
        call(0, halt);
        ASSERT_EQ(sh2->pc, halt);
        ASSERT_EQ(sh2->r[1], dividend / divisor) << dividend << " / " << divisor;

        const int32_t sd = (int32_t)dividend, sv = (int32_t)(random() % 2 ? divisor : 0u - divisor);
        if (sd == INT32_MIN && sv == -1) continue;
        sh2->r[0] = (uint32_t)sv;
        sh2->r[1] = (uint32_t)sd;
        call(1, halt);
        ASSERT_EQ(sh2->pc, halt);
        ASSERT_EQ((int32_t)sh2->r[1], sd / sv) << sd << " / " << sv;
    }
}

TEST_F(Sh2Program, DelayedBranches)
{
    ASSERT_TRUE(load(programs + "/sh2_branches.bin", 0));
    const uint32_t halt = entry(4);

    call(0, halt);  // loads in the slots, from the targets
    EXPECT_EQ(sh2->pc, halt);
    EXPECT_EQ(sh2->r[1], 0x11223344u);
    EXPECT_EQ(sh2->r[0], entry(5));
    EXPECT_EQ(sh2->r[2], 0x5566u);

    call(1, halt);  // BT/S and BF/S
    EXPECT_EQ(sh2->pc, halt);
    EXPECT_EQ(sh2->r[3], 63u);

    call(2, halt);  // BRAF and BSRF
    EXPECT_EQ(sh2->pc, halt);
    EXPECT_EQ(sh2->r[4], 15u);
    EXPECT_EQ(sh2->r[15], (uint32_t)STACK);

    call(3, halt);  // nested JSR and RTS, in order
    EXPECT_EQ(sh2->pc, halt);
    EXPECT_EQ(sh2->r[6], ((((1u * 4 + 2) * 4 + 1) * 4 + 2) * 4) + 3);
    EXPECT_EQ(sh2->r[15], (uint32_t)STACK);
    EXPECT_EQ(sh2->pr, halt);
}

TEST_F(Sh2Program, Crc32MatchesZlibInTheCountedCycles)
{
    ASSERT_TRUE(load(programs + "/sh2_crc32.bin", 0));
    const uint32_t halt = entry(1), buffer = 0x8000, size = 4096;
    unsigned char bytes[size];
    std::mt19937 random(777);
    for (uint32_t i = 0; i < size; i++) {
        bytes[i] = (unsigned char)random();
        put8(buffer + i, bytes[i]);
    }
    sh2->r[4] = buffer;
    sh2->r[5] = size;
    // 70 cycles a byte (4 to load and fold it, 7 bits of 8 and one of 6, 4 for the byte
    // loop's DT and taken BF), 2 less for the last byte's BF, 2 to start, 3 to return.
    const int32_t cycles = 70 * (int32_t)size - 2 + 2 + 3;
    sh2->pc = entry(0);
    sh2->pr = halt;
    EXPECT_EQ(run(cycles), 0);
    EXPECT_EQ(sh2->pc, halt);  // returned, the stop loop not yet started
    EXPECT_EQ(sh2->r[0], (uint32_t)crc32(0, bytes, size));
}
