// Cheat Search over the machine's memories: the candidates of each console and size, the
// scans and their messages, undo, the areas a game offers (Mega CD memories and the 32X
// library's SDRAM are fakes or the core's own buffers), Add Cheat's codes run through the
// cheat engine, the frozen list, netplay's refusals, Change Value's ranges, the window's
// remembered search and its placement.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/app_settings.h"
#include "cd_hw/megacd_hw.h"
#include "cpu_68000/cpu68k.h"
#include "debugger/cheat_engine.h"
#include "debugger/cheat_search.h"
#include "machine.h"
#include "ops/lib32x_ops.h"
#include "ops/netplay_ops.h"
#include "ops/shell_ops.h"
#include "test_cases.h"

namespace cheat_search_test {

namespace {

// Runs Cheat Search against the machine's own memory buffers, with two fake areas for the 32X
// library's RAM and SDRAM. The cases are entries of one table, each a function run by a single
// parameterised test; its fixture zeroes the search, the cheat list and the hooks beforehand, as
// these are all global. A case picks a console with search_game or search_game_32x, makes a First
// Scan, pokes memory and narrows the candidates through next(), then checks the global search
// state and what rows(), status() and codes() return. Netplay and the 2-byte question are hooks
// answered from the variables below. The window's placement is plain arithmetic and has its own
// test at the end.
alignas(2) uint8_t search_fake_ram[0x10000], search_fake_sdram[0x40000];
// 0 is netplay off; the netplay case goes through 1 to 3, which must all refuse.
int search_netplay_state;
int search_answer;  // what the 2-byte question is answered (1 Yes)
// Counts the questions, so a case can prove that one was asked or that none was.
int search_questions;

// The 32X library's memory hook. Both the pointer and the size are set for an unknown region too,
// so the caller sees an empty area and not a stale size.
uint8_t *search_fake_memory(int region, uint32_t *size)
{
    switch (region) {
    case LIB32X_REGION_RAM: *size = sizeof search_fake_ram; return search_fake_ram;
    case LIB32X_REGION_SDRAM: *size = sizeof search_fake_sdram; return search_fake_sdram;
    default: *size = 0; return nullptr;
    }
}
int search_on(void) { return 1; }
int search_netplay(void) { return search_netplay_state; }
// The answer is chosen before the scan, as the question is asked and answered inside the call to
// next().
int search_ask(void)
{
    search_questions++;
    return search_answer;
}

// Clears Work RAM but neither the search nor the cheat list, so a case that goes through several
// consoles must choose the size and scan again for each.
void search_game(uint8_t model)
{
    console_model = model;
    game_running = 1;
    std::memset(work_ram, 0, sizeof work_ram);
}
// A 32X game is a Mega Drive with the library's hooks set. They stay set until lib32x_ops_reset()
// or TearDown, so a case that moves on to another console has to reset them.
void search_game_32x(void)
{
    search_game(MODEL_MEGA_DRIVE);
    lib32x_ops.active = search_on;
    lib32x_ops.memory = search_fake_memory;
    std::memset(search_fake_ram, 0, sizeof search_fake_ram);
    std::memset(search_fake_sdram, 0, sizeof search_fake_sdram);
}
// The byte at a 68000 address of Work RAM (host-order words).
void md_poke(uint32_t offset, uint8_t v) { work_ram[offset ^ 1] = v; }

std::string search_message;
// Returns whether the scan ran and leaves its message in search_message. The game is always
// game.md here, also in cases whose First Scan named another.
int next(int find, const char *value)
{
    char m[CHEAT_SEARCH_MESSAGE];
    int ran = cheat_search_next_scan(find, value, "game.md", search_ask, m);
    search_message = m;
    return ran;
}
std::string status(void)
{
    char m[CHEAT_SEARCH_MESSAGE];
    cheat_search_status_text(m);
    return m;
}
// Empty when nothing is left, but also when there are too many to list, so an empty result alone
// does not mean that nothing was found.
std::vector<int32_t> rows(void)
{
    static int32_t offsets[CHEAT_SEARCH_ROWS];
    int n = cheat_search_rows(offsets, CHEAT_SEARCH_ROWS);
    return std::vector<int32_t>(offsets, offsets + n);
}
// Joins code and description, so one comparison covers both texts and their order.
std::vector<std::string> codes(void)
{
    std::vector<std::string> out;
    for (int i = 0; i < cheats_count(); i++)
        out.push_back(std::string(cheat_list.entries[i].code) + " " + cheat_list.entries[i].description);
    return out;
}

// A plain function pointer, so the lambdas in the table cannot capture; what they share has to be
// static or global.
struct SearchCase {
    const char *name;
    void (*run)(void);
};
VANTREL_PRINT_CASE_BY_NAME(SearchCase)

const SearchCase search_cases[] = {
    {"candidates of each console and size",
     [] {
         // odd tells whether offset 1 may start a value, and last is an offset that must not be a
         // candidate, with -1 for none.
         struct Row {
             uint8_t model;
             int two;
             int count;
             bool odd;
             int32_t last;
         };
         // On the Mega Drive a 2-byte value starts at even addresses, which halves 0x10000 bytes
         // to 0x8000 candidates. On the 8-bit consoles it may start anywhere but at the last byte,
         // since its second half would lie outside: 0x2000 bytes give 0x1FFF.
         const Row table[] = {
             {MODEL_MEGA_DRIVE, 1, 0x8000, false, 0xFFFF},
             {MODEL_MEGA_DRIVE, 0, 0x10000, true, -1},
             {MODEL_SMS, 1, 0x1FFF, true, 0x1FFF},
             {MODEL_GAME_GEAR, 0, 0x2000, true, -1},
         };
         for (const Row &r : table) {
             search_game(r.model);
             cheat_search_choose_size(r.two);
             cheat_search_first_scan("game");
             SCOPED_TRACE(r.model * 10 + r.two);
             EXPECT_EQ(r.count, cheat_search.scan.candidate_count);
             EXPECT_EQ(r.odd, cheat_search.scan.candidate[1] != 0);
             // The last even offset has room for two bytes and is a candidate in all four rows.
             EXPECT_EQ(1, cheat_search.scan.candidate[cheat_search.length - 2]);
             if (r.last >= 0) {
                 EXPECT_EQ(0, cheat_search.scan.candidate[r.last]);
             }
         }
     }},
    {"300 in a 1-byte Equal search asks and Yes searches 2 bytes",
     [] {
         search_game(MODEL_MEGA_DRIVE);
         cheat_search_choose_size(0);
         // 300 is 0x012C, so the high byte 01 comes first on the Mega Drive. Of the three places
         // poked here just the even one in this byte order may be found.
         md_poke(0x10, 0x01);  // 300 at FF0010
         md_poke(0x11, 0x2C);
         md_poke(0x41, 0x01);  // and at the odd FF0041
         md_poke(0x42, 0x2C);
         md_poke(0x80, 0x2C);  // 300 little-endian
         md_poke(0x81, 0x01);
         cheat_search_first_scan("game.md");
         search_answer = 0;
         // Answering No leaves everything as it was: no scan, still 1 byte and all 0x10000
         // candidates.
         EXPECT_EQ(0, next(CHEAT_FIND_EQUAL, "300"));
         EXPECT_EQ(1, search_questions);
         EXPECT_EQ(0, cheat_search.two_bytes);
         EXPECT_EQ(0x10000, cheat_search.scan.candidate_count);
         search_answer = 1;
         // With Yes the size changes and the same call goes on to search, giving one address and
         // not merely a new First Scan.
         EXPECT_EQ(1, next(CHEAT_FIND_EQUAL, "300"));
         EXPECT_EQ(1, cheat_search.two_bytes);
         EXPECT_EQ((std::vector<int32_t>{0x10}), rows());
         EXPECT_EQ(300, cheat_search_read_value(0x10));
     }},
    {"the count texts",
     [] {
         search_game(MODEL_SMS);
         EXPECT_EQ("Click First Scan to begin.", status());
         // The size is chosen before First Scan, because the size decides which offsets become
         // candidates.
         cheat_search_choose_size(0);
         cheat_search_first_scan("game.sms");
         // 301 matches are one too many to list, so the status gives the count and asks for
         // another scan while the rows stay empty.
         for (int i = 0; i < 301; i++) work_ram[i] = 7;
         next(CHEAT_FIND_EQUAL, "7");
         EXPECT_EQ(301, cheat_search.scan.candidate_count);
         EXPECT_TRUE(rows().empty());
         EXPECT_EQ("301 addresses: click Next Scan to narrow it down.", status());
         // The one byte that changes drops out under Unchanged, which brings the count to 300, the
         // most that is listed.
         work_ram[300] = 8;
         next(CHEAT_FIND_UNCHANGED, "");
         EXPECT_EQ(300u, rows().size());
         EXPECT_EQ("300 addresses left.", status());
         // Offset 0 keeps its 7 as the single match left, which needs the singular text.
         for (int i = 1; i < 300; i++) work_ram[i] = 9;
         next(CHEAT_FIND_EQUAL, "7");
         EXPECT_EQ((std::vector<int32_t>{0}), rows());
         EXPECT_EQ("1 address left.", status());
         work_ram[0] = 1;
         next(CHEAT_FIND_EQUAL, "7");
         EXPECT_EQ("Nothing found. Click First Scan to start over.", status());
     }},
    {"each Find keeps what changed its way",
     [] {
         struct Row {
             int find;
             int before, after;
             bool kept;
         };
         // The value typed is 9 in all rows, but it matters for Equal alone, where 5 became 9. The
         // row with a bare 9 as its Find keeps a byte that went from 200 to 3, so it is not
         // treated as Equal.
         const Row table[] = {
             {CHEAT_FIND_CHANGED, 5, 7, true},
             {CHEAT_FIND_CHANGED, 5, 5, false},
             {CHEAT_FIND_UNCHANGED, 5, 5, true},
             {CHEAT_FIND_UNCHANGED, 5, 4, false},
             {CHEAT_FIND_INCREASED, 5, 6, true},
             {CHEAT_FIND_INCREASED, 5, 4, false},
             {CHEAT_FIND_DECREASED, 5, 4, true},
             {CHEAT_FIND_DECREASED, 5, 6, false},
             {9, 200, 3, true},
             {CHEAT_FIND_EQUAL, 5, 9, true},
         };
         for (const Row &r : table) {
             search_game(MODEL_SMS);
             cheat_search_choose_size(0);
             work_ram[0x20] = (uint8_t)r.before;
             cheat_search_first_scan("game.sms");
             work_ram[0x20] = (uint8_t)r.after;
             next(r.find, "9");
             SCOPED_TRACE(r.find * 1000 + r.after);
             EXPECT_EQ(r.kept, cheat_search.scan.candidate[0x20] != 0);
             // The values are noted for dropped offsets as well: a byte that failed Increased by
             // going from 5 to 4 still has 5 as before and 4 as last.
             EXPECT_EQ(r.before, cheat_search.scan.before_value[0x20]);
             EXPECT_EQ(r.after, cheat_search.scan.last_value[0x20]);
         }
     }},
    {"Next Scan's messages",
     [] {
         struct Row {
             int two;
             const char *value;
             const char *message;
         };
         // 70000 is too large for either size, so a 1-byte search refuses it outright, without the
         // question it asks for 300.
         const Row table[] = {
             {0, "", "Type the value to look for."},
             {1, "70000", "Only values from 0 to 65535 can be searched (a 2-byte value is the largest)."},
             {1, "-1", "Only values from 0 to 65535 can be searched (a 2-byte value is the largest)."},
             {0, "70000", "Only values from 0 to 255 fit in 1 byte: choose Size 2 bytes for larger ones."},
             {0, "-3", "Only values from 0 to 255 fit in 1 byte: choose Size 2 bytes for larger ones."},
         };
         search_game(MODEL_MEGA_DRIVE);
         cheat_search_choose_size(0);
         // The size was chosen but nothing scanned yet, so Next Scan has no candidates to narrow.
         EXPECT_EQ(0, next(CHEAT_FIND_CHANGED, ""));
         EXPECT_EQ("Click First Scan first.", search_message);
         for (const Row &r : table) {
             cheat_search_choose_size(r.two);
             cheat_search_first_scan("game.md");
             EXPECT_EQ(0, next(CHEAT_FIND_EQUAL, r.value));
             EXPECT_EQ(r.message, search_message);
             // A refused scan must not take the place of the undo step or offer one.
             EXPECT_EQ(0, cheat_search.undo_available);
         }
         EXPECT_EQ(0, search_questions);
     }},
    {"Undo Scan twice",
     [] {
         search_game(MODEL_MEGA_DRIVE);
         cheat_search_choose_size(0);
         cheat_search_first_scan("game.md");
         md_poke(0x10, 3);
         next(CHEAT_FIND_CHANGED, "");
         EXPECT_EQ(1, cheat_search.scan.candidate_count);
         char m[CHEAT_SEARCH_MESSAGE];
         EXPECT_EQ(1, cheat_search_undo(m));
         EXPECT_STREQ("Last Next Scan undone: 65536 addresses.", m);
         EXPECT_EQ(0x10000, cheat_search.scan.candidate_count);
         // Undo brings back the remembered values too, 0 and not the 3 scanned. Otherwise the next
         // Changed scan would compare with a value from the undone scan.
         EXPECT_EQ(0, cheat_search.scan.last_value[0x10]);
         // There is one step of undo; a second call returns 0 with an empty message and changes
         // nothing.
         EXPECT_EQ(0, cheat_search_undo(m));
         EXPECT_STREQ("", m);
         EXPECT_EQ(0x10000, cheat_search.scan.candidate_count);
         md_poke(0x10, 4);
         next(CHEAT_FIND_CHANGED, "");
         next(CHEAT_FIND_UNCHANGED, "");
         // Just the Unchanged scan is taken back, leaving the single address that Changed had
         // found.
         cheat_search_undo(m);
         EXPECT_STREQ("Last Next Scan undone: 1 address.", m);
     }},
    {"the areas each game offers",
     [] {
         // start sets up the console, kind is the area asked for and shown the one that results.
         // An area the game lacks falls back to 0, Work RAM, with its length and addresses.
         struct Row {
             void (*start)(void);
             int kind;
             int shown;
             int32_t length;
             const char *address;
         };
         auto md = [] { search_game(MODEL_MEGA_DRIVE); };
         auto cd = [] {
             search_game(MODEL_MEGA_CD);
             megacd_hw.regs[MCD_REG_MEMORY] = 0;
         };
         // In 1M mode the main CPU's bank is its memory map's block at 0x200000.
         static uint16_t *search_saved_bank;
         // The 1M case redirects this block of the processor's memory map, so its old base is kept
         // here and put back after each row.
         search_saved_bank = cpu68k_main_state.memory_map[0x20].base;
         auto cd_1m = [] {
             search_game(MODEL_MEGA_CD);
             megacd_hw.regs[MCD_REG_MEMORY] = MCD_MODE_1M;
             // In 1M mode the main CPU sees one bank of 0x20000 bytes, half of the 0x40000 of 2M
             // mode, and the search must follow the map to find it.
             cpu68k_main_state.memory_map[0x20].base = (uint16_t *)megacd_hw.word_ram_2m;
         };
         const Row table[] = {
             {md, CHEAT_MEMORY_PRG_RAM, 0, 0x10000, "FF0123"},
             {md, CHEAT_MEMORY_WORD_RAM, 0, 0x10000, "FF0123"},
             {md, CHEAT_MEMORY_SDRAM, 0, 0x10000, "FF0123"},
             {cd, CHEAT_MEMORY_PRG_RAM, 1, 0x80000, "000123"},
             {cd, CHEAT_MEMORY_WORD_RAM, 2, 0x40000, "200123"},
             {cd_1m, CHEAT_MEMORY_WORD_RAM, 2, 0x20000, "200123"},
             {cd, CHEAT_MEMORY_SDRAM, 0, 0x10000, "FF0123"},
             {search_game_32x, CHEAT_MEMORY_SDRAM, 3, 0x40000, "06000123"},
             {search_game_32x, CHEAT_MEMORY_PRG_RAM, 0, 0x10000, "FF0123"},
         };
         for (const Row &r : table) {
             r.start();
             SCOPED_TRACE(r.address);
             EXPECT_TRUE(cheat_search_kind_available(CHEAT_MEMORY_WORK_RAM));
             // The kind is chosen before First Scan, as the area's length and candidates are taken
             // from it.
             cheat_search_choose_kind(r.kind, "game");
             EXPECT_EQ(r.shown, cheat_search.kind);
             cheat_search_first_scan("game");
             EXPECT_EQ(r.length, cheat_search.length);
             char a[16];
             // The address is the area's start as its processor sees it plus the offset, so 0x123
             // in the SDRAM shows as 06000123.
             cheat_search_address_text(cheat_search.kind, 0x123, a);
             EXPECT_STREQ(r.address, a);
             // Takes the 32X hooks away again so that the next row starts without its SDRAM.
             lib32x_ops_reset();
             cpu68k_main_state.memory_map[0x20].base = search_saved_bank;
         }
         // The areas' bytes as the processors see them.
         search_game(MODEL_MEGA_CD);
         megacd_hw.regs[MCD_REG_MEMORY] = 0;
         // The buffer holds host-order words, so the byte at address 0x11 lies at index 0x10.
         megacd_hw.prg_ram[0x11 ^ 1] = 0x55;
         cheat_search_choose_kind(CHEAT_MEMORY_PRG_RAM, "game");
         EXPECT_EQ(0x55, cheat_search_read_byte(0x11));
         // The high byte goes to the lower address: 0x12 to 0x20 and 0x34 to 0x21, each again
         // found through the swapped index.
         cheat_search_write_value(CHEAT_MEMORY_PRG_RAM, 0x20, 0x1234);
         EXPECT_EQ(0x12, megacd_hw.prg_ram[0x20 ^ 1]);
         EXPECT_EQ(0x34, megacd_hw.prg_ram[0x21 ^ 1]);
         // 0x80000 is the area's length and so the first offset outside it; the write must be
         // dropped and the read give 0.
         cheat_search_write_byte(CHEAT_MEMORY_PRG_RAM, 0x80000, 1);  // past the end: nothing
         EXPECT_EQ(0, cheat_search_read_byte(0x80000));
         search_game_32x();
         search_fake_sdram[0x31 ^ 1] = 0x66;
         cheat_search_choose_kind(CHEAT_MEMORY_SDRAM, "game");
         EXPECT_EQ(0x66, cheat_search_read_byte(0x31));
         lib32x_ops_reset();
         EXPECT_EQ(0, cheat_search_read_byte(0x31));  // the area went: zeros
     }},
    {"Add Cheat makes byte-wide RAM codes the engine holds",
     [] {
         struct Row {
             uint8_t model;
             int two;
             int32_t offset;
             const char *set_to;
             const char *name;
             std::vector<std::string> codes;
             const char *message;
         };
         // 1234 is 0x04D2. The Mega Drive codes put 04 at FF0100 and D2 at FF0101, while the
         // Master System ones put D2 at C100 and 04 at C101. An empty name becomes "Cheat search"
         // with the address, and a pair is marked 1/2 and 2/2.
         const Row table[] = {
             {MODEL_MEGA_DRIVE,
              1,
              0x100,
              "1234",
              "score",
              {"FF0100:0004 score (1/2)", "FF0101:00D2 score (2/2)"},
              "Added FF0100:0004 and FF0101:00D2. Switch them on or off under Cheats."},
             {MODEL_SMS,
              1,
              0x100,
              "1234",
              "",
              {"C100:D2 Cheat search C100 (1/2)", "C101:04 Cheat search C100 (2/2)"},
              "Added C100:D2 and C101:04. Switch them on or off under Cheats."},
             {MODEL_MEGA_DRIVE,
              0,
              0x101,
              "7",
              "lives",
              {"FF0101:0007 lives"},
              "Added FF0101:0007. Switch it on or off under Cheats."},
             {MODEL_GAME_GEAR,
              0,
              0x1FFF,
              "255",
              "",
              {"DFFF:FF Cheat search DFFF"},
              "Added DFFF:FF. Switch it on or off under Cheats."},
         };
         for (const Row &r : table) {
             search_game(r.model);
             // Without this, codes() would also list the rows before.
             cheats_clear();
             cheat_search_choose_size(r.two);
             cheat_search_first_scan("game");
             char m[CHEAT_SEARCH_MESSAGE];
             EXPECT_EQ(1, cheat_search_add_cheat(r.offset, r.name, r.set_to, m));
             EXPECT_EQ(r.codes, codes());
             EXPECT_STREQ(r.message, m);
             // Runs the engine for one frame; reading the value back proves that the two codes
             // together give the number typed, in the console's byte order.
             cheats_apply_frame();
             EXPECT_EQ(std::atoi(r.set_to), cheat_search_read_value(r.offset)) << r.message;
         }
         // Switched off, the codes are still added, but the message has to say why nothing
         // happens. The console is still the Game Gear of the last row, hence C010 and the low
         // byte first.
         app_settings.cheats_enabled = 0;
         char m[CHEAT_SEARCH_MESSAGE];
         cheat_search_choose_size(1);
         cheat_search_add_cheat(0x10, "x", "1", m);
         EXPECT_STREQ(
             "Added C010:01 and C011:00, but cheats are switched off: tick Enable Cheats in the Cheats window.", m);
         cheat_search_choose_size(0);
         cheat_search_add_cheat(0x10, "x", "1", m);
         EXPECT_STREQ("Added C010:01, but cheats are switched off: tick Enable Cheats in the Cheats window.", m);
     }},
    {"Add Cheat refuses bad input and a full list",
     [] {
         struct Row {
             int two;
             int32_t offset;
             const char *set_to;
             const char *message;
         };
         // Offset -1 is what having no row selected looks like. The size sets the upper limit, so
         // 256 is refused for 1 byte and 65536 for 2.
         const Row table[] = {
             {0, -1, "1", "Select an address in the list first."},
             {0, 0, "", "Type the value to hold in Set to."},
             {0, 0, "256", "Set to: 0 to 255 (choose Size 2 bytes for larger values)."},
             {1, 0, "65536", "Set to: 0 to 65535."},
             {1, 0, "-1", "Set to: 0 to 65535."},
         };
         search_game(MODEL_MEGA_DRIVE);
         for (const Row &r : table) {
             cheat_search_choose_size(r.two);
             char m[CHEAT_SEARCH_MESSAGE];
             EXPECT_EQ(0, cheat_search_add_cheat(r.offset, "n", r.set_to, m));
             EXPECT_STREQ(r.message, m);
         }
         EXPECT_EQ(0, cheats_count());
         cheat_list.batch = 1;
         // Leaves room for a single entry.
         for (int i = 0; i < CHEATS_MAX - 1; i++) cheats_add("FF0000:01", "filler");
         cheat_list.batch = 0;
         char m[CHEAT_SEARCH_MESSAGE];
         cheat_search_choose_size(1);
         // A pair is added whole or not at all: with one place free the 2-byte cheat is refused
         // and the count stays, since half a value would hold the wrong number.
         EXPECT_EQ(0, cheat_search_add_cheat(0x10, "n", "5", m));  // two do not fit
         EXPECT_STREQ("The cheat list is full (1000 cheats).", m);
         EXPECT_EQ(CHEATS_MAX - 1, cheats_count());
         cheat_search_choose_size(0);
         // A 1-byte cheat needs one code and takes the last place, so the same call again finds
         // the list full.
         EXPECT_EQ(1, cheat_search_add_cheat(0x10, "n", "5", m));
         EXPECT_EQ(0, cheat_search_add_cheat(0x10, "n", "5", m));
         EXPECT_STREQ("The cheat list is full (1000 cheats).", m);
     }},
    {"the frozen list",
     [] {
         search_game(MODEL_MEGA_DRIVE);
         // SetUp emptied the freeze hooks, so the search is bound here before cheats_apply_frame()
         // is expected to write frozen values.
         cheat_search_bind();
         cheat_search_choose_size(1);
         cheat_search_first_scan("game.md");
         char m[CHEAT_SEARCH_MESSAGE];
         EXPECT_EQ(0, cheat_search_toggle_freeze(-1, "", m));
         EXPECT_STREQ("Select an address in the list first.", m);
         md_poke(0x20, 0x01);
         md_poke(0x21, 0x02);
         // An empty text freezes what is there: 01 and 02 poked above read as 0x0102, which is
         // 258.
         EXPECT_EQ(1, cheat_search_toggle_freeze(0x20, "", m));  // the value there now
         EXPECT_STREQ("Frozen at 258: the game cannot change it until you click Unfreeze.", m);
         // Starts at 1 because the entry at 0x20 already takes the first place. The offsets run
         // from 0x102 in steps of two, and 0x400 lies outside them, so it is a new address that is
         // refused and not one that is unfrozen.
         for (int i = 1; i < CHEAT_FREEZE_MAX; i++) ASSERT_EQ(1, cheat_search_toggle_freeze(0x100 + 2 * i, "9", m));
         EXPECT_EQ(0, cheat_search_toggle_freeze(0x400, "9", m));
         EXPECT_STREQ("Too many frozen addresses (64): unfreeze some first.", m);
         EXPECT_EQ(CHEAT_FREEZE_MAX, cheat_search.frozen_count);
         // The game's own change is played by clearing the value; the next frame must bring 258
         // back.
         md_poke(0x20, 0);
         md_poke(0x21, 0);
         cheats_apply_frame();
         EXPECT_EQ(258, cheat_search_read_value(0x20));
         EXPECT_EQ(9, cheat_search_read_value(0x102));
         // Unfreeze: the last entry takes the freed place.
         EXPECT_EQ(1, cheat_search_toggle_freeze(0x20, "", m));
         EXPECT_STREQ("Unfrozen.", m);
         // With 64 entries the last was at 0x17E, now first in the list. An index into the frozen
         // list therefore does not stay valid after an unfreeze.
         EXPECT_EQ(0x100 + 2 * (CHEAT_FREEZE_MAX - 1), cheat_search.frozen[0].offset);
         EXPECT_EQ(-1, cheat_search_frozen_index(0x20));
         // Another area's entry is not this one's.
         cheat_search.frozen[1].kind = CHEAT_MEMORY_PRG_RAM;
         EXPECT_EQ(-1, cheat_search_frozen_index(cheat_search.frozen[1].offset));
         cheat_search_unfreeze_all(m);
         EXPECT_STREQ("Everything unfrozen.", m);
         EXPECT_EQ(0, cheat_search.frozen_count);
     }},
    {"netplay refuses Freeze, Add Cheat and Change Value and stops frozen values",
     [] {
         search_game(MODEL_MEGA_DRIVE);
         cheat_search_bind();
         cheat_search_choose_size(0);
         cheat_search_first_scan("game.md");
         cheats_add("FF0000:01", "one");
         char m[CHEAT_SEARCH_MESSAGE];
         // Frozen before netplay starts, so the loop can show that an existing entry is suspended
         // and not removed.
         cheat_search_toggle_freeze(0x30, "5", m);
         // Taken with one cheat listed; the same number later shows that the refused calls left
         // the cheats as they were.
         uint32_t fingerprint = cheats_fingerprint();
         netplay_ops.state = search_netplay;
         for (search_netplay_state = 1; search_netplay_state <= 3; search_netplay_state++) {
             SCOPED_TRACE(search_netplay_state);
             const std::string refused = "Not while netplay is on: the other player would not see it.";
             EXPECT_EQ(0, cheat_search_toggle_freeze(0x40, "5", m));
             EXPECT_EQ(refused, m);
             EXPECT_EQ(0, cheat_search_add_cheat(0x40, "n", "5", m));
             EXPECT_EQ(refused, m);
             EXPECT_EQ(1, cheat_search_netplay_refuses(m));
             EXPECT_EQ(refused, m);
             EXPECT_EQ(1, cheat_search.frozen_count);
             EXPECT_EQ(1, cheats_count());
             EXPECT_EQ(fingerprint, cheats_fingerprint());
             // The entry is still listed, but during netplay the frame must not write it, so the
             // cleared byte stays 0.
             md_poke(0x30, 0);
             cheats_apply_frame();
             EXPECT_EQ(0, cheat_search_read_byte(0x30));
         }
         // The loop left the state at 4. Back at 0 the frozen value is written again without a new
         // Freeze.
         search_netplay_state = 0;
         EXPECT_EQ(0, cheat_search_netplay_refuses(m));
         cheats_apply_frame();
         EXPECT_EQ(5, cheat_search_read_byte(0x30));
     }},
    {"Change Value's ranges",
     [] {
         struct Row {
             int two;
             const char *text;
             int value;
             const char *message;
         };
         const char *one = "Type a number from 0 to 255 (a larger value needs Size 2 bytes).";
         const char *two = "Type a number from 0 to 65535.";
         const Row table[] = {
             {0, "256", -1, one},          {0, "255", 255, nullptr}, {0, "", -1, one},
             {0, "-1", -1, one},           {0, "0", 0, nullptr},     {1, "65536", -1, two},
             {1, "65535", 65535, nullptr}, {1, "", -1, two},
         };
         search_game(MODEL_MEGA_DRIVE);
         for (const Row &r : table) {
             cheat_search_choose_size(r.two);
             // Starts at -1, the value the refused rows expect, so a check that wrote its number
             // before refusing would show.
             int v = -1;
             const char *message = cheat_search_change_value_check(r.text, &v);
             SCOPED_TRACE(r.text);
             // A null message means the text was accepted and v holds the number.
             if (r.message) EXPECT_STREQ(r.message, message);
             else EXPECT_EQ(nullptr, message);
             EXPECT_EQ(r.value, v);
         }
         cheat_search_choose_size(1);
         char m[CHEAT_SEARCH_MESSAGE];
         // No First Scan was made in this case: the change needs just an area and a size. 0xABCD
         // is 43981, the number in the message.
         cheat_search_change_value(0x50, 0xABCD, m);
         EXPECT_EQ(0xABCD, cheat_search_read_value(0x50));
         EXPECT_STREQ("Changed to 43981. The game can change it again (Freeze holds it).", m);
     }},
    {"the search kept for the same game and dropped for another",
     [] {
         search_game(MODEL_MEGA_CD);
         megacd_hw.regs[MCD_REG_MEMORY] = 0;
         cheat_search_choose_kind(CHEAT_MEMORY_PRG_RAM, "C:\\Games\\Sonic CD.cue");
         cheat_search_choose_size(1);
         cheat_search_first_scan("C:\\Games\\Sonic CD.cue");
         cheat_search_remember(CHEAT_FIND_INCREASED, "12");
         // The same path in other letter case is the same game, so the scan, size, Find and typed
         // text are all still there.
         EXPECT_EQ(CHEAT_MEMORY_PRG_RAM, cheat_search_opening("c:\\games\\SONIC CD.cue"));
         EXPECT_EQ(1, cheat_search.started);
         EXPECT_EQ(1, cheat_search.two_bytes);
         EXPECT_EQ(CHEAT_FIND_INCREASED, cheat_search.find);
         EXPECT_STREQ("12", cheat_search.value_text);
         // Another game starts over with Work RAM, no scan and 1 byte.
         EXPECT_EQ(CHEAT_MEMORY_WORK_RAM, cheat_search_opening("C:\\Games\\Other.cue"));
         EXPECT_EQ(0, cheat_search.started);
         EXPECT_EQ(0, cheat_search.two_bytes);
         // The kind chosen for a game comes back for it while it is there.
         EXPECT_EQ(CHEAT_MEMORY_PRG_RAM, cheat_search_opening("C:\\Games\\Sonic CD.cue"));
         // The remembered area does not exist on a plain Mega Drive, so the same path opens with
         // Work RAM.
         search_game(MODEL_MEGA_DRIVE);
         EXPECT_EQ(CHEAT_MEMORY_WORK_RAM, cheat_search_opening("C:\\Games\\Sonic CD.cue"));
     }},
    {"a reset keeps the frozen list, a closing game ends it",
     [] {
         static int dropped, destroyed;
         static std::string said;
         // Statics keep their values when the tests are repeated in one process, so the counts are
         // set to 0 here.
         dropped = destroyed = 0;
         cheat_search_view.search_dropped = [](const char *m) {
             dropped++;
             said = m;
         };
         cheat_search_view.destroy = [] { destroyed++; };
         search_game(MODEL_MEGA_DRIVE);
         cheat_search_first_scan("game.md");
         char m[CHEAT_SEARCH_MESSAGE];
         cheat_search_toggle_freeze(0x10, "1", m);
         // A reset or state load makes the remembered values useless for comparing, but a frozen
         // entry is just an address and a number and still holds. The window is told once, with
         // the reason.
         cheat_search_invalidate();
         EXPECT_EQ(0, cheat_search.started);
         EXPECT_EQ(1, cheat_search.frozen_count);
         EXPECT_EQ(1, dropped);
         EXPECT_EQ("The game was reset or a state was loaded: click First Scan to start again.", said);
         cheat_search_first_scan("game.md");
         // Closing the game ends both the scan and the frozen list, and the window is destroyed,
         // as none of the addresses mean anything for the next game.
         cheat_search_close();
         EXPECT_EQ(0, cheat_search.started);
         EXPECT_EQ(0, cheat_search.frozen_count);
         EXPECT_EQ(1, destroyed);
         cheat_search_view = CheatSearchView{};
     }},
};

// The cases share one process and its globals, so SetUp gives the same empty state whatever ran
// before.
class CheatSearchCases : public ::testing::TestWithParam<SearchCase> {
protected:
    void SetUp() override
    {
        shell_ops_reset_all();
        std::memset(&cheat_search, 0, sizeof cheat_search);
        std::memset(&cheat_list, 0, sizeof cheat_list);
        cheat_freeze_host = CheatFreezeHost{};
        cheat_search_view = CheatSearchView{};
        // The Add Cheat case switches cheats off and does not switch them back; this line does it
        // for the next case.
        app_settings.cheats_enabled = 1;
        search_netplay_state = 0;
        search_answer = 0;
        search_questions = 0;
    }
    void TearDown() override
    {
        // Comes before the hooks are reset and the search zeroed, while the case's setup is still
        // in place.
        cheats_clear();
        cheat_freeze_host = CheatFreezeHost{};
        std::memset(&cheat_search, 0, sizeof cheat_search);
        game_running = 0;
        // SetUp does not clear this register, so the 1M mode of the areas case has to end here.
        megacd_hw.regs[MCD_REG_MEMORY] = 0;
        shell_ops_reset_all();
    }
};

TEST_P(CheatSearchCases, Hold) { GetParam().run(); }
INSTANTIATE_TEST_SUITE_P(Search, CheatSearchCases, ::testing::ValuesIn(search_cases), case_name<SearchCase>);

// The rectangles are left, top, right, bottom. The window goes 4 pixels right of the main one (900
// + 4 = 904), else 4 to its left (1000 - 4 - 500 = 496), else against the work area's right edge
// (1920 - 500 = 1420).
TEST(CheatSearchPlacement, BesideTheMainWindowInsideTheWorkArea)
{
    struct Row {
        const char *name;
        CheatRect main, work;
        int w, h;
        int x, y;
    };
    const Row table[] = {
        {"right of the main window", {100, 50, 900, 650}, {0, 0, 1920, 1040}, 500, 600, 904, 50},
        {"flipped to its left", {1000, 50, 1800, 650}, {0, 0, 1920, 1040}, 500, 600, 496, 50},
        {"no room either side: the work area's right", {200, 50, 1800, 650}, {0, 0, 1920, 1040}, 500, 600, 1420, 50},
        {"moved up to end at the bottom", {100, 700, 900, 1000}, {0, 0, 1920, 1040}, 500, 600, 904, 440},
        {"never above the top", {100, 100, 900, 700}, {0, 0, 1920, 500}, 500, 600, 904, 0},
        {"wider than the work area", {100, 100, 900, 700}, {0, 0, 400, 1040}, 500, 600, 0, 100},
        {"a second monitor left of the first", {-1800, 100, -1000, 700}, {-1920, 0, 0, 1040}, 500, 600, -996, 100},
    };
    // The work area's top and left win over its bottom and right: a 600 high window in 500 would
    // end at y = -100 and is put at 0, and a 500 wide one in 400 goes to x = 0. Negative
    // coordinates are ordinary on a monitor to the left, where -1000 + 4 gives -996.
    for (const Row &r : table) {
        int x = 0, y = 0;
        cheat_search_place(r.main, r.work, r.w, r.h, &x, &y);
        EXPECT_EQ(r.x, x) << r.name;
        EXPECT_EQ(r.y, y) << r.name;
    }
}

}  // namespace

}  // namespace cheat_search_test
