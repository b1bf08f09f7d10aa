// The state's layout, its signature check, and streams that must be refused whole:
// truncated, damaged, or not of this machine. A refused stream changes nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "bus.h"
#include "byte_order.h"
#include "core_state.h"
#include "cpu_68000/cpu68k.h"
#include "cpu_z80/z80.h"
#include "io_chip.h"
#include "machine.h"
#include "sound_chips/soundchips.h"
#include "state_machine.h"
#include "vdp.h"

namespace {

// Offsets of a state of the running machine, from its blocks' own sizes.
struct Offsets {
    // Byte offsets from the start of the stream. The 68000 block exists on the Mega Drive family
    // alone, so cpu68k stays 0 for an 8-bit machine and must not be used there. The tail is where
    // the Z80 block ends and whatever the machine adds after it begins.
    uint32_t vdp, sound, cpu68k, z80, tail;
};

// Walks the blocks in stream order, each offset being the last one plus that block's size. It asks
// the machine that is loaded now, so call it while the machine that wrote the stream is still in
// place; after a load of another model the offsets no longer fit.
Offsets offsets_now(void)
{
    Offsets o{};
    const bool md = model_is_md_family(console_model);
    o.vdp = md ? CORE_STATE_MD_PREFIX : CORE_STATE_8BIT_PREFIX;
    o.sound = o.vdp + VDP_SAVE_SIZE;
    // Asked at run time because the sound block's length goes with the FM core in use, and the
    // offsets behind it move with it.
    const uint32_t sound = soundchips_state_size();
    o.cpu68k = md ? o.sound + sound : 0;
    o.z80 = md ? o.cpu68k + CPU68K_STATE_SIZE : o.sound + sound;
    o.tail = o.z80 + Z80_STATE_SIZE;
    return o;
}

class StateLayout : public ::testing::Test {
protected:
    // The ASSERT macros return from the function they stand in, so the helpers that use them must
    // return void. The three frames let the program set up the video chip, the sound and the Z80
    // before a state is taken.
    void load_md()
    {
        ASSERT_TRUE(state_machine_load(state_md_program(false, false), ".bin"));
        state_machine_run(3);
    }
    void load_sms()
    {
        ASSERT_TRUE(state_machine_load(state_8bit_program(true), ".sms"));
        state_machine_run(3);
    }
    // The stream must be refused and the machine stay exactly as it was.
    void expect_refused(const std::vector<uint8_t> &stream)
    {
        // Whole saves are compared, so a change in any saved byte shows up. State that a save
        // leaves out is not seen here; a test that cares about it has to look for itself, for
        // example by comparing the frames drawn afterwards.
        const std::vector<uint8_t> before = state_machine_save();
        // An exact-size copy: a read past its end is caught by the address sanitizer.
        std::vector<uint8_t> exact(stream);
        EXPECT_EQ(core_state_load(exact.data(), (uint32_t)exact.size()), 0);
        EXPECT_TRUE(state_machine_save() == before) << "a refused stream changed the machine";
    }
};

// Marks a few bytes with known values, saves without running a frame in between, and looks for
// them at literal offsets. The literals are deliberate checks beside the constants: a block that
// grows together with its constant still fails here, because older files would no longer line up.
TEST_F(StateLayout, MegaDriveBlocksLieWhereTheFormatSays)
{
    load_md();
    work_ram[0] = 0x11;  // the word at $FF0000 is held in host order
    work_ram[1] = 0x22;
    z80_ram[5] = 0x77;
    cpu68k_main_state.d[3] = 0x11223344;
    cpu68k_main_state.a[2] = 0xCAFEBABE;
    const std::vector<uint8_t> s = state_machine_save();
    const Offsets o = offsets_now();

    // The signature fills exactly 16 bytes, without a terminating zero, so it is compared by
    // length and not as a string.
    EXPECT_EQ(0, std::memcmp(s.data(), "CALDRTH-QX 1.7.6", 16));
    // 16 bytes of signature, 65536 of work RAM, 8192 of Z80 RAM, 1 of bus state, 4 of bank
    // register and 16 of I/O registers make 73765. The offsets used below are the running sums:
    // 65552, 73744, 73745 and 73749.
    EXPECT_EQ(o.vdp, 73765u);
    EXPECT_EQ(s[16], 0x11);
    EXPECT_EQ(s[17], 0x22);
    EXPECT_EQ(s[65552 + 5], 0x77);
    EXPECT_EQ(s[73744], z80_bus_state);
    EXPECT_EQ(get_le32(&s[73745]), z80_bank);
    EXPECT_EQ(0, std::memcmp(&s[73749], io_registers, 16));

    std::vector<uint8_t> block(VDP_SAVE_SIZE);
    ASSERT_EQ(vdp_save_state(block.data()), 66886u);
    EXPECT_EQ(0, std::memcmp(&s[o.vdp], block.data(), VDP_SAVE_SIZE));

    // The data registers come first and the address registers follow, four bytes each, so d[3]
    // lies at 12 and a[2], the eleventh, at 40. The program counter is at 64, the two-byte status
    // register at 68, the cycle count at 78, the interrupt level at 82 and the stop word at 86,
    // which ends the block at 90.
    EXPECT_EQ(o.z80 - o.cpu68k, 90u);
    EXPECT_EQ(get_le32(&s[o.cpu68k + 3 * 4]), 0x11223344u);
    EXPECT_EQ(get_le32(&s[o.cpu68k + 10 * 4]), 0xCAFEBABEu);
    EXPECT_EQ(get_le32(&s[o.cpu68k + 16 * 4]), cpu68k_main_state.pc);
    EXPECT_EQ((uint32_t)(s[o.cpu68k + 68] | s[o.cpu68k + 69] << 8), cpu68k_main_read_register(CPU68K_REG_SR));
    EXPECT_EQ(get_le32(&s[o.cpu68k + 78]), cpu68k_main_state.cycles);

    std::vector<uint8_t> z(Z80_STATE_SIZE);
    ASSERT_EQ(z80_save_state(z.data()), 88u);
    EXPECT_EQ(0, std::memcmp(&s[o.z80], z.data(), 88));
    // No host address goes into a state.
    for (int i = 72; i < 88; i++) EXPECT_EQ(s[o.z80 + i], 0) << i;
    // The Z80 block does not close the stream; the cartridge's data follows it.
    EXPECT_GT(s.size(), o.tail);
}

// The 8-bit prefix has no Z80 RAM, bus state or bank: 16 + 8192 + 16 = 8224. The byte marked at
// 0x1FFF is the last of work RAM and lands at 8207, right before the I/O registers at 8208, so a
// wrong RAM length shows at once.
TEST_F(StateLayout, EightBitBlocksLieWhereTheFormatSays)
{
    load_sms();
    work_ram[0x1FFF] = 0x5A;
    const std::vector<uint8_t> s = state_machine_save();
    const Offsets o = offsets_now();
    EXPECT_EQ(o.vdp, 8224u);
    EXPECT_EQ(s[16 + 0x1FFF], 0x5A);
    EXPECT_EQ(0, std::memcmp(&s[8208], io_registers, 16));
    std::vector<uint8_t> block(VDP_SAVE_SIZE);
    vdp_save_state(block.data());
    EXPECT_EQ(0, std::memcmp(&s[o.vdp], block.data(), VDP_SAVE_SIZE));
    std::vector<uint8_t> z(Z80_STATE_SIZE);
    z80_save_state(z.data());
    EXPECT_EQ(0, std::memcmp(&s[o.z80], z.data(), 88));
}

TEST_F(StateLayout, SignatureVersions)
{
    struct Case {
        const char *signature;
        bool accepted;
    };
    // The accepted cases fit a minimum for each digit by itself, 1, 7 and 5, and not a comparison
    // of whole versions: 1.8.0 is refused because its last digit is below 5, while 2.9.9 passes.
    // In the last case \000 is a zero byte in place of the space; three octal digits end the
    // escape, so the 1 after it is a character of its own and the length stays 16.
    const Case cases[] = {
        {"CALDRTH-QX 1.7.6", true},  {"CALDRTH-QX 1.7.5", true},     {"CALDRTH-QX 1.7.9", true},
        {"CALDRTH-QX 2.9.9", true},  {"CALDRTH-QX 1.7.4", false},    {"CALDRTH-QX 1.6.9", false},
        {"CALDRTH-QX 1.8.0", false}, {"CALDRTH-QX 0.9.9", false},    {"CALDRTH-QY 1.7.6", false},
        {"caldrth-qx 1.7.6", false}, {"CALDRTH-QX\0001.7.6", false},
    };
    load_md();
    const std::vector<uint8_t> good = state_machine_save();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.signature);
        std::vector<uint8_t> s = good;
        std::memcpy(s.data(), c.signature, 16);
        EXPECT_EQ(core_state_signature_ok(s.data()), c.accepted ? 1 : 0);
        // A taken stream returns the number of bytes its blocks used, which here is all of them.
        if (c.accepted) EXPECT_EQ(core_state_load(s.data(), (uint32_t)s.size()), (int32_t)s.size());
        else expect_refused(s);
    }
}

TEST_F(StateLayout, TruncatedStreamsAreRefusedWhole)
{
    for (bool md : {true, false}) {
        SCOPED_TRACE(md ? "Mega Drive" : "Master System");
        if (md) load_md();
        else load_sms();
        const std::vector<uint8_t> good = state_machine_save();
        const Offsets o = offsets_now();
        const uint32_t prefix = o.vdp;
        // Cuts on both sides of the block borders, where a wrong comparison by one would slip
        // through. o.sound + 1 leaves just the byte that names the FM core, and o.z80 + 87 lacks
        // the last byte of the 88-byte Z80 block. o.z80 - 1 falls in the 68000 block on the Mega
        // Drive and in the sound block on the Master System.
        const uint32_t cuts[] = {0,          1,      15,          16,      17,
                                 prefix - 1, prefix, o.sound - 1, o.sound, o.sound + 1,
                                 o.z80 - 1,  o.z80,  o.z80 + 87,  o.tail,  (uint32_t)good.size() - 1};
        for (uint32_t cut : cuts) {
            SCOPED_TRACE(cut);
            expect_refused(std::vector<uint8_t>(good.begin(), good.begin() + cut));
        }
        // A null pointer is refused even though the length claims there is data.
        EXPECT_EQ(core_state_load(nullptr, 100), 0);
    }
}

TEST_F(StateLayout, ASoundBlockNamingNoCoreIsRefused)
{
    load_md();
    std::vector<uint8_t> s = state_machine_save();
    // The first byte of the sound block names the FM core, and 2 stands for none. The length of
    // the stream is left right, so the refusal comes from this byte alone.
    s[offsets_now().sound] = 2;
    expect_refused(s);
}

// Each refusal tells why, in words the shell can show; a stream that is taken clears it.
TEST_F(StateLayout, ARefusedStreamCarriesItsReason)
{
    struct Case {
        const char *name;
        // A plain function pointer, which the lambdas convert to because they capture nothing;
        // that is why the offsets are handed in as an argument.
        void (*damage)(std::vector<uint8_t> &s, const Offsets &o);
        const char *reason;
        int kind;
    };
    const Case cases[] = {
        {"empty", [](std::vector<uint8_t> &s, const Offsets &) { s.clear(); },
         "The file is too short to be a save state.", CORE_STATE_DAMAGED},
        {"shorter than the signature", [](std::vector<uint8_t> &s, const Offsets &) { s.resize(15); },
         "The file is too short to be a save state.", CORE_STATE_DAMAGED},
        {"another product", [](std::vector<uint8_t> &s, const Offsets &) { std::memcpy(s.data(), "CALDRTH-QY", 10); },
         "The file is not a save state of this program.", CORE_STATE_DAMAGED},
        {"an older version", [](std::vector<uint8_t> &s, const Offsets &) { s[15] = '4'; },
         "The state was saved by a version this program cannot read.", CORE_STATE_OTHER_VERSION},
        {"cut inside the prefix", [](std::vector<uint8_t> &s, const Offsets &o) { s.resize(o.vdp - 1); },
         "The state ends before its last block.", CORE_STATE_CUT_SHORT},
        {"cut inside the video chip's block", [](std::vector<uint8_t> &s, const Offsets &o) { s.resize(o.sound - 1); },
         "The state ends before its last block.", CORE_STATE_CUT_SHORT},
        {"cut before the sound block", [](std::vector<uint8_t> &s, const Offsets &o) { s.resize(o.sound); },
         "The state ends before its last block.", CORE_STATE_CUT_SHORT},
        {"cut before the cartridge block", [](std::vector<uint8_t> &s, const Offsets &o) { s.resize(o.tail); },
         "The state ends before its last block.", CORE_STATE_CUT_SHORT},
        {"a sound block of no FM core", [](std::vector<uint8_t> &s, const Offsets &o) { s[o.sound] = 2; },
         "The state's sound block names no FM core.", CORE_STATE_DAMAGED},
    };
    load_md();
    const std::vector<uint8_t> good = state_machine_save();
    const Offsets o = offsets_now();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> s = good;
        c.damage(s, o);
        expect_refused(s);
        // expect_refused saves the machine once more after the load, so the reason has to outlast
        // a save to be read here.
        EXPECT_STREQ(core_state_error(), c.reason);
        EXPECT_EQ(core_state_error_kind(), c.kind);
    }
    EXPECT_EQ(core_state_load(nullptr, 100), 0);
    EXPECT_STREQ(core_state_error(), "The file is too short to be a save state.");
    // Comes straight after a refusal, so an empty reason proves that the successful load cleared
    // the old one.
    ASSERT_EQ(core_state_load(good.data(), (uint32_t)good.size()), (int32_t)good.size());
    EXPECT_STREQ(core_state_error(), "");
    EXPECT_EQ(core_state_error_kind(), CORE_STATE_TAKEN);
}

TEST_F(StateLayout, LongerStreamsReadOnlyTheirOwnBlocks)
{
    load_md();
    std::vector<uint8_t> s = state_machine_save();
    const size_t size = s.size();
    s.resize(size + 140, 0xEE);  // a Pico speech block or anything else behind it
    EXPECT_EQ(core_state_load(s.data(), (uint32_t)s.size()), (int32_t)size);
}

// The length of a stream's blocks is told without loading it, with the refusal's
// reason for a stream the load would refuse: the shell finds a longer file by it.
TEST_F(StateLayout, TheLengthOfItsBlocksIsToldWithoutALoad)
{
    for (bool md : {true, false}) {
        SCOPED_TRACE(md ? "Mega Drive" : "Master System");
        if (md) load_md();
        else load_sms();
        const std::vector<uint8_t> good = state_machine_save();
        // Moves the machine one frame past the saved state. Without this a length call that did
        // load the stream would put back the same bytes, and the last check could not notice.
        state_machine_run(1);
        const std::vector<uint8_t> running = state_machine_save();
        std::vector<uint8_t> longer = good;
        longer.push_back(0x5A);
        EXPECT_EQ(core_state_length(good.data(), (uint32_t)good.size()), (int32_t)good.size());
        EXPECT_EQ(core_state_length(longer.data(), (uint32_t)longer.size()), (int32_t)good.size());
        EXPECT_STREQ(core_state_error(), "");
        EXPECT_EQ(core_state_length(good.data(), (uint32_t)good.size() - 1), 0);
        EXPECT_STREQ(core_state_error(), "The state ends before its last block.");
        EXPECT_TRUE(state_machine_save() == running) << "telling the length changed the machine";
    }
}

TEST_F(StateLayout, RandomBytesAfterTheSignatureNeverReadPastTheBuffer)
{
    // The seed is fixed, so a failing round comes back with the same bytes on the next run.
    std::mt19937 rng(1234);
    for (bool md : {true, false}) {
        SCOPED_TRACE(md ? "Mega Drive" : "Master System");
        if (md) load_md();
        else load_sms();
        const std::vector<uint8_t> good = state_machine_save();
        const size_t full = good.size();
        const uint32_t sound = offsets_now().sound;
        // Rounds 0 to 11 take a length from 16 to full - 1, and rounds 12 to 23 one from full to
        // full + 63. The real signature is written over the random bytes, as otherwise the streams
        // would be turned away before any block was looked at.
        for (int round = 0; round < 24; round++) {
            // Short ones are refused; full-length ones may be taken, masked, and run.
            size_t length = round < 12 ? 16 + rng() % (full - 16) : full + rng() % 64;
            std::vector<uint8_t> s(length);
            for (uint8_t &b : s) b = (uint8_t)rng();
            std::memcpy(s.data(), core_state_signature, 16);
            if (length < full) {
                expect_refused(s);
                continue;
            }
            s[sound] = good[sound];  // the same FM core, so the same block lengths
            ASSERT_EQ(core_state_load(s.data(), (uint32_t)s.size()), (int32_t)full);
            // The frames run on random registers and memory, so a loaded value used as an index
            // without its mask would have a chance to reach outside its table here.
            state_machine_run(3);
        }
    }
}

// Fills fields with values a real machine cannot hold and checks what is left. The bus state keeps
// its low three bits, 0xFF becoming 7; the bank register keeps bits 15 to 23, giving 0xFF8000; the
// interrupt level keeps bits 8 to 10, giving 0x700. The version register and the Z80's context and
// callback are the machine's own and ignore the stream: the 0xA5 bytes would otherwise turn into
// wild pointers.
TEST_F(StateLayout, LoadedFieldsAreMaskedAndTheMachineKeepsItsOwn)
{
    load_md();
    std::vector<uint8_t> s = state_machine_save();
    const Offsets o = offsets_now();
    s[73744] = 0xFF;                          // Z80 bus state
    std::memset(&s[73745], 0xFF, 4);          // Z80 bank register
    s[73749] = 0x00;                          // version register
    std::memset(&s[o.cpu68k + 82], 0xFF, 4);  // 68000 interrupt level
    std::memset(&s[o.cpu68k + 86], 0xFF, 4);  // 68000 stop word
    std::memset(&s[o.z80 + 72], 0xA5, 16);    // Z80 context and callback slots
    ASSERT_NE(core_state_load(s.data(), (uint32_t)s.size()), 0);
    EXPECT_EQ(z80_bus_state, 7);
    EXPECT_EQ(z80_bank, 0xFF8000u);
    EXPECT_EQ(io_registers[0], region_bits | 0x20);
    EXPECT_EQ(cpu68k_main_state.int_level, 0x700u);
    EXPECT_EQ(cpu68k_main_state.stopped, 3u);
    EXPECT_EQ(z80_state.irq_ack, z80_irq_ack_default);
    EXPECT_EQ(z80_state.context, nullptr);
}

TEST_F(StateLayout, EightBitVersionRegisterFollowsTheMachine)
{
    load_sms();
    std::vector<uint8_t> s = state_machine_save();
    s[8208] = 0x12;
    ASSERT_NE(core_state_load(s.data(), (uint32_t)s.size()), 0);
    // The 8-bit machines build this register differently from the Mega Drive, with the region bits
    // shifted down by one and bit 7 set; the stream's 0x12 is dropped.
    EXPECT_EQ(io_registers[0], (region_bits >> 1) | 0x80);
}

// The first program keeps the Z80 bus and ends in bus state 3; the second gives it back and ends
// in 1. The 68000's handlers for bank 0xA0 are host addresses and so not part of a state; the load
// must choose them from the restored bus state. Both directions are tried: the Z80 area opens with
// 3 and reads as open bus with 1.
TEST_F(StateLayout, TheZ80AreaFollowsTheRestoredBusState)
{
    ASSERT_TRUE(state_machine_load(state_md_program(true, false), ".bin"));
    state_machine_run(2);
    ASSERT_EQ(z80_bus_state, 3);
    const std::vector<uint8_t> held = state_machine_save();

    ASSERT_TRUE(state_machine_load(state_md_program(false, false), ".bin"));
    state_machine_run(2);
    ASSERT_EQ(z80_bus_state, 1);
    const std::vector<uint8_t> running = state_machine_save();

    ASSERT_NE(core_state_load(held.data(), (uint32_t)held.size()), 0);
    EXPECT_EQ(cpu68k_main_state.memory_map[0xA0].read8, mem68k_read8_z80);
    EXPECT_EQ(cpu68k_main_state.memory_map[0xA0].write16, mem68k_write16_z80);
    ASSERT_NE(core_state_load(running.data(), (uint32_t)running.size()), 0);
    EXPECT_EQ(cpu68k_main_state.memory_map[0xA0].read8, mem68k_read8_open_bus);
    EXPECT_EQ(cpu68k_main_state.memory_map[0xA0].write16, mem68k_write16_unused);
}

TEST_F(StateLayout, VideoChipBanksAreReinstalled)
{
    load_md();
    const std::vector<uint8_t> s = state_machine_save();
    // Plants lockup handlers in banks 0xC0, 0xC8, 0xD0 and 0xD8 of both maps, so the video chip's
    // handlers checked below can only be there because the load installed them again.
    for (int bank = 0xC0; bank < 0xE0; bank += 8) {
        cpu68k_main_state.memory_map[bank].read16 = mem68k_read16_lockup;
        z80_bank_map[bank].write = zbank_write_lockup;
    }
    ASSERT_NE(core_state_load(s.data(), (uint32_t)s.size()), 0);
    for (int bank = 0xC0; bank < 0xE0; bank += 8) {
        EXPECT_EQ(cpu68k_main_state.memory_map[bank].read16, mem68k_read16_vdp);
        EXPECT_EQ(z80_bank_map[bank].write, zbank_write_vdp);
    }
}

}  // namespace

namespace {

class MegaCdState : public StateLayout {
protected:
    void SetUp() override
    {
        // The fake Mega CD block is a global that outlives a test, so its value and its count of
        // loads are reset before each one.
        mcd_block = MegaCdBlockFake{};
        // The model is forced, so an ordinary cartridge program runs as a Mega CD and no disc
        // image is needed.
        ASSERT_TRUE(state_machine_load(state_md_program(false, false), ".bin", MODEL_MEGA_CD));
        ASSERT_EQ(console_model, MODEL_MEGA_CD);
        state_machine_run(2);
    }
};

TEST_F(MegaCdState, TheMarkerAndTheBlockCloseTheStream)
{
    mcd_block.value = 0x01020304;
    const std::vector<uint8_t> s = state_machine_save();
    const Offsets o = offsets_now();
    EXPECT_EQ(o.vdp, 73765u);
    ASSERT_EQ(s.size(), o.tail + 4 + MCD_BLOCK_SIZE);
    EXPECT_EQ(0, std::memcmp(&s[o.tail], "SCD!", 4));
    EXPECT_EQ(0, std::memcmp(&s[o.tail + 4], "MCDB", 4));
    // Cleared so that the value checked after the load must have come out of the stream.
    mcd_block.value = 0;
    ASSERT_EQ(core_state_load(s.data(), (uint32_t)s.size()), (int32_t)s.size());
    EXPECT_EQ(mcd_block.value, 0x01020304u);
    // The block's loader is handed the stream's own signature, from which it tells how long the
    // block is.
    EXPECT_EQ(0, std::memcmp(mcd_block.signature, s.data(), 16));
}

TEST_F(MegaCdState, AStreamWithoutTheMarkerIsRefusedBeforeAnythingChanges)
{
    std::vector<uint8_t> s = state_machine_save();
    std::memcpy(&s[offsets_now().tail], "SCD?", 4);
    expect_refused(s);
    // No call at all means the marker was checked before the load began: putting the machine back
    // after a late refusal would count here too.
    EXPECT_EQ(mcd_block.loads, 0);
}

TEST_F(MegaCdState, ARefusedMegaCdBlockPutsTheMachineBack)
{
    const std::vector<uint8_t> mine = state_machine_save();
    state_machine_run(5);
    std::vector<uint8_t> other = state_machine_save();
    std::memcpy(&other[offsets_now().tail + 4], "XXXX", 4);  // the block's own check fails
    expect_refused(other);
    EXPECT_EQ(mcd_block.loads, 2);  // the refused block, then the machine's own
    // A second proof beside the compared saves. The first state is from frame 2 and the refusal
    // comes at frame 7, so these are frames 8 to 12. Loading the first state and running five
    // frames leads to frame 7 again, and the next five must draw the same pictures.
    const std::vector<uint32_t> frames = state_machine_run(5);
    ASSERT_NE(core_state_load(mine.data(), (uint32_t)mine.size()), 0);
    state_machine_run(5);
    EXPECT_EQ(state_machine_run(5), frames);
}

TEST_F(MegaCdState, TheVersionRegisterStillShowsTheMegaCd)
{
    std::vector<uint8_t> s = state_machine_save();
    s[73749] = 0xFF;
    ASSERT_NE(core_state_load(s.data(), (uint32_t)s.size()), 0);
    // Bit 5 is set on a plain Mega Drive and clear with the Mega CD, so the stream's 0xFF must not
    // bring it back.
    EXPECT_EQ(io_registers[0], region_bits);
    EXPECT_EQ(io_registers[0] & 0x20, 0);
}

TEST_F(MegaCdState, AnOlderStreamHasAShorterBlock)
{
    std::vector<uint8_t> s = state_machine_save();
    // Version 1.7.5 has a block eight bytes shorter. The signature and the length must change
    // together, since the expected size is derived from the signature; one byte less than that is
    // cut short again.
    std::memcpy(s.data(), "CALDRTH-QX 1.7.5", 16);
    s.resize(s.size() - 8);
    EXPECT_EQ(core_state_load(s.data(), (uint32_t)s.size()), (int32_t)s.size());
    s.resize(s.size() - 1);
    expect_refused(s);
}

TEST_F(MegaCdState, ARefusedStreamCarriesItsReason)
{
    const std::vector<uint8_t> good = state_machine_save();
    const uint32_t tail = offsets_now().tail;
    struct Case {
        const char *name;
        uint32_t at;        // where the damage goes, or the length the stream is cut to
        const char *bytes;  // null: cut
        const char *reason;
    };
    const Case cases[] = {
        {"no Mega CD marker", tail, "SCD?", "The state is not one of a Mega CD game."},
        {"a block the loaded disc refuses", tail + 4, "XXXX",
         "The state's Mega CD block does not fit the loaded disc."},
        {"cut inside the Mega CD block", (uint32_t)good.size() - 1, nullptr, "The state ends before its last block."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> s = good;
        if (c.bytes) std::memcpy(&s[c.at], c.bytes, 4);
        else s.resize(c.at);
        expect_refused(s);
        // For the block the disc refuses, the machine has been put back by then, and that inner
        // load must not wipe the reason.
        EXPECT_STREQ(core_state_error(), c.reason);
    }
}

TEST_F(MegaCdState, StopWordKeepsPollingParks)
{
    std::vector<uint8_t> s = state_machine_save();
    const Offsets o = offsets_now();
    std::memset(&s[o.cpu68k + 86], 0xFF, 4);
    ASSERT_NE(core_state_load(s.data(), (uint32_t)s.size()), 0);
    // With the Mega CD only bit 2 is taken out of the stop word, whereas the plain Mega Drive
    // keeps just the low two bits and ends up with 3.
    EXPECT_EQ(cpu68k_main_state.stopped, 0xFFFFFFFBu);  // no abort state on the main CPU
}

}  // namespace
