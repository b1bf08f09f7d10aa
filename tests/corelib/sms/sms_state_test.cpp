// Save-state chunks: their order, chunk 25 of other lengths, the mapping rebuilt after a
// load, and a run that goes on after a load as it would have without one.
#include "sms_fixture.h"

#include <cstring>

#include "state_stream.h"
#include "test_cases.h"

namespace {

TEST_F(SmsTest, ChunksInTheirOrderWithTheFmChunkAfterUse)
{
    make_banked(0x8000);
    LumoIn.option_word = OPT_DEFAULT | OPT_SMS_FM;
    insert();
    int ids[10];
    int n = sms_state_chunks(ids);
    EXPECT_EQ(std::vector<int>(ids, ids + n), (std::vector<int>{25, 10, 9, 4, 3, 5, 7, 58, 8}));
    z80_sms_out(0xF0, 0x10);  // the FM unit's address port
    n = sms_state_chunks(ids);
    EXPECT_EQ(std::vector<int>(ids, ids + n), (std::vector<int>{25, 54, 10, 9, 4, 3, 5, 7, 58, 8}));
    // Without the FM unit the port is not decoded; a state's chunk 54 marks the use.
    LumoIn.option_word = OPT_DEFAULT;
    insert();
    z80_sms_out(0xF0, 0x10);
    EXPECT_EQ(sms_state_chunks(ids), 9);
    sms_fm_chunk_load();
    EXPECT_EQ(sms_state_chunks(ids), 10);
    EXPECT_EQ(ids[1], 54);
}

TEST_F(SmsTest, StateChunkOfOtherLengths)
{
    make_banked(0x8000);
    insert();
    std::vector<uint8_t> chunk(100, 0x07);
    Lumo.ms.io_control = 0x33;
    EXPECT_EQ(sms_state_chunk_load(chunk.data(), 100), 0);  // longer: refused, nothing read
    EXPECT_EQ(Lumo.ms.io_control, 0x33);
    EXPECT_EQ(logged("unexpected len 100, wanted 96 (sizeof(Lumo.ms))"), 1);
    EXPECT_EQ(logged("load_state @ 19: failed."), 1);
    EXPECT_EQ(sms_state_chunk_load(chunk.data(), 17), 1);  // shorter: the start of the record
    EXPECT_EQ(Lumo.ms.bank_regs[0], 0x07);
    EXPECT_EQ(Lumo.ms.io_control, 0x07);
    EXPECT_EQ(Lumo.ms.mapper_kind, SMS_MAPPER_AUTO);
    chunk[18] = 12;  // a kind beyond the table
    EXPECT_EQ(sms_state_chunk_load(chunk.data(), 96), 1);
    EXPECT_EQ(Lumo.ms.mapper_kind, SMS_MAPPER_AUTO);
    EXPECT_EQ(Lumo.ms.fm_control, 0x07);  // the rest loads
    EXPECT_EQ(logged("taken as auto"), 1);
}

// The registers as a state holds them, over a freshly powered machine.
struct ReplayCase {
    const char *name;
    uint8_t kind;
    std::vector<std::pair<int, uint8_t>> regs;
    std::vector<std::pair<uint16_t, uint8_t>> reads;
};
const ReplayCase replay_cases[] = {
    {"sega", SMS_MAPPER_SEGA, {{13, 3}, {14, 4}, {15, 5}}, {{0x0400, 6}, {0x4000, 8}, {0x8000, 10}}},
    {"codemasters_ram",
     SMS_MAPPER_CODEM,
     {{0, 1}, {1, 0x82}, {2, 3}},
     {{0x0000, 2}, {0x4000, 4}, {0x8000, 6}, {0xA000, 0x99}}},
    {"janggun_plain",
     SMS_MAPPER_JANGGUN,
     {{0, 0x01}, {1, 0x02}, {2, 2}, {3, 3}, {4, 4}, {5, 5}},
     {{0x4000, 2}, {0x6000, 3}, {0x8000, 4}, {0xA000, 5}}},
    {"janggun_reversed",
     SMS_MAPPER_JANGGUN,
     {{0, 0x41}, {1, 0x02}, {2, 2}, {3, 3}, {4, 4}, {5, 5}},
     {{0x4000, 0x40}, {0x6000, 0xC0}, {0x8000, 4}, {0xA000, 5}}},
    {"xor", SMS_MAPPER_XOR, {{0, 0x02}}, {{0x4000, 29}, {0xA000, 30}}},
};

class SmsReplay : public SmsTest, public ::testing::WithParamInterface<ReplayCase> {};

TEST_P(SmsReplay, RebuildsTheMapping)
{
    const ReplayCase &c = GetParam();
    make_banked(0x40000);
    insert();
    Lumo.ms.mapper_kind = c.kind;
    for (const auto &r : c.regs) Lumo.ms.bank_regs[r.first] = r.second;
    uint8_t *vram = reinterpret_cast<uint8_t *>(LumoMem.vram);
    vram[0x8000] = 0x99;
    std::memset(LumoMem.zram + 0x1FF0, 0x5C, 16);
    uint8_t regs[16];
    std::memcpy(regs, Lumo.ms.bank_regs, 16);
    LumoStateLoadedMS();
    for (const auto &r : c.reads) EXPECT_EQ(peek(r.first), r.second) << std::hex << r.first;
    EXPECT_EQ(std::memcmp(regs, Lumo.ms.bank_regs, 16), 0);
    for (int i = 0x1FF0; i < 0x2000; i++) ASSERT_EQ(LumoMem.zram[i], 0x5C) << i;
}

VANTREL_PRINT_CASE_BY_NAME(ReplayCase)
INSTANTIATE_TEST_SUITE_P(Kinds, SmsReplay, ::testing::ValuesIn(replay_cases), case_name<ReplayCase>);

TEST_F(SmsTest, Sega32kRamKeepsItsTopAcrossALoad)
{
    make_banked(0x8000);
    insert(HW_SMS | HW_SC);
    ASSERT_EQ(Lumo.ms.mapper_kind, SMS_MAPPER_32K);
    poke(0xE000, 0x12);
    poke(0xFFFF, 0x34);
    // A state of the same game: its VRAM array holds the RAM.
    std::vector<uint8_t> vram(reinterpret_cast<uint8_t *>(LumoMem.vram),
                              reinterpret_cast<uint8_t *>(LumoMem.vram) + sizeof LumoMem.vram);
    const SmsState ms = Lumo.ms;
    insert(HW_SMS | HW_SC);
    std::memcpy(LumoMem.vram, vram.data(), vram.size());
    Lumo.ms = ms;
    LumoStateLoadedMS();
    EXPECT_EQ(peek(0xE000), 0x12);
    EXPECT_EQ(peek(0xFFFF), 0x34);
}

class SmsResume : public SmsTest, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(SmsResume, RunAfterALoadMatchesTheUninterruptedRun)
{
    insert_demo(GetParam());
    for (int f = 0; f < 20; f++) LumoFrameMS();
    const std::vector<uint8_t> state = state_stream_save();
    std::vector<uint32_t> straight, resumed;
    for (int f = 0; f < 300; f++) {
        LumoFrameMS();
        straight.push_back(picture_hash());
    }
    insert_demo(GetParam());
    ASSERT_TRUE(state_stream_load(state));
    for (int f = 0; f < 300; f++) {
        LumoFrameMS();
        resumed.push_back(picture_hash());
    }
    EXPECT_NE(straight.front(), straight.back());  // the picture moves
    EXPECT_EQ(straight, resumed);
}

INSTANTIATE_TEST_SUITE_P(Machines, SmsResume, ::testing::Values(HW_SMS, HW_SMS | HW_GG, HW_SMS | HW_SG));

}  // namespace
