// The Memory Viewer's model on the real machine's memories.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cd_hw/megacd.h"
#include "debugger/memory_spaces.h"
#include "debugger/memory_viewer.h"
#include "machine.h"
#include "ops/lib32x_ops.h"
#include "ops/netplay_ops.h"
#include "ops/notice_ops.h"
#include "ops/shell_ops.h"
#include "vdp.h"

namespace memory_viewer_test {

namespace {

// Drives the Memory Viewer's model without a window and checks its cursor, selection, scrolling,
// texts and the bytes it writes. The state lives in the global memview_model: open resets it and
// builds the list of kinds for a console, choose picks a kind, and the calls that type, paste,
// copy or jump then work from the cursor and anchor. Bytes are checked through the same memory
// layer that the debugger uses, and messages to the user are caught in notices.
std::vector<std::string> notices;
// Kept at file level because the captureless lambda that serves as the library's memory hook can
// only reach globals.
alignas(2) uint8_t fake_sdram[0x40000];

class MemoryViewer : public ::testing::Test {
protected:
    void SetUp() override
    {
        shell_ops_reset_all();
        notices.clear();
        notice_ops.notify = [](const char *t) { notices.push_back(t); };
        open(MODEL_MEGA_DRIVE);
    }
    void TearDown() override
    {
        memview_model_reset();
        shell_ops_reset_all();
    }
    // No window sets the number of rows, so it is fixed at 24 here; the expected scroll positions
    // below depend on it. RAM is cleared, but notices are not, so a test that opens twice must
    // empty them itself.
    static void open(uint8_t model, const char *path = "game.bin")
    {
        console_model = model;
        std::memset(work_ram, 0, sizeof work_ram);
        memview_model_reset();
        memview_model.visible_rows = 24;
        memview_build_kind_list(path);
    }
    // Takes a kind and looks up its place in the list, since memview_choose_kind wants the list
    // index. It fails if the current console does not offer the kind.
    static void choose(int kind)
    {
        for (int i = 0; i < memview_model.kind_count; i++)
            if (memview_model.kinds[i] == kind) memview_choose_kind(i);
        ASSERT_EQ(kind, memview_kind());
    }
    static std::string copy(int mode)
    {
        // The text belongs to the caller and is released with free. A null means there was nothing
        // to copy and becomes "(none)", so that it can be compared like any other result.
        char *t = memview_copy_text_of(mode);
        std::string s = t ? t : "(none)";
        std::free(t);
        return s;
    }
    static std::string status(void)
    {
        char s[MEMVIEW_STATUS_SIZE];
        memview_status(s);
        return s;
    }
    static int ram(uint32_t offset) { return memory_space_read(MEM_RAM, offset); }
};

TEST_F(MemoryViewer, AddressColumnsHaveTheDigitsTheirMemoryNeeds)
{
    char text[16];
    // A row is 16 bytes, so row 1 starts at the base address plus 0x10.
    memview_row_address(0, text);
    EXPECT_STREQ("0FF0000:", text);
    memview_row_address(1, text);
    EXPECT_STREQ("0FF0010:", text);
    choose(MEM_VRAM);
    memview_row_address(0, text);
    EXPECT_STREQ("00000:", text);
    open(MODEL_SMS);
    memview_row_address(0, text);
    EXPECT_STREQ("C000:", text);
    EXPECT_EQ((std::vector<int>{MEM_RAM, MEM_VRAM, MEM_CRAM, MEM_ROM, MEM_Z80_REGS, MEM_VDP_REGS}),
              std::vector<int>(memview_model.kinds, memview_model.kinds + memview_model.kind_count));
    lib32x_ops.active = [] { return 1; };
    // Only SDRAM has a size in this library, which makes the layer see a 32X without video
    // memories.
    lib32x_ops.memory = [](int region, uint32_t *size) -> uint8_t * {
        *size = region == LIB32X_REGION_SDRAM ? sizeof fake_sdram : 0;
        return region == LIB32X_REGION_SDRAM ? fake_sdram : nullptr;
    };
    // The list is built inside open, so the hooks must be in place before this call.
    open(MODEL_MEGA_DRIVE);
    // No VRAM reported: no video memories.
    EXPECT_EQ((std::vector<int>{MEM_32X_RAM, MEM_32X_ROM, MEM_32X_SDRAM, MEM_68K_REGS, MEM_Z80_REGS, MEM_VDP_REGS}),
              std::vector<int>(memview_model.kinds, memview_model.kinds + memview_model.kind_count));
    choose(MEM_32X_SDRAM);
    memview_row_address(0, text);
    EXPECT_STREQ("6000000:", text);
}

TEST_F(MemoryViewer, MegaCdFromItsDiscOffersItsMemories)
{
    // This also has to come before open, as it affects which memories are put in the list.
    megacd_set_boot_cartridge(0);
    open(MODEL_MEGA_CD);
    EXPECT_EQ(11, memview_model.kind_count);
    EXPECT_EQ(MEM_PRG_RAM, memview_model.kinds[6]);
    EXPECT_EQ(MEM_WORD_RAM, memview_model.kinds[7]);
}

TEST_F(MemoryViewer, TypingWritesAByteAndMovesOn)
{
    memview_set_cursor(0x10, false);
    EXPECT_EQ("0FF0010: 00 (0)   Word 0000", status());
    // A first digit is only held in the model; the byte is written when the second arrives. The
    // refused 'g' does not drop the held 1, so the F completes 0x1F and the cursor moves on.
    EXPECT_TRUE(memview_type('1'));
    EXPECT_FALSE(memview_type('g'));
    EXPECT_EQ(0, ram(0x10));
    EXPECT_TRUE(memview_type('F'));
    EXPECT_EQ(0x1F, ram(0x10));
    EXPECT_EQ(0x11, memview_model.cursor);

    memview_type('1');
    // Escape returns true when it had a digit to drop. The byte and the cursor stay as they were.
    EXPECT_TRUE(memview_escape());
    EXPECT_FALSE(memview_model.pending);
    EXPECT_EQ(0, ram(0x11));
    EXPECT_EQ(0x11, memview_model.cursor);
    EXPECT_FALSE(memview_escape());  // nothing pending: the window closes

    // At the last byte the cursor has nowhere to go and stays. The status line leaves out the
    // word, which would need a byte beyond the end.
    memview_set_cursor(0xFFFF, false);
    memview_type('a');
    memview_type('b');
    EXPECT_EQ(0xAB, ram(0xFFFF));
    EXPECT_EQ(0xFFFF, memview_model.cursor);
    EXPECT_EQ("0FFFFFF: AB (171)", status());

    // During netplay the memory is read only: even the first digit is refused, so none is left
    // pending.
    netplay_ops.active = [] { return 1; };
    memview_set_cursor(0x20, false);
    EXPECT_FALSE(memview_type('5'));
    EXPECT_FALSE(memview_type('5'));
    EXPECT_EQ(0, ram(0x20));
    EXPECT_EQ("0FF0020: 00 (0)   Word 0000   Read only", status());
    memview_model.cursor = -1;
    EXPECT_EQ("Read only.", status());
}

TEST_F(MemoryViewer, PastedTextBecomesBytes)
{
    // The expected bytes are read from offset 0x40 on; a 0 after the pasted ones shows that
    // nothing was written there.
    struct Row {
        const char *text;
        int mode;
        std::vector<int> bytes;
        int count;
    };
    // Plain paste takes text as hex when it can: "12 34 5" gives two bytes and drops the odd
    // digit, and "A\tb" joins across the tab to 0xAB. "Hi!" is not hex, so it goes in as
    // characters, but in numbers mode it gives nothing. In characters mode the space is kept and
    // the line end is not.
    const Row rows[] = {
        {"12 34 5", MEMVIEW_PASTE, {0x12, 0x34, 0}, 2}, {"Hi!", MEMVIEW_PASTE, {0x48, 0x69, 0x21}, 3},
        {"Hi!", MEMVIEW_PASTE_NUMBERS, {0, 0, 0}, 0},   {"A B\r\n", MEMVIEW_PASTE_CHARACTERS, {0x41, 0x20, 0x42}, 3},
        {"A\tb\r\n", MEMVIEW_PASTE, {0xAB, 0, 0}, 1},
    };
    for (const Row &r : rows) {
        open(MODEL_MEGA_DRIVE);
        notices.clear();
        memview_set_cursor(0x40, false);
        EXPECT_EQ(r.count, memview_paste_text(r.text, r.mode)) << r.text;
        for (size_t i = 0; i < r.bytes.size(); i++)
            EXPECT_EQ(r.bytes[i], ram(0x40 + (uint32_t)i)) << r.text << " byte " << i;
        if (r.count == 0) EXPECT_TRUE(notices.empty());
    }
    // Notices are emptied before each row, so this one comes from the last.
    EXPECT_EQ(std::vector<std::string>{"1 byte pasted"}, notices);
    memview_set_cursor(0xFFFE, false);
    // Three bytes are given but only two fit before the end of RAM; the rest is cut and the count
    // tells what was written.
    EXPECT_EQ(2, memview_paste_text("010203", MEMVIEW_PASTE));
    EXPECT_EQ(0x02, ram(0xFFFF));
    notices.clear();
    choose(MEM_Z80_REGS);
    memview_set_cursor(0, false);
    EXPECT_EQ(0, memview_paste_text("11", MEMVIEW_PASTE));
    EXPECT_EQ(std::vector<std::string>{"This memory cannot be changed now"}, notices);
}

TEST_F(MemoryViewer, CopyTexts)
{
    // Seventeen bytes, 0x41 to 0x51, are one more than a row, so the hex text needs a second line.
    for (uint32_t i = 0; i < 17; i++) memory_space_write(MEM_RAM, 0x100 + i, (int)(0x41 + i));
    memview_set_cursor(0x110, false);
    // Both ends belong to the selection, and its order does not matter: the bytes come out from
    // the lower offset up.
    memview_set_cursor(0x100, true);  // the selection runs backwards
    EXPECT_EQ("41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50\n51", copy(MEMVIEW_COPY_HEX));
    EXPECT_EQ("ABCDEFGHIJKLMNOPQ", copy(MEMVIEW_COPY_CHARACTERS));
    EXPECT_EQ("0FF0100", copy(MEMVIEW_COPY_ADDRESS));
    memory_space_write(MEM_RAM, 0x200, 0x0A);
    memview_set_cursor(0x200, false);
    EXPECT_EQ("0A", copy(MEMVIEW_COPY_NUMBERS));
    // 0x0A is not printable, so its character is a dot, as hex it is still 0A.
    EXPECT_EQ(".", copy(MEMVIEW_COPY_CHARACTERS));
    memview_model.cursor = -1;
    EXPECT_EQ("(none)", copy(MEMVIEW_COPY_HEX));
}

TEST_F(MemoryViewer, JumpsTakeAddressesAndOffsets)
{
    // An address inside the memory has the base taken off: 0xFF1234 - 0xFF0000 = 0x1234. The
    // target is row 0x123 and is put 12 rows down, the middle of the 24 shown.
    EXPECT_TRUE(memview_jump_to("FF1234"));
    EXPECT_EQ(0x1234, memview_model.cursor);
    EXPECT_EQ(0x123 - 12, memview_model.top_row);
    memview_model.cursor = -1;
    EXPECT_TRUE(memview_jump_to("1234"));
    EXPECT_EQ(0x1234, memview_model.cursor);
    EXPECT_FALSE(memview_jump_to("1000000"));
    EXPECT_EQ(std::vector<std::string>{"That address is outside 68000 RAM"}, notices);
    // Text that is not a number fails without a second notice and leaves the cursor alone.
    EXPECT_FALSE(memview_jump_to("xyz"));
    EXPECT_EQ(1u, notices.size());
    EXPECT_EQ(0x1234, memview_model.cursor);
    // Offset 0xFFFF is in row 4095. Centring it would put the top at 4083, past the last possible
    // top row of 4096 - 24 = 4072.
    EXPECT_TRUE(memview_jump_to("FFFF"));
    EXPECT_EQ(memview_row_count() - 24, memview_model.top_row);  // clamped at the end
}

TEST_F(MemoryViewer, DumpsNameTheirMemory)
{
    char name[48];
    choose(MEM_CRAM);
    memview_dump_name(name);
    EXPECT_STREQ("CRAM__Colors_.bin", name);
    choose(MEM_VSRAM);
    memview_dump_name(name);
    EXPECT_STREQ("VSRAM__Scroll_.bin", name);
    int64_t start;
    uint32_t length;
    // A lone cursor is no selection, so the dump covers the whole memory. With the selection from
    // 4 to 9 it takes both ends: 6 bytes.
    memview_set_cursor(4, false);
    memview_dump_range(&start, &length);
    EXPECT_EQ(0, start);
    EXPECT_EQ(80u, length);
    memview_set_cursor(9, true);
    memview_dump_range(&start, &length);
    EXPECT_EQ(4, start);
    EXPECT_EQ(6u, length);
}

TEST_F(MemoryViewer, AChangedByteIsMarkedForSixTicks)
{
    EXPECT_EQ(MEMVIEW_TICK_REPAINT, memview_tick("game.bin"));  // first snapshot
    EXPECT_EQ(0, memview_tick("game.bin"));
    // Written straight into the host-ordered array, so index 0x20 is offset 0x21; the tick finds
    // the change by comparing with its snapshot.
    work_ram[0x21 ^ 1] = 7;
    EXPECT_EQ(MEMVIEW_TICK_REPAINT, memview_tick("game.bin"));
    EXPECT_EQ(6, memview_model.changes[0x21]);
    // The count falls by one a tick, from 6 to 0. The tick that reaches 0 still asks for a
    // repaint, since the mark has to vanish from the screen; the one after it has nothing to do.
    for (int i = 5; i >= 0; i--) {
        EXPECT_EQ(MEMVIEW_TICK_REPAINT, memview_tick("game.bin"));
        EXPECT_EQ(i, memview_model.changes[0x21]);
    }
    EXPECT_EQ(0, memview_tick("game.bin"));
}

TEST_F(MemoryViewer, ANewGameRebuildsTheKindList)
{
    choose(MEM_VRAM);
    memview_set_cursor(5, false);
    // A different path is what triggers the rebuild. The chosen kind is kept if the new list has
    // it, but the cursor is dropped.
    EXPECT_EQ(MEMVIEW_TICK_REBUILT, memview_tick("other.bin"));
    EXPECT_EQ(MEM_VRAM, memview_kind());
    EXPECT_EQ(-1, memview_model.cursor);
    choose(MEM_VSRAM);
    console_model = MODEL_SMS;  // no VSRAM in the new list: the first kind
    EXPECT_EQ(MEMVIEW_TICK_REBUILT, memview_tick("third.sms"));
    EXPECT_EQ(MEM_RAM, memview_kind());
}

TEST_F(MemoryViewer, KeysMoveTheCursorAndScroll)
{
    // A page is one row less than the 24 shown, so one row stays in view. Without a cursor only
    // the view moves, and the first arrow key then places the cursor at the start of the top row.
    EXPECT_EQ(MEMVIEW_KEY_SCROLLED | MEMVIEW_KEY_REPAINT, memview_key(MEMVIEW_KEY_PAGE_DOWN, false));
    EXPECT_EQ(23, memview_model.top_row);
    EXPECT_EQ(-1, memview_model.cursor);
    EXPECT_EQ(0, memview_key(MEMVIEW_KEY_ESCAPE, false));  // no cursor: nothing
    memview_key(MEMVIEW_KEY_DOWN, false);
    EXPECT_EQ(23 * 16, memview_model.cursor);
    // With the second argument true the anchor stays and the cursor goes 1 right and 16 down, 17
    // in total.
    memview_key(MEMVIEW_KEY_RIGHT, true);
    memview_key(MEMVIEW_KEY_DOWN, true);
    EXPECT_EQ(23 * 16, memview_model.anchor);
    EXPECT_EQ(23 * 16 + 17, memview_model.cursor);
    memview_key(MEMVIEW_KEY_END, false);
    EXPECT_EQ(4096 - 24, memview_model.top_row);
    memview_key(MEMVIEW_KEY_HOME, false);
    EXPECT_EQ(0, memview_model.top_row);
    EXPECT_EQ(23 * 16 + 17, memview_model.cursor);  // page keys leave the cursor
    memview_set_cursor(0, false);
    EXPECT_EQ(0, memview_key(MEMVIEW_KEY_UP, false) & MEMVIEW_KEY_SCROLLED);
    EXPECT_EQ(0, memview_model.cursor);
    // The first Escape only drops the pending digit, the second asks to close.
    memview_type('4');
    EXPECT_EQ(MEMVIEW_KEY_REPAINT, memview_key(MEMVIEW_KEY_ESCAPE, false));
    EXPECT_EQ(MEMVIEW_KEY_CLOSE, memview_key(MEMVIEW_KEY_ESCAPE, false));
    memview_set_cursor(23 * 16, false);  // below the shown rows: the top row follows
    EXPECT_EQ(MEMVIEW_KEY_SCROLLED | MEMVIEW_KEY_REPAINT, memview_key(MEMVIEW_KEY_DOWN, false));
    EXPECT_EQ(1, memview_model.top_row);
}

TEST_F(MemoryViewer, PointsHitHexPairsAndCharacters)
{
    // 7 address digits, characters 10 wide, rows 20 high; the rows start at y 38.
    struct Row {
        int x, y;
        int64_t offset;
    };
    // Columns count from x 8. Seven digits and a colon put byte 0 at column 9, with three columns
    // to a byte and one extra before byte 8: 9 + 24 + 1 = 34. Characters fill columns 60 to 75. A
    // point in a gap, in the margin or above the rows gives -1.
    const Row rows[] = {{8 + 10 * 9, 38, 0},   {8 + 10 * 10 + 9, 57, 0},
                        {8 + 10 * 11, 38, -1}, {8 + 10 * 12, 58, 17},
                        {8 + 10 * 34, 38, 8},  {8 + 10 * 60, 38, 0},
                        {8 + 10 * 75, 38, 15}, {8 + 10 * 76, 38, -1},
                        {8 + 10 * 9, 37, -1},  {3, 40, -1}};
    for (const Row &r : rows) EXPECT_EQ(r.offset, memview_hit_test(r.x, r.y, 10, 20)) << r.x << "," << r.y;
    choose(MEM_Z80_REGS);
    // 4 digits; on the second row byte 13 (offset 29) is the last of the 30.
    EXPECT_EQ(29, memview_hit_test(8 + 10 * 46, 38 + 20, 10, 20));
    // Column 49 is byte 14 of the second row, offset 30, which is past the end of this memory.
    EXPECT_EQ(-1, memview_hit_test(8 + 10 * 49, 38 + 20, 10, 20));
}

TEST_F(MemoryViewer, RightClickKeepsTheSelectionItLandsIn)
{
    memview_set_cursor(0x10, false);
    memview_set_cursor(0x20, true);
    // 0x18 lies between the anchor and the cursor, so both stay; 0x30 lies outside, so both move
    // to it.
    memview_context_point(0x18);
    EXPECT_EQ(0x10, memview_model.anchor);
    EXPECT_EQ(0x20, memview_model.cursor);
    memview_context_point(0x30);
    EXPECT_EQ(0x30, memview_model.anchor);
    EXPECT_EQ(0x30, memview_model.cursor);
}

}  // namespace

}  // namespace memory_viewer_test
