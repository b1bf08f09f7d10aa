// The assembled program (fm68k_program.s) on the library's 68000: its registers, memory
// and the total of its clocks, worked out by hand from the published costs.
#include <cstdio>

#include "fm68k_fixture.h"

namespace {

enum : uint32_t { SRC = 0x6000, DST = 0x6100, DONE = 0x2000 };

// MOVE.W clocks: 4 + source ea time + destination ea time (-(An) destination as (An)).
// Sources: D1, A1, (A1), (A1)+, -(A1), 4(A1), 2(A1,D2.W), (xxx).W, (xxx).L, (d16,PC), #,
// (d8,PC,Xn); destinations: D3, A3, (A2), (A2)+, -(A2), 6(A2), 8(A2,D2.W), (xxx).W, (xxx).L.
const int source_ea[12] = {0, 0, 4, 4, 6, 8, 10, 8, 12, 8, 4, 10};
const int destination_ea[9] = {0, 0, 4, 4, 4, 8, 10, 8, 12};
// The word each source reads.
const uint16_t source_word[12] = {0xD1D1, SRC,    0xA1A1, 0xA1A1, 0xA0A0, 0xA4A4,
                                  0xA6A6, 0xA8A8, 0xAAAA, 0xB1B1, 0xC3C3, 0xB2B2};

int32_t move_part_clocks()
{
    int32_t total = 0;
    for (int s = 0; s < 12; s++) {
        for (int d = 0; d < 9; d++) {
            total += 12 + 12;  // MOVEA.L #,A1 and #,A2
            total += 4 + source_ea[s] + destination_ea[d];
            if (s == 11) total += 10;  // BRA.S over the word
        }
        total += 12 + 12;  // the copies of D3 and A3
    }
    return total;
}

const int32_t rest_clocks[] = {
    4,           12,          // MOVEQ, MOVE.L #,D1
    28,                       // MOVE.L #,(xxx).L
    8,                        // LEA (xxx).W
    34,                       // MOVE.L (d8,A0,Xn),(xxx).L
    8,           8,           // MOVE.B D1,-(A7); MOVE.B (A7)+,D4
    4,           4,  4,       // MOVEQ x3
    8 + 3 * 8,                // MOVEM.L to -(A7)
    4,           4,  4,       // MOVEQ x3
    12 + 3 * 8,               // MOVEM.L (A7)+
    16,          24, 16, 12,  // LINK, MOVE.L #,(d16,A6), MOVE.L (d16,A6),D0, UNLK
    18,          16, 16,      // BSR.S, MOVE.L D4,(xxx).W, RTS
    18,          12, 20,      // JSR (d16,PC), MOVE.W #,-(A7), RTR
    4,                        // MOVEQ #9
    10 * 8,                   // ADDQ.L in the loop
    9 * 10 + 14,              // DBF: nine taken, one ended
    4,           16, 4,       // TST.L, SNE (xxx).W, SEQ D7 (false)
    8,           16, 8,       // ADDQ.L #,Dn, SUBQ.W #,(xxx).W, SUBQ.L #,An
    34,          4,  20,      // TRAP, MOVEQ in the handler, RTE
    4,           10,          // MOVEQ #-1, BRA.W
};

class Fm68kProgram : public Fm68kTest {};

TEST_F(Fm68kProgram, EndsWithTheWorkedRegistersMemoryAndClocks)
{
    FILE *f = fopen(FM68K_PROGRAM, "rb");
    ASSERT_NE(f, nullptr) << FM68K_PROGRAM;
    uint8_t bytes[0x8000];
    size_t n = fread(bytes, 1, sizeof bytes, f);
    fclose(f);
    ASSERT_GE(n, (size_t)0x600E);
    for (size_t i = 0; i + 1 < n; i += 2) put16((uint32_t)i, (uint16_t)(bytes[i] << 8 | bytes[i + 1]));
    logging = false;
    ASSERT_EQ(fm68k_reset(ctx), 0);
    int32_t total = 0;
    int steps = 0;
    while (ctx->stored_pc != DONE && steps++ < 5000) total += run(0);  // one instruction a call

    int32_t want = move_part_clocks();
    for (int32_t c : rest_clocks) want += c;
    EXPECT_EQ(total, want);

    for (uint32_t s = 0; s < 12; s++)
        for (uint32_t offset : {2, 4, 10, 16, 20, 22, 24, 26})
            EXPECT_EQ(get16(DST + 32 * s + offset), source_word[s]) << "source " << s << " offset " << offset;
    EXPECT_EQ(d(0), 0x0000FFFFu);
    EXPECT_EQ(d(1), 0x0000D1D1u);
    EXPECT_EQ(d(2), 0xFFFFFFFFu);
    EXPECT_EQ(d(3), 0x0000B2B2u);
    EXPECT_EQ(d(4), 0x000000D1u);
    EXPECT_EQ(d(5), 42u);
    EXPECT_EQ(d(6), 27u);
    EXPECT_EQ(d(7), 0u);
    EXPECT_EQ(a(1), SRC - 1);
    EXPECT_EQ(a(3), 0xFFFFB2B2u);
    EXPECT_EQ(a(6), 0u);
    EXPECT_EQ(ctx->regs[15], 0x8000u);
    EXPECT_EQ(get32(0x5800), 0x12345678u);
    EXPECT_EQ(get32(0x5804), 0xA6A3A8A8u);
    EXPECT_EQ(get16(0x5808), 0xFF00u);
    EXPECT_EQ(get32(0x580C), 0x000000D1u);
    EXPECT_EQ(get32(0x7FF4), 0xCAFEF00Du);  // below the later pushes
    EXPECT_EQ(ctx->stored_sr, 0x2708);
}

}  // namespace
