// RAM Search over the real machine's RAM: candidates, every comparison, undo and the texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "debugger/ram_search.h"
#include "machine.h"
#include "ops/notice_ops.h"
#include "ops/shell_ops.h"
#include "test_cases.h"

namespace ram_search_test {

namespace {

// Each entry of a table of named cases drives the search through its functions and then reads the
// global ram_search, so one step's state carries into the next. The usual path is start(), which
// zeroes the RAM and resets the search, then a few bytes written into z80_ram or work_ram, then
// ram_search_run() and checks on the candidates and the count. Bytes meant to count as changed
// must be written after the reset, because the values it finds are the previous ones for the next
// run. Messages to the player land in a vector through a hook set before each case.
std::vector<std::string> notices;

// A Mega Drive game with the search on its Z80 RAM (memory 1) or its 68000 RAM (0).
void start(int memory, const RamSearchSettings &s)
{
    // The model has to be set before the memory list is built, because the list depends on it: a
    // Mega Drive offers memory 1 here, while the SMS in the last case has a single memory.
    console_model = MODEL_MEGA_DRIVE;
    // Both RAMs are zeroed before the reset, so every previous value starts at 0 and a case only
    // has to write the bytes it wants to stand out.
    std::memset(work_ram, 0, sizeof work_ram);
    std::memset(z80_ram, 0, sizeof z80_ram);
    ram_search_init_memories("game.md");
    ram_search_choose_memory(memory);
    ram_search_reset(s);
}

// The flags are indexed by byte offset from the start of the chosen memory, neither by 68000
// address nor by line in the result list.
bool candidate(uint32_t offset) { return ram_search.state.candidate[offset] != 0; }

// Fields that are not passed keep their defaults, and some cases rely on that: the modulo rows use
// the default divisor, the changes case the default figure to compare with.
RamSearchSettings settings(int size, int mode, int compare, int op)
{
    RamSearchSettings s = ram_search_defaults();
    s.size = size;
    s.mode = mode;
    s.compare = compare;
    s.op = op;
    return s;
}

// "Equal" to a Specific Value of one byte.
RamSearchSettings equal_to(int mode, const char *value)
{
    RamSearchSettings s = settings(1, mode, RAM_SEARCH_SPECIFIC_VALUE, RAM_SEARCH_EQUAL);
    s.value_text = value;
    return s;
}

// The run member is a plain function pointer, so the lambdas in the table cannot capture anything;
// what they share goes through globals and statics.
struct EdgeCase {
    const char *name;
    void (*run)(void);
};
VANTREL_PRINT_CASE_BY_NAME(EdgeCase)

const EdgeCase edge_cases[] = {
    {"starting candidates",
     [] {
         RamSearchSettings s = settings(2, RAM_SEARCH_UNSIGNED, RAM_SEARCH_PREVIOUS, RAM_SEARCH_EQUAL);
         start(1, s);
         // The Z80 RAM has 8192 bytes, so two-byte values at even offsets give 4096 candidates.
         EXPECT_EQ(4096, ram_search.result_count);
         s.misaligned = true;
         ram_search_reset(s);
         // With misaligned values allowed every offset counts except the last, where a two-byte
         // value would run past the end: 8192 - 1 = 8191.
         EXPECT_EQ(8191, ram_search.result_count);
         s = settings(4, RAM_SEARCH_UNSIGNED, RAM_SEARCH_PREVIOUS, RAM_SEARCH_EQUAL);
         ram_search_choose_memory(0);
         ram_search_reset(s);
         // Four-byte values still step by two: the last one that fits in 64 KB starts at 0xFFFC,
         // and 0xFFFC / 2 + 1 = 32767.
         EXPECT_EQ(32767, ram_search.result_count);
         EXPECT_EQ(0xFFFC, ram_search.results[32766]);
     }},
    {"0x7F to 0x80 signed and unsigned",
     [] {
         for (int mode : {RAM_SEARCH_SIGNED, RAM_SEARCH_UNSIGNED}) {
             RamSearchSettings s = settings(1, mode, RAM_SEARCH_PREVIOUS, RAM_SEARCH_LESS);
             // 0x7F has to be in RAM before the reset so that it becomes the previous value. No
             // other byte changes between reset and run, so none can pass Less or Greater and the
             // count depends on byte 5 alone.
             z80_ram[5] = 0x7F;
             ram_search_init_memories("game.md");
             ram_search_choose_memory(1);
             ram_search_reset(s);
             z80_ram[5] = 0x80;
             ram_search_run(s);
             // Signed, the byte goes from 127 to -128 and is less; unsigned, it goes from 127 to
             // 128 and is greater.
             EXPECT_EQ(mode == RAM_SEARCH_SIGNED, candidate(5)) << mode;
             EXPECT_EQ(mode == RAM_SEARCH_SIGNED ? 1 : 0, ram_search.result_count);
             // For the unsigned pass to keep byte 5 under Greater, the undo must leave it a
             // candidate whose previous value is still 0x7F.
             ram_search_undo();
             s.op = RAM_SEARCH_GREATER;
             ram_search_run(s);
             EXPECT_EQ(mode == RAM_SEARCH_UNSIGNED, candidate(5)) << mode;
             EXPECT_EQ(mode == RAM_SEARCH_UNSIGNED ? 1 : 0, ram_search.result_count);
         }
     }},
    {"hex and prefixes",
     [] {
         EXPECT_EQ(16, ram_search_parse_number("10", 1, RAM_SEARCH_HEX));
         EXPECT_EQ(10, ram_search_parse_number("10", 1, RAM_SEARCH_UNSIGNED));
         for (int mode : {RAM_SEARCH_SIGNED, RAM_SEARCH_UNSIGNED, RAM_SEARCH_HEX}) {
             // A 0x prefix in either letter case overrides the mode, so the text means 16 even in
             // the decimal modes.
             EXPECT_EQ(16, ram_search_parse_number("0x10", 2, mode));
             EXPECT_EQ(16, ram_search_parse_number("0X10", 2, mode));
         }
         EXPECT_EQ(0, ram_search_parse_number("", 1, RAM_SEARCH_SIGNED));
         EXPECT_EQ(0, ram_search_parse_number("zz", 1, RAM_SEARCH_SIGNED));
         // A leading space makes the whole text invalid and gives 0, unlike strtol, which would
         // skip it and return 5.
         EXPECT_EQ(0, ram_search_parse_number(" 5", 1, RAM_SEARCH_SIGNED));
         // In Hex mode Different By 10 is still ten.
         RamSearchSettings s = settings(1, RAM_SEARCH_HEX, RAM_SEARCH_PREVIOUS, RAM_SEARCH_DIFFERENT_BY);
         s.different_text = "10";
         start(1, s);
         // Both bytes start from 0: byte 1 differs by ten and stays, byte 2 differs by sixteen and
         // would be the one kept if the text were read as hex.
         z80_ram[1] = 10;
         z80_ram[2] = 16;
         ram_search_run(s);
         EXPECT_TRUE(candidate(1));
         EXPECT_FALSE(candidate(2));
         EXPECT_EQ(1, ram_search.result_count);
     }},
    {"-1 in each mode",
     [] {
         // Outside signed mode a negative number wraps to the value size: -1 is 255 in one byte
         // and 0xFFFFFFFF in four.
         EXPECT_EQ(255, ram_search_parse_number("-1", 1, RAM_SEARCH_UNSIGNED));
         EXPECT_EQ(255, ram_search_parse_number("-1", 1, RAM_SEARCH_HEX));
         EXPECT_EQ(-1, ram_search_parse_number("-1", 1, RAM_SEARCH_SIGNED));
         EXPECT_EQ(-1, ram_search_parse_number("-1", 4, RAM_SEARCH_SIGNED));
         EXPECT_EQ(0xFFFFFFFF, ram_search_parse_number("-1", 4, RAM_SEARCH_UNSIGNED));
         RamSearchSettings s = equal_to(RAM_SEARCH_SIGNED, "-1");
         start(1, s);
         // The byte 0xFF reads as -1 in signed mode, so it matches the typed -1 while the zeroed
         // bytes around it do not.
         z80_ram[7] = 0xFF;
         ram_search_run(s);
         EXPECT_EQ(1, ram_search.result_count);
         EXPECT_TRUE(candidate(7));
     }},
    {"modulo",
     [] {
         struct Row {
             int mode, compare;
             const char *value;
             uint8_t byte;
             bool kept;
         };
         // The remainder of the current value by the default divisor, 2, must equal the compared
         // value. With Previous that is the 0 left by start(), so 4 stays and 5 goes. 0xFD is -3
         // when signed and its remainder keeps the sign, as in C++: -3 % 2 is -1, so it matches
         // "-1" and not "1".
         const Row rows[] = {
             {RAM_SEARCH_UNSIGNED, RAM_SEARCH_PREVIOUS, "0", 4, true},
             {RAM_SEARCH_UNSIGNED, RAM_SEARCH_PREVIOUS, "0", 5, false},
             {RAM_SEARCH_UNSIGNED, RAM_SEARCH_SPECIFIC_VALUE, "1", 5, true},
             {RAM_SEARCH_UNSIGNED, RAM_SEARCH_SPECIFIC_VALUE, "1", 4, false},
             {RAM_SEARCH_SIGNED, RAM_SEARCH_PREVIOUS, "0", 0xFD, false},
             {RAM_SEARCH_SIGNED, RAM_SEARCH_SPECIFIC_VALUE, "1", 0xFD, false},
             {RAM_SEARCH_SIGNED, RAM_SEARCH_SPECIFIC_VALUE, "-1", 0xFD, true},
         };
         for (const Row &r : rows) {
             RamSearchSettings s = settings(1, r.mode, r.compare, RAM_SEARCH_MODULO);
             s.value_text = r.value;
             start(1, s);
             z80_ram[3] = r.byte;
             ram_search_run(s);
             EXPECT_EQ(r.kept, candidate(3)) << (int)r.byte << " mode " << r.mode << " value " << r.value;
         }
         RamSearchSettings s = settings(1, RAM_SEARCH_UNSIGNED, RAM_SEARCH_PREVIOUS, RAM_SEARCH_MODULO);
         s.modulo_text = "0x100";  // 0 once fitted to one byte: no candidate left
         start(1, s);
         ram_search_run(s);
         // A divisor of 0 must drop all candidates, since taking a remainder by zero is undefined.
         EXPECT_EQ(0, ram_search.result_count);
     }},
    {"number of changes and its limit",
     [] {
         RamSearchSettings s = settings(1, RAM_SEARCH_UNSIGNED, RAM_SEARCH_PREVIOUS, RAM_SEARCH_NOT_EQUAL);
         start(1, s);
         z80_ram[9] = 1;
         // This second reset makes 1 the previous value of byte 9, so the 2 written next is one
         // change.
         ram_search_reset(settings(1, RAM_SEARCH_UNSIGNED, RAM_SEARCH_PREVIOUS, RAM_SEARCH_EQUAL));
         z80_ram[9] = 2;
         // One step below the limit is set by hand: the next change brings the counter to 0xFFFF,
         // and the one after must leave it there instead of wrapping to 0.
         ram_search.state.changes[9] = 0xFFFE;
         s.compare = RAM_SEARCH_SPECIFIC_VALUE;
         s.value_text = "0";
         ram_search_run(s);  // nonzero values stay; offset 9 changed
         EXPECT_EQ(0xFFFF, ram_search.state.changes[9]);
         z80_ram[9] = 3;
         ram_search_run(s);
         EXPECT_EQ(0xFFFF, ram_search.state.changes[9]);
         // A run also takes the current values as the new previous ones, even when it compares
         // with a specific value.
         EXPECT_EQ(3u, ram_search.state.previous[9]);
         RamSearchSettings c = settings(1, RAM_SEARCH_UNSIGNED, RAM_SEARCH_CHANGES, RAM_SEARCH_GREATER);
         start(1, c);
         z80_ram[4] = 8;
         // No byte went down, so this run keeps all candidates and only counts the change of byte
         // 4 from 0 to 8. The next run can then pick that byte out by its count of 1.
         ram_search_run(settings(1, RAM_SEARCH_UNSIGNED, RAM_SEARCH_PREVIOUS, RAM_SEARCH_GREATER_OR_SAME));
         ram_search_run(c);
         EXPECT_EQ(1, ram_search.result_count);
         EXPECT_TRUE(candidate(4));
         ram_search_clear_changes();
         EXPECT_EQ(0, ram_search.state.changes[4]);
     }},
    {"specific address FF0010 and 10",
     [] {
         // The full address, the bare offset and the prefixed lower-case form all have to name
         // offset 0x10 of the 68000 RAM.
         for (const char *text : {"FF0010", "10", "0xff0010"}) {
             RamSearchSettings s = settings(2, RAM_SEARCH_UNSIGNED, RAM_SEARCH_SPECIFIC_ADDRESS, RAM_SEARCH_EQUAL);
             s.address_text = text;
             start(0, s);
             // work_ram holds each 16-bit word with its two bytes swapped, hence the ^ 1: the byte
             // at address 0x10 sits at index 0x11. Offset 0x40 gets the same word, 0x1234, so two
             // candidates equal the value at the given address, one of them the address itself.
             work_ram[0x10 ^ 1] = 0x12;
             work_ram[0x11 ^ 1] = 0x34;
             work_ram[0x40 ^ 1] = 0x12;
             work_ram[0x41 ^ 1] = 0x34;
             ram_search_run(s);
             EXPECT_EQ(2, ram_search.result_count) << text;
             EXPECT_TRUE(candidate(0x10));
             EXPECT_TRUE(candidate(0x40));
         }
         RamSearchSettings s = settings(1, RAM_SEARCH_UNSIGNED, RAM_SEARCH_SPECIFIC_ADDRESS, RAM_SEARCH_EQUAL);
         s.address_text = "A00020";  // the Z80 RAM's own address
         start(1, s);
         // Z80 RAM is indexed without the ^ 1, because its bytes are not swapped.
         z80_ram[0x20] = 9;
         z80_ram[0x21] = 9;
         ram_search_run(s);
         EXPECT_EQ(2, ram_search.result_count);
     }},
    {"add watch of 70 lines sends 64",
     [] {
         start(0, ram_search_defaults());
         // The vector is static so that the lambda below can use it without a capture and still be
         // passed as a plain callback.
         static std::vector<uint32_t> sent;
         sent.clear();
         std::vector<int> lines;
         for (int i = 0; i < 70; i++) lines.push_back(i + 0x100);
         auto add = [](uint32_t address, int bytes, int display) {
             EXPECT_EQ(1, bytes);
             EXPECT_EQ(2, display);
             sent.push_back(address);
         };
         EXPECT_EQ(64, ram_search_watch_lines(lines.data(), 70, 1, RAM_SEARCH_HEX, add));
         ASSERT_EQ(64u, sent.size());
         EXPECT_EQ(0xFF0100u, sent[0]);
         EXPECT_EQ(0xFF013Fu, sent[63]);
         notices.clear();
         EXPECT_EQ(0, ram_search_watch_lines(nullptr, 0, 1, RAM_SEARCH_HEX, add));
         EXPECT_EQ(std::vector<std::string>{"Pick results in the list first"}, notices);
     }},
    {"one undo level",
     [] {
         RamSearchSettings s = equal_to(RAM_SEARCH_UNSIGNED, "7");
         start(1, s);
         z80_ram[2] = 7;
         ram_search_run(s);
         ASSERT_EQ(1, ram_search.result_count);
         int line = 0;
         // Eliminate takes over the single undo slot from the run before it, so the undo brings
         // back the one result, not the full list from before the run.
         ram_search_eliminate(&line, 1);
         EXPECT_EQ(0, ram_search.result_count);
         EXPECT_TRUE(ram_search_undo());
         EXPECT_EQ(1, ram_search.result_count);
         EXPECT_FALSE(ram_search.undo_available);
         // A second undo reports failure and leaves the results alone.
         EXPECT_FALSE(ram_search_undo());
         EXPECT_EQ(1, ram_search.result_count);
     }},
    {"count texts",
     [] {
         start(1, ram_search_defaults());
         char text[40];
         struct Row {
             int count;
             const char *text;
         };
         for (const Row &r : {Row{1, "1 result"}, Row{0, "0 results"}, Row{2, "2 results"}}) {
             ram_search.result_count = r.count;
             ram_search_count_text(text);
             EXPECT_STREQ(r.text, text);
         }
         // The counts above were written straight into the state; this derives the count from the
         // candidates again so the two agree.
         ram_search_rebuild_results();
     }},
    {"line texts",
     [] {
         RamSearchSettings s = settings(2, RAM_SEARCH_SIGNED, RAM_SEARCH_PREVIOUS, RAM_SEARCH_EQUAL);
         z80_ram[0x10] = 0xFF;
         z80_ram[0x11] = 0xFE;
         start(1, s);
         // The bytes go in after start(), which zeroes the RAM, and the reset that follows makes
         // them the previous value as well.
         z80_ram[0x10] = 0xFF;
         z80_ram[0x11] = 0xFE;
         ram_search_reset(s);
         char text[40];
         ram_search_line_text(8, 0, 2, RAM_SEARCH_SIGNED, text);
         EXPECT_STREQ("00A00010", text);
         ram_search_line_text(8, 1, 2, RAM_SEARCH_SIGNED, text);
         EXPECT_STREQ("-2", text);
         ram_search_line_text(8, 2, 2, RAM_SEARCH_HEX, text);
         EXPECT_STREQ("FFFE", text);
         ram_search_line_text(8, 3, 2, RAM_SEARCH_HEX, text);
         EXPECT_STREQ("0", text);
         ram_search_line_text(5000, 0, 2, RAM_SEARCH_HEX, text);
         EXPECT_STREQ("", text);
         // The value is cut to its size first: 0x1234 in one byte is 0x34, or 52.
         ram_search_format_value(0x1234, 1, RAM_SEARCH_UNSIGNED, text);
         EXPECT_STREQ("52", text);
     }},
    {"a new game resets the search",
     [] {
         RamSearchSettings s = equal_to(RAM_SEARCH_UNSIGNED, "1");
         start(1, s);
         // Every byte is 0, so a search for 1 leaves nothing; the full count at the end can then
         // only come from a fresh reset.
         ram_search_run(s);
         EXPECT_EQ(0, ram_search.result_count);
         EXPECT_EQ(0, ram_search_tick("game.md", s, false));
         EXPECT_EQ(2, ram_search_tick("game.md", s, true));
         console_model = MODEL_SMS;
         // A different game name rebuilds the memory list and goes back to memory 0. Memory 1,
         // chosen before, has no counterpart on the SMS.
         EXPECT_EQ(1, ram_search_tick("other.sms", s, false));
         EXPECT_EQ(0, ram_search.memory);
         EXPECT_EQ(1, ram_search.memory_count);
         EXPECT_STREQ("RAM", ram_search.memories[0].label);
         EXPECT_EQ(0xC000u, ram_search.memories[0].base);
         EXPECT_EQ(8192, ram_search.result_count);
     }},
};

class RamSearchCases : public ::testing::TestWithParam<EdgeCase> {
protected:
    // The hook is set after the reset, so it is the one in force while the case runs.
    void SetUp() override
    {
        shell_ops_reset_all();
        notices.clear();
        notice_ops.notify = [](const char *t) { notices.push_back(t); };
    }
    void TearDown() override { shell_ops_reset_all(); }
};
TEST_P(RamSearchCases, Hold) { GetParam().run(); }
INSTANTIATE_TEST_SUITE_P(Search, RamSearchCases, ::testing::ValuesIn(edge_cases), case_name<EdgeCase>);

}  // namespace

}  // namespace ram_search_test
