// The hooks, the chunk table's rules, ROM windows and the database names.
#include <cstring>
#include <utility>
#include <vector>

#include "carthw_fixture.h"
#include "frame_loop.h"
#include "lumo_bytes.h"
#include "state.h"
#include "state_stream.h"
#include "svp.h"
#include "test_cases.h"

using CartFramework = CartHwTest;

// A static outlives a test, so the test that uses this counter sets it to 0 first.
static int unloads;
static void count_unload(void) { unloads++; }
static void no_op(void) {}

// Clearing twice is the point: the first call runs the unload hook and nulls it, so the second
// finds nothing to run and the count stays at 1.
TEST_F(CartFramework, ClearingRunsTheUnloadHookOnceAndClearsEveryHook)
{
    unloads = 0;
    LumoCartUnloadHook = count_unload;
    LumoCartMemSetup = LumoResetHook = LumoLoadStateHook = LumoLineHook = no_op;
    static const CarthwStateChunk table[] = {{64, 1, &unloads}, {0, 0, nullptr}};
    carthw_chunks = table;
    carthw_clear_hooks();
    carthw_clear_hooks();
    EXPECT_EQ(unloads, 1);
    EXPECT_EQ(LumoCartUnloadHook, nullptr);
    EXPECT_EQ(LumoCartMemSetup, nullptr);
    EXPECT_EQ(LumoResetHook, nullptr);
    EXPECT_EQ(LumoLoadStateHook, nullptr);
    EXPECT_EQ(LumoLineHook, nullptr);
    EXPECT_EQ(carthw_chunks, nullptr);
}

// The loader has three results: 0 for an id it does not know, 1 for a chunk it took, -1 for one it
// refused. The zero entry ends the table.
TEST_F(CartFramework, ChunksMatchByIdWithTheSizeRules)
{
    uint8_t a[4] = {1, 2, 3, 4}, b[2] = {5, 6};
    const CarthwStateChunk table[] = {{64, 4, a}, {66, 2, b}, {0, 0, nullptr}};
    const uint8_t in[6] = {9, 8, 7, 6, 5, 4};

    EXPECT_EQ(carthw_chunk_load(64, in, 4), 0);  // no table yet
    carthw_chunks = table;
    // With a table in place an unknown id still gives 0, but now leaves a log line with its id and
    // size.
    EXPECT_EQ(carthw_chunk_load(65, in, 3), 0);
    EXPECT_EQ(logged("load_state: skipping unknown chunk 65 of size 3"), 1);

    EXPECT_EQ(carthw_chunk_load(66, in, 2), 1);
    EXPECT_EQ(b[0], 9);
    EXPECT_EQ(logged("unexpected len"), 0);

    // Two bytes go into a four-byte buffer: a turns from 1 2 3 4 into 9 8 3 4.
    EXPECT_EQ(carthw_chunk_load(64, in, 2), 1);  // shorter: the start, the rest kept
    EXPECT_EQ(logged("unexpected len 2, wanted 4 (chwc->size)"), 1);
    EXPECT_EQ(a[0], 9);
    EXPECT_EQ(a[2], 3);

    EXPECT_EQ(carthw_chunk_load(66, in, 6), -1);  // longer: nothing read
    EXPECT_EQ(logged("unexpected len 6, wanted 2 (chwc->size)"), 1);
    EXPECT_EQ(b[1], 8);
    // The table and its buffers are locals, so the global pointer is dropped before they go out of
    // scope; TearDown runs only after that.
    carthw_chunks = nullptr;
}

// One call of carthw_rom_offset: the ROM size, the offset asked for and the offset that must come
// back.
struct MirrorCase {
    const char *name;
    uint32_t rom_size;
    uint32_t offset;
    uint32_t shown;
};
VANTREL_PRINT_CASE_BY_NAME(MirrorCase)
static const MirrorCase mirror_cases[] = {
    {"inside", 0x300000, 0x2F1234, 0x2F1234},
    {"power of two", 0x200000, 0x380000, 0x180000},
    {"past the power of two", 0x300000, 0x380000, 0x180000},
    {"beyond twice", 0x300000, 0x500000, 0x100000},
    {"one page", 0x8000, 0x70000, 0x0},
    {"partial page", 0x18000, 0x30000, 0x10000},
};

class CartMirror : public CartHwTest, public ::testing::WithParamInterface<MirrorCase> {};

// The expected offsets work out as a mask by the ROM size rounded up to a power of two. In a
// 0x300000 ROM, 0x500000 masked to 4 MB is 0x100000; 0x380000 is still past the end after the mask
// and drops by 0x200000 to 0x180000. A ROM of 0x8000 counts as a whole 64 KB page, so 0x70000
// comes back as 0.
TEST_P(CartMirror, WindowsStayInsideTheCartridgeBlock)
{
    const MirrorCase &c = GetParam();
    // The size alone is set, with no ROM mapped behind it, so it goes back to 0 before TearDown.
    Lumo.rom_size = c.rom_size;
    EXPECT_EQ(carthw_rom_offset(c.offset), c.shown);
    Lumo.rom_size = 0;
}
INSTANTIATE_TEST_SUITE_P(Sizes, CartMirror, ::testing::ValuesIn(mirror_cases), case_name<MirrorCase>);

// The end address is inclusive: 0x1FFFF closes a 64 KB page and 0x18000 does not. The refused call
// must leave the page showing its own unit 0x10; the accepted one shows ROM offset 0x30000, which
// is unit 0x30.
TEST_F(CartFramework, MapRomRefusesUnalignedRanges)
{
    make_rom(0x100000);
    insert(nullptr);
    carthw_map_rom(0x10000, 0x18000, 0x20000);
    EXPECT_EQ(logged("xmap_set: tried to map bad range: 010000-018000"), 1);
    EXPECT_EQ(unit_at(0x10000), 0x10u);
    carthw_map_rom(0x10000, 0x1FFFF, 0x30000);
    EXPECT_EQ(unit_at(0x10000), 0x30u);
    // A fetch entry is a host address less the 68000 address it serves, so adding 0x10000 gives
    // the place in the ROM. Code fetches must follow the same window as data reads.
    EXPECT_EQ(LumoCpuFM68k.fetch_pages[1] + 0x10000, (uintptr_t)Lumo.rom + 0x30000);
}

struct StartupCase {
    const char *name;
    const char *hw;
    const char *log;  // the start-up's line, or empty
};
VANTREL_PRINT_CASE_BY_NAME(StartupCase)
static const StartupCase startup_cases[] = {
    {"ssf2", "ssf2_mapper", "SSF2 mapper startup"},
    {"xin1", "x_in_1_mapper", "X-in-1 mapper startup"},
    {"radica", "radica_mapper", "Radica mapper startup"},
    {"realtec", "realtec_mapper", "Realtec mapper startup"},
    {"pier", "piersolar_mapper", "Pier Solar mapper startup"},
    {"sf001", "sf001_mapper", ""},
    {"sf002", "sf002_mapper", ""},
    {"sf004", "sf004_mapper", ""},
    {"lk3", "lk3_mapper", ""},
    {"smw64", "smw64_mapper", "SMW64 mapper startup"},
    {"jcart", "j_cart", "J-Cart startup"},
};

class CartStartup : public CartHwTest, public ::testing::WithParamInterface<StartupCase> {};

TEST_P(CartStartup, EachDatabaseNameStartsItsModule)
{
    const StartupCase &c = GetParam();
    make_rom(0x100000);
    insert_with_database(std::string("[]\ncheck_size_gt=1\nhw=") + c.hw + "\n");
    EXPECT_EQ(logged("unsupported mapper"), 0);
    // One hook is enough, as a module may need only a map or only a reset.
    EXPECT_TRUE(LumoCartMemSetup || LumoResetHook);
    // Rows with a text expect it once; for the others no captured line may contain "startup".
    if (*c.log) EXPECT_EQ(logged(c.log), 1);
    else EXPECT_EQ(LogCapture::lines.size() > 0 && logged("startup"), 0);
}
INSTANTIATE_TEST_SUITE_P(Names, CartStartup, ::testing::ValuesIn(startup_cases), case_name<StartupCase>);

TEST_F(CartFramework, UnknownDatabaseNamesStartNothing)
{
    EXPECT_EQ(carthw_startup_of("flash_mapper"), nullptr);
    EXPECT_EQ(carthw_startup_of(""), nullptr);
}

// A module's chunks in the library's whole save state: after the machine's, restored with
// the mapping re-derived; an unknown id is skipped and a longer chunk fails the load.
TEST_F(CartFramework, TheWholeStateCarriesTheModulesChunksAfterTheMachines)
{
    make_rom(0x200000);
    insert_with_database("[]\ncheck_size_gt=1\nhw=ssf2_mapper\n");
    // Banks are 512 KB, so bank 3 starts at ROM offset 0x180000 and the window at 0x80000 then
    // reads unit 0x180.
    carthw_ssf2_write8(0xA130F3, 3);  // window 1 shows bank 3
    const std::vector<uint8_t> state = state_stream_save();
    size_t at = 0;
    const std::vector<int> ids = state_stream_ids(state, 64, &at);
    ASSERT_GE(ids.size(), 3u);
    EXPECT_EQ(ids[ids.size() - 2], 64);
    EXPECT_EQ(ids.back(), 0);
    // Writing i + 2 < size avoids an unsigned subtraction. It leaves out the last two ids, the
    // module's chunk and the end record, so the ids checked are the machine's.
    for (size_t i = 0; i + 2 < ids.size(); i++) EXPECT_LT(ids[i], 62) << i;
    // at is the offset of the chunk's data; its id byte and four-byte length lie just before it.
    // Byte 1 is the bank of window 1.
    EXPECT_EQ(state[at + 1], 3);

    // The window is moved away from bank 3 first, so the load has something to undo. The bank
    // array and the mapped unit are then checked apart, since restoring the first does not by
    // itself remap the second.
    carthw_ssf2_write8(0xA130F3, 1);
    ASSERT_EQ(unit_at(0x80000), 0x80u);
    ASSERT_TRUE(state_stream_load(state));
    EXPECT_EQ(carthw_ssf2_banks[1], 3);
    EXPECT_EQ(unit_at(0x80000), 0x180u);

    // An unknown module chunk before the end record.
    std::vector<uint8_t> unknown = state;
    // A record is an id byte, a length in four bytes with the lowest first, then the data: here id
    // 70 with 3 bytes.
    const uint8_t extra[] = {70, 3, 0, 0, 0, 1, 2, 3};
    // The end record takes five bytes, an id and a length, so this lands just ahead of it.
    unknown.insert(unknown.end() - 5, extra, extra + sizeof extra);
    carthw_ssf2_write8(0xA130F3, 1);
    ASSERT_TRUE(state_stream_load(unknown));
    EXPECT_EQ(logged("load_state: skipping unknown chunk 70 of size 3"), 1);
    EXPECT_EQ(carthw_ssf2_banks[1], 3);

    // The bank chunk one byte longer than the module's.
    std::vector<uint8_t> longer = state;
    // The low byte of the length lies four bytes before the data. It goes from 8 to 9 and one byte
    // is added behind the data, so the records after it still line up and only the size is wrong.
    longer[at - 4] = 9;
    longer.insert(longer.begin() + (long)at + 8, 0);
    carthw_ssf2_write8(0xA130F3, 1);
    EXPECT_FALSE(state_stream_load(longer));
    EXPECT_EQ(logged("unexpected len 9, wanted 8 (chwc->size)"), 1);
    EXPECT_EQ(carthw_ssf2_banks[1], 1);
    EXPECT_EQ(unit_at(0x80000), 0x80u);
}

// Each module's records in the whole save state, id and length, as docs/save_states.md lists
// them: a tool that reads a state relies on them.
struct ModuleRecordsCase {
    const char *name;
    const char *hw;  // the database name, or empty for the SVP, which its header starts
    // Compared in stream order, so a swapped pair fails as a missing one does.
    std::vector<std::pair<int, uint32_t>> records;
};
VANTREL_PRINT_CASE_BY_NAME(ModuleRecordsCase)
static const ModuleRecordsCase module_records_cases[] = {
    {"svp", "", {{64, 2048}, {65, 131072}, {66, 1160}}},
    {"ssf2", "ssf2_mapper", {{64, 8}}},
    {"xin1", "x_in_1_mapper", {{64, 4}}},
    {"radica", "radica_mapper", {{64, 4}}},
    {"realtec", "realtec_mapper", {}},
    {"pier", "piersolar_mapper", {{64, 8}, {66, 16}}},
    {"sf001", "sf001_mapper", {{64, 4}}},
    {"sf002", "sf002_mapper", {{64, 4}}},
    {"sf004", "sf004_mapper", {{64, 4}}},
    {"lk3", "lk3_mapper", {{64, 8}}},
    {"smw64", "smw64_mapper", {{64, 32}}},
    {"jcart", "j_cart", {{64, 1}}},
};

class CartModuleRecords : public CartHwTest, public ::testing::WithParamInterface<ModuleRecordsCase> {};

// Walks the raw bytes of the state instead of asking the loader, so the layout itself is what gets
// checked.
TEST_P(CartModuleRecords, EachModuleWritesTheRecordsOfTheWrittenLayout)
{
    const ModuleRecordsCase &c = GetParam();
    make_rom(0x100000);
    if (*c.hw) insert_with_database(std::string("[]\ncheck_size_gt=1\nhw=") + c.hw + "\n");
    else insert(LumoSVPStartup);
    const std::vector<uint8_t> state = state_stream_save();
    std::vector<std::pair<int, uint32_t>> records;
    bool ended = false;
    // Each step passes the five header bytes and the data: a record with 8 bytes of data moves at
    // by 13. The bound keeps the header read inside the vector, and a state cut short leaves ended
    // false.
    for (size_t at = STATE_HEADER_SIZE; at + 5 <= state.size() && !ended; at += 5 + get32(&state[at + 1])) {
        ended = state[at] == 0;
        // Machine records have ids below 62 and the end record has id 0, so both stay out of the
        // list.
        if (state[at] >= 62) records.push_back({state[at], get32(&state[at + 1])});
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(records, c.records);
}
INSTANTIATE_TEST_SUITE_P(Modules, CartModuleRecords, ::testing::ValuesIn(module_records_cases),
                         case_name<ModuleRecordsCase>);
