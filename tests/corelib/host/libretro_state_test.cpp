// Save states through the host's entry points: the memory stream, the chunks written per
// machine, the reader's checks (a refused stream changes nothing), and the memories the
// host reads in place.
#include <gtest/gtest.h>
#include <libretro.h>

#include <cstring>
#include <string>
#include <vector>

#include "libretro_state.h"
#include "lumo.h"
#include "lumo32x.h"
#include "lumo_bytes.h"
#include "boundary_fixture.h"
#include "state.h"
#include "test_cases.h"
#include "vdp.h"

namespace libretro_state_test {

struct Record {
    int id;
    std::vector<uint8_t> data;
};

// The records after the 12-byte header, the end record included (id 0, no data).
std::vector<Record> records_of(const std::vector<uint8_t> &s)
{
    std::vector<Record> out;
    size_t at = STATE_HEADER_SIZE;
    while (at + 5 <= s.size()) {
        const uint32_t n = get32(&s[at + 1]);
        // A length that runs past the stream ends the walk, and the broken record is left out.
        if (at + 5 + n > s.size()) break;
        out.push_back({s[at], std::vector<uint8_t>(s.begin() + (long)at + 5, s.begin() + (long)(at + 5 + n))});
        at += 5 + n;
        // Stopping at the end record keeps zeros behind it from being read as more records: five
        // zero bytes look like one.
        if (out.back().id == 0 && n == 0) break;
    }
    return out;
}

std::vector<int> ids_of(const std::vector<uint8_t> &s)
{
    std::vector<int> ids;
    for (const Record &r : records_of(s)) ids.push_back(r.id);
    return ids;
}

std::vector<uint8_t> stream_of(const char *magic, const std::vector<Record> &records)
{
    std::vector<uint8_t> s(magic, magic + 8);
    // The version field, low byte first: 0x191 is 401, the number a saved state carries.
    s.insert(s.end(), {0x91, 0x01, 0, 0});
    // An end record is written only if the list has one, which lets a test build a stream without
    // it.
    for (const Record &r : records) {
        uint8_t head[5] = {(uint8_t)r.id};
        put32(head + 1, (uint32_t)r.data.size());
        s.insert(s.end(), head, head + 5);
        s.insert(s.end(), r.data.begin(), r.data.end());
    }
    return s;
}

// The first match is returned, which matters when an id occurs twice. The pointer is good only
// until the vector is changed.
Record *find_record(std::vector<Record> &records, int id)
{
    for (Record &r : records)
        if (r.id == id) return &r;
    return nullptr;
}

}  // namespace libretro_state_test

class LibretroStateTest : public BoundaryTest {
protected:
    void SetUp() override
    {
        BoundaryTest::SetUp();
        LumoLoopPrepare();
    }
    void TearDown() override
    {
        // This has to come before the hardware bits are cleared, since the 32X bit decides whether
        // there is 32X memory to release.
        if (LumoIn.hardware & HW_32X) LumoUnload32x();
        LumoIn.hardware = 0;
        BoundaryTest::TearDown();
    }
    static std::vector<uint8_t> save()
    {
        std::vector<uint8_t> s(retro_serialize_size());
        EXPECT_TRUE(retro_serialize(s.data(), s.size()));
        // The state ends at its end record; the host's buffer may be longer.
        size_t used = STATE_HEADER_SIZE;
        for (const libretro_state_test::Record &r : libretro_state_test::records_of(s)) used += 5 + r.data.size();
        // For a Mega Drive game the reported size has room for the 32X even when it is not
        // running. Cutting at the end record lets the tests compare states byte by byte and edit
        // them from the end.
        s.resize(used);
        return s;
    }
    static bool load(const std::vector<uint8_t> &s) { return retro_unserialize(s.data(), s.size()); }
};

TEST_F(LibretroStateTest, MegaDriveChunksComeInTheirOrder)
{
    const std::vector<int> want = {1, 2, 6, 24, 61, 60, 59, 10, 9, 4, 3, 5, 7, 58, 8, 0};
    std::vector<uint8_t> s = save();
    EXPECT_EQ(std::string(s.begin(), s.begin() + 8), "LumoSEXT");
    EXPECT_EQ(get32(&s[8]), 401u);
    EXPECT_EQ(libretro_state_test::ids_of(s), want);
}

TEST_F(LibretroStateTest, MasterSystemChunksComeInTheirOrderAndItsSizeCountsNo32x)
{
    LumoIn.hardware = HW_SMS;
    // Bit 0x80 of version adds chunk 54, so it is cleared for the list without the FM unit.
    Lumo.m.version = 0;
    std::vector<uint8_t> s = save();
    EXPECT_EQ(libretro_state_test::ids_of(s), (std::vector<int>{25, 10, 9, 4, 3, 5, 7, 58, 8, 0}));
    EXPECT_EQ(retro_serialize_size(), s.size());
    Lumo.m.version = 0x80;  // the FM unit was used
    EXPECT_EQ(libretro_state_test::ids_of(save()), (std::vector<int>{25, 54, 10, 9, 4, 3, 5, 7, 58, 8, 0}));
}

TEST_F(LibretroStateTest, AMegaDriveGameCountsThe32xBeforeItStarts)
{
    const size_t before = retro_serialize_size();
    EXPECT_EQ(Lumo32xMem, nullptr);  // the count made no 32X memory
    EXPECT_FALSE(LumoIn.hardware & HW_32X);
    Lumo32xStartup();
    ASSERT_TRUE(LumoIn.hardware & HW_32X);
    // The host may size its buffer before the 32X starts, so the size must already cover a state
    // with it. The save below then fills it to the last byte.
    EXPECT_EQ(retro_serialize_size(), before);
    EXPECT_EQ(save().size(), before);
}

TEST_F(LibretroStateTest, The32xFollowsTheStatesChunks)
{
    const std::vector<uint8_t> plain = save();
    Lumo32xStartup();
    ASSERT_TRUE(LumoIn.hardware & HW_32X);
    Lumo32x.regs[16] = 0x4D5F;  // comm 0
    const std::vector<uint8_t> with_32x = save();
    ASSERT_TRUE(load(plain));
    EXPECT_FALSE(LumoIn.hardware & HW_32X);  // shut down: the state has no 32X chunk
    // Cleared so that the 0x4D5F read at the end can only have come from the state.
    Lumo32x.regs[16] = 0;
    ASSERT_TRUE(load(with_32x));
    EXPECT_TRUE(LumoIn.hardware & HW_32X);  // started for its chunks
    EXPECT_EQ(Lumo32x.regs[16], 0x4D5Fu);
}

TEST_F(LibretroStateTest, ALoadRestoresTheMachineAndSavesTheSameBytes)
{
    LumoMem.ram[0x100] = 0x1234;
    LumoMem.vram[0x80] = 0xBEEF;
    LumoMem.cram[3] = 0x0E0E;
    LumoCpuFM68k.regs[3] = 0xCAFEF00D;
    std::vector<uint8_t> s = save();
    LumoMem.ram[0x100] = 0;
    LumoMem.vram[0x80] = 0;
    LumoMem.cram[3] = 0;
    LumoCpuFM68k.regs[3] = 0;
    ASSERT_TRUE(load(s));
    EXPECT_EQ(LumoMem.ram[0x100], 0x1234u);
    EXPECT_EQ(LumoMem.vram[0x80], 0xBEEFu);
    EXPECT_EQ(LumoMem.cram[3], 0x0E0Eu);
    EXPECT_EQ(LumoCpuFM68k.regs[3], 0xCAFEF00Du);
    EXPECT_EQ(save(), s);
}

// Streams the reader refuses: each is made from a good state whose work RAM differs from
// the machine's, so that a chunk applied before the refusal would show.
struct RefusedStream {
    const char *name;
    // Text the log must hold once; an empty one leaves the log unchecked.
    const char *line;
    // Damages a good, trimmed state in place. Since such a state ends in the five-byte end record,
    // edits can count back from its end.
    void (*make)(std::vector<uint8_t> &s);
};
VANTREL_PRINT_CASE_BY_NAME(RefusedStream)

namespace libretro_state_test {
// Takes the stream apart and builds it again, so record lengths stay right and the reader meets
// just the intended error.
void edit(std::vector<uint8_t> &s, void (*change)(std::vector<Record> &r), const char *magic = "LumoSEXT")
{
    std::vector<Record> r = records_of(s);
    change(r);
    s = stream_of(magic, r);
}
void before_end(std::vector<Record> &r, Record extra) { r.insert(r.end() - 1, extra); }
}  // namespace libretro_state_test

const RefusedStream refused_streams[] = {
    {"bad magic", "bad header", [](std::vector<uint8_t> &s) { s[4] = 'X'; }},
    {"header only", "no end record", [](std::vector<uint8_t> &s) { s.resize(STATE_HEADER_SIZE); }},
    {"no main cpu record", "no chunk 1 of the main cpu",
     [](std::vector<uint8_t> &s) {
         libretro_state_test::edit(s, [](std::vector<libretro_state_test::Record> &r) { r.erase(r.begin()); });
     }},
    {"cut inside a chunk", "premature EOF", [](std::vector<uint8_t> &s) { s.resize(s.size() / 2); }},
    {"no end record", "no end record", [](std::vector<uint8_t> &s) { s.resize(s.size() - 5); }},
    {"length above the limit", "bad length",
     [](std::vector<uint8_t> &s) {
         // Only the head is put in, without its data, so the length has to be refused before the
         // data is looked for; otherwise the stream would count as cut short.
         const uint8_t bad[5] = {200, 0x01, 0x00, 0x08, 0x00};  // 0x80001
         s.insert(s.end() - 5, bad, bad + 5);
     }},
    {"machine block too long", "unexpected len 40, wanted 32 (sizeof(Lumo.m))",
     [](std::vector<uint8_t> &s) {
         libretro_state_test::edit(s, [](std::vector<libretro_state_test::Record> &r) {
             // The good chunk 7 comes earlier in the stream, so the refusal must also hold back
             // chunks that were read without error.
             libretro_state_test::before_end(r, {7, std::vector<uint8_t>(40, 0x55)});
         });
     }},
    {"VDP extra block too long", "failed.",
     [](std::vector<uint8_t> &s) {
         libretro_state_test::edit(s, [](std::vector<libretro_state_test::Record> &r) {
             libretro_state_test::before_end(r, {58, std::vector<uint8_t>(VDP_EXTRA_SIZE + 1, 0)});
         });
     }},
    {"Mega CD chunk without the Mega CD", "cd chunk in non CD state?",
     [](std::vector<uint8_t> &s) {
         libretro_state_test::edit(s, [](std::vector<libretro_state_test::Record> &r) {
             libretro_state_test::before_end(r, {13, std::vector<uint8_t>(16, 0)});
         });
     }},
    {"I/O block over the limit", "chunk size over limit.",
     [](std::vector<uint8_t> &s) {
         libretro_state_test::edit(s, [](std::vector<libretro_state_test::Record> &r) {
             libretro_state_test::before_end(r, {61, std::vector<uint8_t>(STATE_CONTEXT_MAX + 1, 0)});
         });
     }},
    {"a byte after the end record", "data after the end record", [](std::vector<uint8_t> &s) { s.push_back(1); }},
    {"a byte after zeros after the end record", "data after the end record",
     [](std::vector<uint8_t> &s) {
         // Zeros behind the end record are accepted as unused buffer; the 0x80 after 300 of them
         // must still be found.
         s.resize(s.size() + 300, 0);
         s.push_back(0x80);
     }},
    {"random bytes after the header", "",
     [](std::vector<uint8_t> &s) {
         // A fixed seed and unsigned arithmetic that wraps give the same bytes on each run. Where
         // the reader stops depends on them, so this row names no log line.
         uint32_t x = 12345;
         for (size_t i = STATE_HEADER_SIZE; i < s.size(); i++) {
             x = x * 1103515245u + 12345u;
             s[i] = (uint8_t)(x >> 16);
         }
     }},
};

class LibretroStateRefused : public LibretroStateTest, public ::testing::WithParamInterface<RefusedStream> {};

TEST_P(LibretroStateRefused, LeavesTheMachineAsItWas)
{
    LumoMem.ram[0x40] = 0x1111;
    std::vector<uint8_t> stream = save();
    // The stream's work RAM differs from the machine's.
    const size_t ram_at = STATE_HEADER_SIZE + 5 + CPU_RECORD_SIZE + 5 + 0x80;
    // The offset passes the header, record 1 with its head and the head of record 2, the work RAM.
    // ram holds 16-bit words, so byte 0x80 belongs to ram[0x40].
    stream[ram_at] = 0x22;
    // The machine now differs from the stream, so a refused load that had applied the work RAM
    // would show up in the checks below.
    LumoMem.ram[0x40] = 0x3333;
    const std::vector<uint8_t> before = save();
    GetParam().make(stream);
    // Messages from the saves above must not count towards the one expected line.
    LogCapture::lines.clear();
    EXPECT_FALSE(load(stream));
    if (*GetParam().line) {
        EXPECT_EQ(logged(GetParam().line), 1);
    }
    EXPECT_EQ(LumoMem.ram[0x40], 0x3333u);
    EXPECT_EQ(save(), before);
}

INSTANTIATE_TEST_SUITE_P(Streams, LibretroStateRefused, ::testing::ValuesIn(refused_streams), case_name<RefusedStream>);

TEST_F(LibretroStateTest, UnknownChunksAreSkippedAndShortChunksFillTheirStart)
{
    std::vector<uint8_t> s = save();
    std::vector<libretro_state_test::Record> r = libretro_state_test::records_of(s);
    libretro_state_test::find_record(r, 2)->data[0] = 0x77;  // read after the unknown chunk
    // Placed between records 1 and 2, so the changed work RAM byte is reached only if the unknown
    // chunk's ten bytes are passed over exactly.
    r.insert(r.begin() + 1, {200, std::vector<uint8_t>(10, 0xEE)});
    // Half of the 32-byte block, placed after the full chunk 7. Both are applied in turn, so bytes
    // 0 to 15 become 0x5A and bytes 16 to 31 keep what the full one gave.
    libretro_state_test::before_end(r, {7, std::vector<uint8_t>(16, 0x5A)});
    std::memset(&Lumo.m, 0, sizeof Lumo.m);
    Lumo.m.frame_count = 0x01020304;
    ASSERT_TRUE(load(libretro_state_test::stream_of("LumoSEXT", r)));
    EXPECT_EQ(logged("load_state: skipping unknown chunk 200 of size 10\n"), 1);
    EXPECT_EQ(logged("unexpected len 16, wanted 32 (sizeof(Lumo.m))\n"), 1);
    EXPECT_EQ(LumoMem.ram[0] & 0xFF, 0x77u);
    EXPECT_EQ(Lumo.m.noise, 0x5A);
    // The second half of the block comes from the full chunk 7 read before the short one.
    EXPECT_EQ(Lumo.m.frame_count, get32(&libretro_state_test::find_record(r, 7)->data[28]));
}

TEST_F(LibretroStateTest, AnOlderStreamMayEndWithoutItsEndRecord)
{
    LumoMem.ram[5] = 0x4242;
    std::vector<uint8_t> s = save();
    LumoMem.ram[5] = 0;
    std::vector<libretro_state_test::Record> r = libretro_state_test::records_of(s);
    r.pop_back();
    // The magic makes the difference: the same lack of an end record under LumoSEXT is refused.
    ASSERT_TRUE(load(libretro_state_test::stream_of("LumoSMCD", r)));
    EXPECT_EQ(LumoMem.ram[5], 0x4242u);
}

// The program saves into a buffer of the size it was told and zeroed first; a stream the
// library wrote shorter than that loads with the zeros behind it.
TEST_F(LibretroStateTest, ZerosAfterTheEndRecordAreTheHostsBuffer)
{
    LumoMem.ram[5] = 0x4242;
    std::vector<uint8_t> s = save();
    LumoMem.ram[5] = 0;
    s.resize(s.size() + 4096, 0);
    ASSERT_TRUE(load(s));
    EXPECT_EQ(LumoMem.ram[5], 0x4242u);
}

TEST_F(LibretroStateTest, AShortHostBufferFailsTheSave)
{
    std::vector<uint8_t> s(100);
    LogCapture::lines.clear();
    EXPECT_FALSE(retro_serialize(s.data(), s.size()));
    EXPECT_GE(logged("savestate error: "), 1);
}

// The memory stream ---------------------------------------------------------------------------------
struct SeekCase {
    const char *name;
    size_t pos;
    int32_t offset;
    int whence;
    // The position after the seek, kept within 0 and 100, the buffer's size: from 50, an offset of
    // -80 gives 0 and 80 gives 100.
    size_t want;
};
VANTREL_PRINT_CASE_BY_NAME(SeekCase)

const SeekCase seek_cases[] = {
    {"from the start", 50, 10, 0, 10},
    {"from the position", 50, 10, 1, 60},
    {"from the end", 50, -4, 2, 96},
    {"other whence", 50, 10, 7, 50},
    {"before the start", 50, -80, 1, 0},
    {"past the end", 50, 80, 1, 100},
    {"far past the end", 0, 0x7FFFFFFF, 2, 100},
};

class LibretroStateSeek : public ::testing::TestWithParam<SeekCase> {};

TEST_P(LibretroStateSeek, StaysInsideTheBuffer)
{
    uint8_t buf[100] = {};
    StateMemStream s = {buf, nullptr, sizeof buf, GetParam().pos};
    // The last case adds 0x7FFFFFFF to an end at 100, which is beyond a 32-bit signed number, so
    // the sum must not wrap to a negative position and end up at 0.
    EXPECT_EQ(state_fseek(&s, GetParam().offset, GetParam().whence), (int32_t)GetParam().want);
    EXPECT_EQ(s.pos, GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Cases, LibretroStateSeek, ::testing::ValuesIn(seek_cases), case_name<SeekCase>);

TEST(LibretroStateStream, ReadsAndWritesStopAtTheEnd)
{
    LogCapture log;
    uint8_t buf[8] = {1, 2, 3, 4, 5, 6, 7, 8}, got[8] = {};
    StateMemStream in = {buf, nullptr, sizeof buf, 6};
    // Two bytes are left of the four asked for; they are delivered and the count tells how many.
    EXPECT_EQ(state_read(got, 1, 4, &in), 2u);
    EXPECT_EQ(got[0], 7);
    EXPECT_EQ(got[1], 8);
    EXPECT_EQ(state_eof(&in), 1);
    EXPECT_EQ(state_read(got, 1, 1, &in), 0u);
    ASSERT_FALSE(LogCapture::lines.empty());
    // The position the read would have reached, 6 + 4, over the size 8.
    EXPECT_EQ(LogCapture::lines[0].text, "savestate error: 10/8\n");

    uint8_t out[4] = {};
    StateMemStream o = {nullptr, out, sizeof out, 3};
    // One byte fits, and the position stops at the size; writing the other two would go past the
    // array.
    EXPECT_EQ(state_write(buf, 1, 3, &o), 1u);
    EXPECT_EQ(out[3], 1);
    EXPECT_EQ(o.pos, 4u);

    StateMemStream count = {nullptr, nullptr, 0, 0};
    // Without buffers nothing is copied and the size of 0 is no limit; the position simply counts
    // the bytes, which is how a length can be measured before there is memory for it.
    EXPECT_EQ(state_skip(buf, 1, 1000, &count), 1000u);
    EXPECT_EQ(count.pos, 1000u);
}

// Memories ------------------------------------------------------------------------------------------
TEST_F(LibretroStateTest, MemoryIdsGiveTheMachinesMemories)
{
    EXPECT_EQ(retro_get_memory_data(RETRO_MEMORY_SYSTEM_RAM), (void *)LumoMem.ram);
    EXPECT_EQ(retro_get_memory_size(RETRO_MEMORY_SYSTEM_RAM), 0x10000u);
    EXPECT_EQ(retro_get_memory_data(RETRO_MEMORY_VIDEO_RAM), (void *)LumoMem.vram);
    EXPECT_EQ(retro_get_memory_size(RETRO_MEMORY_VIDEO_RAM), 0u);
    EXPECT_EQ(retro_get_memory_data(4), (void *)LumoMem.cram);
    EXPECT_EQ(retro_get_memory_data(RETRO_MEMORY_RTC), nullptr);
    EXPECT_EQ(retro_get_memory_size(RETRO_MEMORY_RTC), 0u);
    EXPECT_EQ(retro_get_memory_data(9), nullptr);
    LumoIn.hardware = HW_SMS;
    EXPECT_EQ(retro_get_memory_data(RETRO_MEMORY_SYSTEM_RAM), (void *)LumoMem.zram);
    EXPECT_EQ(retro_get_memory_size(RETRO_MEMORY_SYSTEM_RAM), 0x2000u);
}

TEST_F(LibretroStateTest, AllZeroSaveRamIsReportedUntilTheGameRunsAndAgainOnceItHeldData)
{
    ASSERT_EQ(retro_get_memory_data(RETRO_MEMORY_SAVE_RAM), (void *)Lumo.sram.data);
    // Reported in full although all zero, so that a host can copy a stored save into it before the
    // game starts.
    EXPECT_EQ(retro_get_memory_size(RETRO_MEMORY_SAVE_RAM), 0x4000u);  // before the first frame
    LumoFrame();
    // Still all zero after a frame, so there is nothing worth storing and the size drops to 0.
    EXPECT_EQ(retro_get_memory_size(RETRO_MEMORY_SAVE_RAM), 0u);
    // A save the host put in, then erased by the game: the erased file must be written.
    Lumo.sram.data[10] = 0x5A;
    EXPECT_EQ(retro_get_memory_size(RETRO_MEMORY_SAVE_RAM), 0x4000u);
    m68k_write8(0x200000 + 10, 0);  // the game erases it
    // Shows that the write at 0x200000 reached the save RAM, which is all zero again; the size
    // below then depends on it having held data.
    ASSERT_EQ(Lumo.sram.data[10], 0);
    EXPECT_EQ(retro_get_memory_size(RETRO_MEMORY_SAVE_RAM), 0x4000u);
}

TEST_F(LibretroStateTest, AMegaCdGameWithoutCartridgeReportsItsBackupMemories)
{
    LumoIn.hardware = HW_MCD;
    Lumo.rom_size = 0;
    LumoIn.option_word |= OPT_RAM_CART;
    // 0x2000 bytes of internal backup memory and 0x10000 of the RAM cartridge. Clearing the option
    // below leaves the first part.
    EXPECT_EQ(retro_get_memory_size(RETRO_MEMORY_SAVE_RAM), 0x12000u);
    EXPECT_EQ(retro_get_memory_data(RETRO_MEMORY_SAVE_RAM), (void *)Lumo.sram.data);
    LumoIn.option_word &= ~OPT_RAM_CART;
    EXPECT_EQ(retro_get_memory_size(RETRO_MEMORY_SAVE_RAM), 0x2000u);
    EXPECT_EQ(retro_get_memory_data(RETRO_MEMORY_SAVE_RAM), nullptr);  // no Mega CD block made
}
