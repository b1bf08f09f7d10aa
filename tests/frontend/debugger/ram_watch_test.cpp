// RAM Watch's list, its values and the .wch files, on the real machine's memories.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/ram_watch.h"
#include "machine.h"
#include "ops/lib32x_ops.h"
#include "ops/netplay_ops.h"
#include "ops/notice_ops.h"
#include "ops/shell_ops.h"
#include "test_cases.h"

namespace ram_watch_test {

namespace {

// These tests work on the global ram_watch_list, which the fixture empties before and after each
// one. Entries are built with watch(), go in through watch_insert() or the .wch reader, and are
// compared as one string made by lines(). The tests of values write bytes straight into work_ram
// and then read, format, write or tick the watches, so they also fix the byte order of each
// console. Refusals are checked by their return value and, where the player is told, by the text
// caught in the notices vector.
std::vector<std::string> notices;
// 256 KB, the size of the 32X's SDRAM, and aligned for 16-bit access. It stands in for the memory
// that the 32X hook would hand out.
alignas(2) uint8_t fake_sdram[0x40000];

class RamWatch : public ::testing::Test {
protected:
    // The list, the console model and work_ram are globals, so each test sets them to a known
    // state itself. The notice hook goes in after the reset so that it is the one in force.
    void SetUp() override
    {
        shell_ops_reset_all();
        notices.clear();
        notice_ops.notify = [](const char *t) { notices.push_back(t); };
        std::memset(&ram_watch_list, 0, sizeof ram_watch_list);
        console_model = MODEL_MEGA_DRIVE;
        std::memset(work_ram, 0, sizeof work_ram);
    }
    void TearDown() override
    {
        ram_watch_clear();
        shell_ops_reset_all();
    }
    // Only builds an entry, without putting it in the list; snprintf cuts a note that is too long
    // for the field. Sizes are b, w, d (1, 2 and 4 bytes) and displays h, s, u.
    static WatchEntry watch(uint32_t address, char size, char display, const char *note = "")
    {
        WatchEntry e = watch_new_entry();
        e.address = address;
        e.size = size;
        e.display = display;
        std::snprintf(e.note, sizeof e.note, "%s", note);
        return e;
    }
    // One entry becomes address, size, display and note, closed by a bar, such as "FF0000 w h
    // lives|". Value, validity and highlight are left out, so tests that need those read the entry
    // itself.
    static std::string lines(void)
    {
        std::string s;
        for (int i = 0; i < ram_watch_list.count; i++) {
            const WatchEntry &e = ram_watch_list.entries[i];
            char one[160];
            std::snprintf(one, sizeof one, "%X %c %c %s|", (unsigned)e.address, e.size, e.display, e.note);
            s += one;
        }
        return s;
    }
    // Reads the text as a .wch file and returns the resulting list; with replace false the watches
    // are added to those already there.
    static std::string parse(const std::string &text, bool replace = true)
    {
        watch_parse_wch(text.data(), text.size(), replace);
        return lines();
    }
};

TEST_F(RamWatch, SavedListReadsBackLineForLine)
{
    ASSERT_TRUE(watch_insert(watch(0xFF0000, 'w', 'h', "lives"), -1));
    ASSERT_TRUE(watch_insert(watch(0xFFFFFF, 'b', 'u'), -1));
    ASSERT_EQ(2, watch_duplicate(1));  // 0x1000000: past the 68000's addresses
    EXPECT_EQ(0u, ram_watch_list.entries[2].valid);
    ASSERT_EQ(3, watch_add_separator(-1));
    ASSERT_TRUE(watch_insert(watch(0xA00010, 'd', 's', "tab\there"), -1));
    size_t length = 0;
    // The text is allocated for the caller, who must release it with free(). The length comes back
    // separately and is used to build the string.
    char *text = watch_build_wch(&length);
    ASSERT_NE(nullptr, text);
    std::string wch(text, length);
    std::free(text);
    // The first line is the console's number, 0 for the Mega Drive, and the second the count of
    // entries. A separator is saved as S with a dashed note.
    EXPECT_EQ("0\r\n5\r\n"
              "00000\t00FF0000\tw\th\t0\tlives\r\n"
              "00001\t00FFFFFF\tb\tu\t0\t\r\n"
              "00002\t01000000\tb\tu\t0\t\r\n"
              "00003\t00000000\tS\tS\t0\t----------------------------\r\n"
              "00004\t00A00010\td\ts\t0\ttab\there\r\n",
              wch);
    // The reader gets the text with plain line feeds.
    std::string lf;
    for (char c : wch)
        if (c != '\r') lf += c;
    // Two entries come back changed: 01000000 is cut to 24 bits and becomes 0, and the separator
    // loses its dashes and shows a small s as its display.
    EXPECT_EQ("FF0000 w h lives|FFFFFF b u |0 b u |0 S s |A00010 d s tab\there|", parse(lf));
    EXPECT_TRUE(notices.empty());
}

// The count limits how many lines are taken, and a malformed line uses up one of them. In "four
// tabs counted but skipped" the count is 3 and the second line lacks its note field, so two
// watches are read and the fourth line is never reached. Blank lines do not use up the count.
// Unknown letters fall back to b and s, as "q" and "x" show.
struct ParseCase {
    const char *name;
    const char *text;
    const char *lines;
};
VANTREL_PRINT_CASE_BY_NAME(ParseCase)

const ParseCase parse_cases[] = {
    {"blank lines are not counted", "0\n3\n\n0\tFF0000\tb\th\t0\ta\n\n\n1\tFF0002\tw\tu\t0\tb\n\n2\tFF0004\td\ts\t0\tc",
     "FF0000 b h a|FF0002 w u b|FF0004 d s c|"},
    {"four tabs counted but skipped",
     "0\n3\n0\tFF0000\tb\th\t0\ta\n1\tFF0002\tw\tu\t0\n2\tFF0004\td\ts\t0\tc\n3\tFF0006\tb\th\t0\td\n",
     "FF0000 b h a|FF0004 d s c|"},
    {"the note keeps its tabs", "0\n1\n0\tFF0000\tb\th\t0\t\ta\tb\t\n", "FF0000 b h \ta\tb\t|"},
    {"fields read by their first letters",
     "0\n3\n0\t 0xff0010zz\tword\tunsigned\t9\tn\n1\t12\tq\tx\t0\tm\n2\t6001234\tw\thex\t0\t\n",
     "FF0010 w u n|12 b s m|6001234 w h |"},
    {"address cut to 24 bits", "0\n1\n0\tFFFF0000\tb\th\t0\t\n", "FF0000 b h |"},
    {"count past the end of the text", "0\n9\n0\tFF0000\tb\th\t0\tx", "FF0000 b h x|"},
    {"a count of 0 reads nothing", "0\n0\n0\tFF0000\tb\th\t0\tx\n", ""},
    {"a negative count reads nothing", " -3\n", ""},
    {"an empty text", "", ""},
    {"duplicates skipped, separators kept",
     "0\n4\n0\tFF0000\tb\th\t0\t\n1\tFF0000\tb\th\t0\t\n2\t0\tS\tS\t0\tx\n3\t0\tS\tS\t0\t\n",
     "FF0000 b h |0 S s |0 S s |"},
};

// RamWatch is already a Test, so the parameter comes from WithParamInterface; TestWithParam would
// bring in Test as a base a second time.
class WatchFiles : public RamWatch, public ::testing::WithParamInterface<ParseCase> {};
TEST_P(WatchFiles, Read) { EXPECT_EQ(GetParam().lines, parse(GetParam().text)); }
INSTANTIATE_TEST_SUITE_P(Wch, WatchFiles, ::testing::ValuesIn(parse_cases), case_name<ParseCase>);

TEST_F(RamWatch, LongLinesAndNotesAreCut)
{
    // The note keeps 95 characters plus its terminator. The rest of the line must be dropped
    // rather than taken for the next line, or the second watch would be lost.
    std::string note(400, 'n');
    parse("0\n2\n0\tFF0000\tb\th\t0\t" + note + "\n1\tFF0001\tb\th\t0\tok\n");
    ASSERT_EQ(2, ram_watch_list.count);
    EXPECT_EQ(95u, std::strlen(ram_watch_list.entries[0].note));
    EXPECT_STREQ("ok", ram_watch_list.entries[1].note);
}

TEST_F(RamWatch, AppendKeepsTheListAndAnotherConsoleWarns)
{
    watch_insert(watch(0xFF0100, 'b', 'h'), -1);
    // Header 2 stands for the 32X. The watch is still added, after the existing one; the mismatch
    // only brings a warning.
    EXPECT_EQ("FF0100 b h |FF0000 b h |", parse("2\n1\n0\tFF0000\tb\th\t0\t\n", false));
    EXPECT_EQ(std::vector<std::string>{"These watches are for 32X addresses; they may not fit this game"}, notices);
    notices.clear();
    // The warning depends on the header alone: it comes even with a count of 0.
    parse("1\n0\n");
    EXPECT_EQ(std::vector<std::string>{"These watches are for Mega CD addresses; they may not fit this game"}, notices);
    notices.clear();
    console_model = MODEL_MEGA_CD;
    parse("1\n0\n");
    // A console number the reader does not know gives no warning.
    parse("7\n0\n");
    EXPECT_TRUE(notices.empty());
    size_t length;
    char *text = watch_build_wch(&length);
    // The list is empty by now because the parses above replaced it, and the header follows the
    // current console: 1 for the Mega CD.
    EXPECT_EQ("1\r\n0\r\n", std::string(text, length));
    std::free(text);
}

TEST_F(RamWatch, DuplicatesAndTheFullListAreRefused)
{
    EXPECT_TRUE(watch_insert(watch(0xFF0000, 'w', 'h'), -1));
    // Same address and size but another display is a different watch; only when all three match is
    // it refused as a duplicate.
    EXPECT_TRUE(watch_insert(watch(0xFF0000, 'w', 's'), -1));
    EXPECT_FALSE(watch_insert(watch(0xFF0000, 'w', 'h'), -1));
    // The address is taken from the growing count, so each new watch is distinct and none is
    // refused before the list is full.
    while (ram_watch_list.count < WATCH_MAX)
        ASSERT_TRUE(watch_insert(watch(0xFF0000 + (uint32_t)ram_watch_list.count, 'b', 'h'), -1));
    EXPECT_FALSE(watch_insert(watch(0xFFF000, 'b', 'h'), -1));
    EXPECT_EQ(-1, watch_add_separator(-1));
}

TEST_F(RamWatch, ValuesFollowTheConsolesByteOrder)
{
    WatchEntry md = watch(0xFF0000, 'w', 'h');
    // On the Mega Drive work_ram holds 16-bit words with their bytes swapped, so the high byte at
    // FF0000 is at index 1.
    work_ram[0 ^ 1] = 0x12;
    work_ram[1 ^ 1] = 0x34;
    char text[WATCH_VALUE_TEXT];
    watch_read_value(md, &md.value, &md.valid);
    watch_format_value(md, text);
    EXPECT_STREQ("1234", text);

    console_model = MODEL_SMS;
    WatchEntry sms = watch(0xC000, 'w', 'h');
    // The SMS uses the same array without the swap and reads words low byte first, so 34 12 is
    // 1234.
    work_ram[0] = 0x34;
    work_ram[1] = 0x12;
    watch_read_value(sms, &sms.value, &sms.valid);
    watch_format_value(sms, text);
    EXPECT_STREQ("1234", text);
    WatchEntry mirror = watch(0xE000, 'b', 'h');  // the RAM's mirror
    watch_read_value(mirror, &mirror.value, &mirror.valid);
    EXPECT_EQ(1u, mirror.valid);
    EXPECT_EQ(0x34u, mirror.value);
    // BFFF lies just below the RAM, so the word cannot be read although its second byte would be
    // at C000; an invalid value shows as question marks.
    WatchEntry off = watch(0xBFFF, 'w', 'h');
    watch_read_value(off, &off.value, &off.valid);
    watch_format_value(off, text);
    EXPECT_STREQ("??", text);
}

TEST_F(RamWatch, ValueTexts)
{
    struct Row {
        char size, display;
        uint32_t value;
        const char *text;
    };
    // The value is cut to the entry's size before it is shown: 0x180 as a byte is 0x80, which is
    // 128 unsigned and -128 signed. Hex is padded to two digits per byte, and a separator has no
    // text whatever its value.
    const Row rows[] = {{'d', 'h', 0xFFFFFFFE, "FFFFFFFE"},
                        {'d', 's', 0xFFFFFFFE, "-2"},
                        {'d', 'u', 0xFFFFFFFE, "4294967294"},
                        {'w', 'h', 0x12ABCD, "ABCD"},
                        {'w', 's', 0xFFFF, "-1"},
                        {'w', 'u', 0xFFFF, "65535"},
                        {'b', 'h', 0x7, "07"},
                        {'b', 's', 0x80, "-128"},
                        {'b', 'u', 0x180, "128"},
                        {'S', 'S', 5, ""}};
    for (const Row &r : rows) {
        WatchEntry e = watch(0, r.size, r.display);
        e.value = r.value;
        e.valid = 1;
        char text[WATCH_VALUE_TEXT];
        watch_format_value(e, text);
        EXPECT_STREQ(r.text, text) << r.size << r.display;
    }
}

TEST_F(RamWatch, AddressesTakenInAndResolved)
{
    // Addresses are cut to 24 bits unless they fall in the 32X's SDRAM, 6000000 to 603FFFF.
    // 6040000 is the first address past it, so it is cut to 040000.
    EXPECT_EQ(0xFF0000u, watch_address_intake(0xFFFF0000));
    EXPECT_EQ(0x6012345u, watch_address_intake(0x6012345));
    EXPECT_EQ(0x040000u, watch_address_intake(0x6040000));
    lib32x_ops.active = [] { return 1; };
    lib32x_ops.memory = [](int region, uint32_t *size) -> uint8_t * {
        *size = region == LIB32X_REGION_SDRAM ? sizeof fake_sdram : 0;
        return region == LIB32X_REGION_SDRAM ? fake_sdram : nullptr;
    };
    int kind;
    int64_t offset;
    ASSERT_TRUE(watch_resolve_address(0x6012345, &kind, &offset));
    EXPECT_EQ(10, kind);
    // The offset is counted from the start of the SDRAM: 6012345 - 6000000.
    EXPECT_EQ(0x12345, offset);
    // Here the size is a number of bytes, while the display is an index: 2 gives w and 1 gives u.
    WatchEntry e = watch_entry_for(0x6012345, 2, 1);
    EXPECT_EQ(0x6012345u, e.address);
    EXPECT_EQ('w', e.size);
    EXPECT_EQ('u', e.display);
    // The watched word starts at an odd address, so its bytes lie in two different 16-bit words,
    // at indexes 0x12344 and 0x12347. Reading one aligned word would not give ABCD.
    fake_sdram[0x12345 ^ 1] = 0xAB;
    fake_sdram[0x12346 ^ 1] = 0xCD;
    watch_read_value(e, &e.value, &e.valid);
    EXPECT_EQ(0xABCDu, e.value);
}

TEST_F(RamWatch, SetValuesWriteTheEntrysBytes)
{
    uint32_t v = 0;
    ASSERT_TRUE(watch_parse_set_value("-1", 's', &v));
    ASSERT_TRUE(watch_write_value(watch(0xFF0010, 'w', 's'), v));
    EXPECT_EQ(0xFF, work_ram[0x10 ^ 1]);
    EXPECT_EQ(0xFF, work_ram[0x11 ^ 1]);
    // Only the low byte of 0x1234 fits a byte watch: 0x34 is written and the neighbour must stay
    // 0.
    ASSERT_TRUE(watch_parse_set_value("0x1234", 's', &v));
    ASSERT_TRUE(watch_write_value(watch(0xFF0020, 'b', 'h'), v));
    EXPECT_EQ(0x34, work_ram[0x20 ^ 1]);
    EXPECT_EQ(0, work_ram[0x21 ^ 1]);
    struct Row {
        const char *text;
        char display;
        uint32_t value;
    };
    // Without a prefix the display decides the base, so "10" is 16 in hex and 10 in decimal. A 0x
    // prefix wins over the display, and a minus sign wraps the result to 32 bits.
    const Row rows[] = {{"10", 'h', 0x10}, {"10", 'u', 10}, {"0X1f", 'u', 0x1F}, {"-0x2", 'h', 0xFFFFFFFE}};
    for (const Row &r : rows) {
        ASSERT_TRUE(watch_parse_set_value(r.text, r.display, &v));
        EXPECT_EQ(r.value, v) << r.text;
    }
    EXPECT_FALSE(watch_parse_set_value("", 'h', &v));

    console_model = MODEL_SMS;
    // SMS words are written low byte first, the same order in which they are read.
    ASSERT_TRUE(watch_write_value(watch(0xC000, 'w', 'h'), 0x1234));
    EXPECT_EQ(0x34, work_ram[0]);
    EXPECT_EQ(0x12, work_ram[1]);
    EXPECT_FALSE(watch_write_value(watch(0xBFFF, 'w', 'h'), 0x5678));
    EXPECT_EQ(std::vector<std::string>{"That address is not in a memory that can be changed"}, notices);
    notices.clear();
    // The address is a valid one here, so only the netplay hook can be the reason for the refusal,
    // and the RAM must still hold the old byte.
    netplay_ops.active = [] { return 1; };
    EXPECT_FALSE(watch_write_value(watch(0xC000, 'b', 'h'), 0x99));
    EXPECT_EQ(0x34, work_ram[0]);
    EXPECT_EQ(std::vector<std::string>{"The memory cannot be changed during netplay"}, notices);
}

TEST_F(RamWatch, AChangeIsRedForSixTicks)
{
    uint8_t changed[WATCH_MAX];
    // This first tick makes game.md the current game before anything is listed; a later tick under
    // another name empties the list.
    watch_tick("game.md", changed);
    ASSERT_TRUE(watch_insert(watch(0xFF0000, 'b', 'h'), -1));
    work_ram[0 ^ 1] = 1;
    // The tick returns 0 although a value changed; the change is reported through the row's flag
    // in changed.
    EXPECT_EQ(0, watch_tick("game.md", changed));
    EXPECT_EQ(1, changed[0]);
    EXPECT_EQ(6u, ram_watch_list.entries[0].highlight);
    for (int i = 0; i < 10; i++) {  // changing at every tick: red all along
        work_ram[0 ^ 1] = (uint8_t)(i + 2);
        watch_tick("game.md", changed);
        EXPECT_EQ(6u, ram_watch_list.entries[0].highlight);
    }
    // The highlight counts down from 6 at each tick without a change. Five ticks leave it at 1,
    // and the sixth brings it to 0 and asks for a repaint so that the red goes away.
    for (int i = 0; i < 5; i++) EXPECT_EQ(0, watch_tick("game.md", changed));
    EXPECT_EQ(0, changed[0]);
    EXPECT_EQ(WATCH_TICK_REPAINT, watch_tick("game.md", changed));
    EXPECT_EQ(0u, ram_watch_list.entries[0].highlight);
    EXPECT_EQ(WATCH_TICK_EMPTIED, watch_tick("other.md", changed));
    EXPECT_EQ(0, ram_watch_list.count);
}

TEST_F(RamWatch, ListEditsKeepASensibleSelection)
{
    for (uint32_t a : {0xFF0000u, 0xFF0001u, 0xFF0002u}) watch_insert(watch(a, 'b', 'h'), -1);
    // Each edit returns the line to select next. Removing the last line selects the new last one,
    // and moving the top line up leaves it where it is.
    EXPECT_EQ(1, watch_remove(2));
    EXPECT_EQ(0, watch_move(1, -1));
    EXPECT_EQ(0, watch_move(0, -1));
    EXPECT_EQ("FF0001 b h |FF0000 b h |", lines());
    EXPECT_EQ(1, watch_add_separator(0));
    EXPECT_EQ(-1, watch_duplicate(1));
    EXPECT_EQ(1, watch_duplicate(0));
    EXPECT_EQ("FF0001 b h |FF0002 b h |0 S S |FF0000 b h |", lines());
    EXPECT_EQ(-1, watch_duplicate(3));  // FF0001 listed already
    EXPECT_EQ(-1, watch_remove(-1));
    while (ram_watch_list.count > 1) watch_remove(0);
    EXPECT_EQ(-1, watch_remove(0));
}

TEST_F(RamWatch, TheEditorAddsChangesAndWrites)
{
    int select = -1;
    // The fields are address, size index, display index, note and value. Sizes count from byte at
    // 0, and the displays run signed, unsigned, hex. A missing address keeps the editor open
    // instead of refusing the watch.
    WatchEditorFields f{"", 0, 2, "", ""};
    EXPECT_EQ(WATCH_EDIT_STAY, watch_editor_accept(f, false, -1, &select));
    EXPECT_EQ(std::vector<std::string>{"Type the address in hex"}, notices);
    notices.clear();
    // The address accepts a prefix and is cut to 24 bits, and -1 fills both bytes of the word.
    f = {"0xFFFF0010", 1, 0, "hp", "-1"};
    ASSERT_EQ(WATCH_EDIT_DONE, watch_editor_accept(f, false, -1, &select));
    EXPECT_EQ(0, select);
    EXPECT_EQ("FF0010 w s hp|", lines());
    EXPECT_EQ(0xFF, work_ram[0x10 ^ 1]);
    EXPECT_EQ(0xFF, work_ram[0x11 ^ 1]);
    uint8_t changed[WATCH_MAX];
    watch_tick(nullptr, changed);
    EXPECT_EQ(1, changed[0]);  // the written value turns red
    EXPECT_EQ(6u, ram_watch_list.entries[0].highlight);

    // The note and the letter case of the address do not count in the duplicate test, so this is
    // the first watch again.
    f = {"ff0010", 1, 0, "again", ""};
    EXPECT_EQ(WATCH_EDIT_REFUSED, watch_editor_accept(f, false, 0, &select));
    EXPECT_EQ(std::vector<std::string>{"That watch is in the list already"}, notices);
    watch_insert(watch(0xFF0020, 'b', 'h'), -1);
    f = {"FF0020", 0, 2, "", "5"};
    EXPECT_EQ(WATCH_EDIT_REFUSED, watch_editor_accept(f, false, -1, &select));
    EXPECT_EQ(0, work_ram[0x20 ^ 1]);  // a refused watch writes nothing

    // Editing keeps the highlight and makes no duplicate test.
    f = {"FF0020", 0, 2, "edited", "0x1234"};
    ASSERT_EQ(WATCH_EDIT_DONE, watch_editor_accept(f, true, 0, &select));
    EXPECT_EQ(0, select);
    // The edited line now equals the one below it, which adding would have refused.
    EXPECT_EQ("FF0020 b h edited|FF0020 b h |", lines());
    EXPECT_EQ(6u, ram_watch_list.entries[0].highlight);
    EXPECT_EQ(0x34, work_ram[0x20 ^ 1]);

    char address[16], note[WATCH_NOTE_SIZE];
    int size, display;
    // When adding, the selected line lends its address, size and display but not its note; editing
    // fills in the note too, and with no selection the address starts empty.
    watch_editor_start(false, 0, address, &size, &display, note);
    EXPECT_STREQ("FF0020", address);
    EXPECT_EQ(0, size);
    EXPECT_EQ(2, display);
    EXPECT_STREQ("", note);
    watch_editor_start(true, 0, address, &size, &display, note);
    EXPECT_STREQ("edited", note);
    watch_editor_start(false, -1, address, &size, &display, note);
    EXPECT_STREQ("", address);
}

}  // namespace

}  // namespace ram_watch_test
