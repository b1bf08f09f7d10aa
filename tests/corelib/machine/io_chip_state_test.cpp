// The I/O block of a save state: its layout, a round trip, and the older blocks that lack
// the time-outs.
#include "io_chip_fixture.h"
#include "test_cases.h"

#include <vector>

namespace {

// The values SetUp stores differ from field to field wherever a mix-up is likely, so a swapped,
// shifted or dropped field changes the packed bytes.
class IoChipState : public IoChipTest {
protected:
    void SetUp() override
    {
        IoChipTest::SetUp();
        wait(5000);
        for (int r = 0; r < 16; r++) LumoMem.ioports[r] = (uint8_t)(0x10 + r);
        Lumo.m.th_phase[0] = 3;
        Lumo.m.th_phase[1] = 9;
        Lumo.m.pad_delay[0] = 10;
        Lumo.m.pad_delay[1] = 20;
        Lumo.m.pad_delay[2] = 30;
        // The latencies, 100 to 202, fit in one byte, while the time-outs 300 to 302 need two,
        // which shows that their upper bytes are stored too.
        for (int p = 0; p < 3; p++) {
            padTHLatency[p] = 100 + p;
            padTLLatency[p] = 200 + p;
            padTHTimeout[p] = 300 + p;
        }
        const uint16_t pads[4] = {0x1234, 0x0FFF, 0x8001, 0x0040};
        std::memcpy(LumoIn.latched_pads, pads, sizeof pads);
        // The negative coordinates check sign extension: -5 has to pack as FB FF FF FF, and -32768
        // below as 00 80 FF FF.
        LumoIn.latched_x = -5;
        LumoIn.latched_y = 200;
        LumoIn.previous_x = 320;
        LumoIn.previous_y = -32768;
    }
    static std::vector<uint8_t> packed()
    {
        // The 0xEE fill makes a byte that the packer leaves unwritten stand out against the
        // expected layout.
        std::vector<uint8_t> block(io_ports_state_size(), 0xEE);
        EXPECT_EQ(io_ports_pack(block.data()), IO_PORTS_STATE_SIZE);
        return block;
    }
};

TEST_F(IoChipState, BlockLayout)
{
    const std::vector<uint8_t> block = packed();
    ASSERT_EQ(block.size(), 80u);
    EXPECT_EQ(block[0x00], 0x10);
    EXPECT_EQ(block[0x0F], 0x1F);
    EXPECT_EQ(block[0x10], 3);
    EXPECT_EQ(block[0x11], 9);
    EXPECT_EQ(block[0x12], 10);
    EXPECT_EQ(block[0x13], 20);
    // The latencies alternate TH and TL for each port. Word i starts at 0x14 + 4 * i, low byte
    // first, so the sixth ends at 0x2C, where the pads begin.
    const uint8_t latencies[] = {100, 200, 101, 201, 102, 202};
    for (int i = 0; i < 6; i++) {
        const std::vector<uint8_t> word(block.begin() + 0x14 + 4 * i, block.begin() + 0x18 + 4 * i);
        EXPECT_EQ(word, (std::vector<uint8_t>{latencies[i], 0, 0, 0})) << "latency " << i;
    }
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + 0x2C, block.begin() + 0x34),
              (std::vector<uint8_t>{0x34, 0x12, 0xFF, 0x0F, 0x01, 0x80, 0x40, 0x00}));
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + 0x34, block.begin() + 0x44),
              (std::vector<uint8_t>{0xFB, 0xFF, 0xFF, 0xFF, 200, 0, 0, 0, 0x40, 0x01, 0, 0, 0x00, 0x80, 0xFF, 0xFF}));
    // 300 is 0x12C, so the first time-out reads 2C 01 00 00.
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + 0x44, block.end()),
              (std::vector<uint8_t>{0x2C, 1, 0, 0, 0x2D, 1, 0, 0, 0x2E, 1, 0, 0}));
}

TEST_F(IoChipState, RoundTripRestoresEveryField)
{
    const std::vector<uint8_t> block = packed();
    IoChipTest::SetUp();
    LumoIn.latched_x = 7;
    // Without a difference here the comparison after the unpack would prove nothing; latched_x was
    // set to 7 to make sure of one.
    ASSERT_NE(packed(), block);
    EXPECT_EQ(io_ports_unpack(block.data(), (uint32_t)block.size()), 80u);
    EXPECT_EQ(packed(), block);
    EXPECT_EQ(LumoIn.latched_x, -5);
    EXPECT_EQ(LumoIn.previous_y, -32768);
}

// The time-outs start at 0x44, which is 68, and take four bytes each, so a length of 72 holds one
// and 80 holds all three.
struct OldBlockCase {
    const char *name;
    uint32_t length;
    int from_block;     // how many time-outs the block holds
    uint8_t delays[3];  // the line delays the others are rebuilt from
};
VANTREL_PRINT_CASE_BY_NAME(OldBlockCase)

const OldBlockCase old_block_cases[] = {
    {"68 bytes", 68, 0, {10, 20, 20}},
    {"72 bytes", 72, 1, {0, 20, 30}},
    {"76 bytes", 76, 2, {0, 0, 30}},
    {"80 bytes", 80, 3, {0, 0, 0}},
};

class IoChipOldBlock : public IoChipState, public ::testing::WithParamInterface<OldBlockCase> {};

TEST_P(IoChipOldBlock, RebuildsTheTimeOutsFromTheLineDelays)
{
    const OldBlockCase &c = GetParam();
    const std::vector<uint8_t> block = packed();
    // No expected value is -1, so a port that the unpacker skips fails the checks below.
    for (int p = 0; p < 3; p++) padTHTimeout[p] = padTHLatency[p] = padTLLatency[p] = -1;
    // The block carries only two delays, at 0x12 and 0x13. The third is left at the 30 that SetUp
    // stored.
    Lumo.m.pad_delay[0] = Lumo.m.pad_delay[1] = 0;  // restored from the block
    // Time moves on after the packing, so a time-out rebuilt from the moment of the save instead
    // of the load would be 1000 cycles off.
    wait(1000);
    EXPECT_EQ(io_ports_unpack(block.data(), c.length), c.length);
    for (int p = 0; p < 3; p++) {
        // Ports the block covers get their stored 300 + p back. The others count from the present
        // with 488 cycles to a line of delay: a delay of 20 adds 9760 before IO_PAD_TIMEOUT is
        // taken off.
        const int32_t expected = p < c.from_block ? 300 + p : (int32_t)(now() + c.delays[p] * 488 - IO_PAD_TIMEOUT);
        EXPECT_EQ(padTHTimeout[p], expected) << "port " << p;
        EXPECT_EQ(padTHLatency[p], 100 + p) << "port " << p;
        EXPECT_EQ(padTLLatency[p], 200 + p) << "port " << p;
    }
    EXPECT_EQ(Lumo.m.pad_delay[1], 20);
    EXPECT_EQ(LumoIn.previous_y, -32768);
}

INSTANTIATE_TEST_SUITE_P(Lengths, IoChipOldBlock, ::testing::ValuesIn(old_block_cases), case_name<OldBlockCase>);

TEST_F(IoChipState, TooShortBlockChangesNothingAndALongerOneReadsItsEightyBytes)
{
    const std::vector<uint8_t> block = packed();
    std::vector<uint8_t> other = block;
    // One changed port register and one changed time-out byte tell whether this block was read,
    // and the 0x5A tail lies beyond the 80 bytes that may be used.
    other[0x01] = 0x99;
    other[0x44] = 0x77;
    other.resize(100, 0x5A);
    // 15 bytes is one short of the sixteen port registers, the smallest part that is accepted.
    // This and the null pointer both have to return 0 and leave the state as it was.
    EXPECT_EQ(io_ports_unpack(other.data(), 15), 0u);
    EXPECT_EQ(io_ports_unpack(nullptr, 80), 0u);
    EXPECT_EQ(packed(), block);
    EXPECT_EQ(io_ports_unpack(other.data(), 100), 80u);
    EXPECT_EQ(packed(), std::vector<uint8_t>(other.begin(), other.begin() + 80));
}

TEST_F(IoChipState, ShortBlockKeepsWhatItLacksAndStartsItsTimersNow)
{
    const std::vector<uint8_t> block = packed();
    IoChipTest::SetUp();
    wait(700);
    // This value is not in the first 16 bytes of the block, so it has to survive the unpack, while
    // the latencies are set to the present instead of being kept.
    LumoIn.latched_pads[0] = 0x77;
    EXPECT_EQ(io_ports_unpack(block.data(), 16), 16u);
    EXPECT_EQ(LumoMem.ioports[5], 0x15);
    EXPECT_EQ(LumoIn.latched_pads[0], 0x77);
    EXPECT_EQ(padTHLatency[2], (int32_t)now());
    EXPECT_EQ(padTLLatency[0], (int32_t)now());
}

}  // namespace
