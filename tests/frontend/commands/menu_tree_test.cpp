// The main menu resource as the program carries it, and the menu operations on a
// real menu tree: Recent Files, Render Filter, marks of the radio groups, grey
// states of empty submenus and the item texts the command log uses.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/app_settings.h"
#include "base/command_ids.h"
#include "commands/commands.h"
#include "commands/menus.h"
#include "commands/menus_tree_win32.h"
#include "ui/theme_menus_win32.h"

namespace {

// One expected entry. The resource test formats it as "depth id text" and compares that line with
// the one dump() writes, so a change to either format needs the same change in the other.
struct MenuLine {
    int depth;
    int id;            // 0 for separators and submenus
    // Compared character for character, so the ampersand of an access key and the tab before a
    // shortcut count too.
    const char *text;  // "-" separator, "> name" submenu, item text (+ " (grayed)")
};

// Menu resource 2 entry by entry, depth first.
const MenuLine expected_menu[] = {
    {0, 0, "> &File"},
    {1, 100, "&Open Game...\tCtrl+O"},
    {1, 2816, "Open &Disc from Drive"},
    {1, 107, "&Game Folder...\tCtrl+R"},
    {1, 0, "> &Recent Files"},
    {2, 110, "(Empty) (grayed)"},
    {1, 108, "Game &Information..."},
    {1, 2608, "Change Dis&c..."},
    {1, 0, "> Run Mega CD &BIOS"},
    {2, 4100, "&USA"},
    {2, 4101, "&Europe"},
    {2, 4102, "&Japan"},
    {1, 2664, "Appl&y Patch..."},
    {1, 0, "-"},
    {1, 184, "Open Vantrel &Folder"},
    {1, 0, "-"},
    {1, 105, "E&xit"},
    {0, 0, "> &Emulation"},
    {1, 200, "&Pause\tF2 / Pause"},
    {1, 203, "S&top\tF3"},
    {1, 201, "&Reset\tF4"},
    {1, 202, "&Hard Reset\tCtrl+F4"},
    {1, 0, "-"},
    {1, 0, "> &Load State"},
    {2, 102, "Load State from &Selected Slot\tF8"},
    {2, 0, "> Load State from S&lot"},
    {3, 2540, "Slot &0"},
    {3, 2541, "Slot &1"},
    {3, 2542, "Slot &2"},
    {3, 2543, "Slot &3"},
    {3, 2544, "Slot &4"},
    {3, 2545, "Slot &5"},
    {3, 2546, "Slot &6"},
    {3, 2547, "Slot &7"},
    {3, 2548, "Slot &8"},
    {3, 2549, "Slot &9"},
    {2, 2600, "Load State from &File..."},
    {2, 0, "> Load &Backup State"},
    {3, 3560, "&Newest"},
    {3, 3561, "&Second Newest"},
    {3, 3562, "&Third Newest"},
    {2, 260, "&Undo Load State\tCtrl+F8"},
    {1, 0, "> &Save State"},
    {2, 103, "Save State to &Selected Slot\tF5"},
    {2, 0, "> Save State to S&lot"},
    {3, 2550, "Slot &0"},
    {3, 2551, "Slot &1"},
    {3, 2552, "Slot &2"},
    {3, 2553, "Slot &3"},
    {3, 2554, "Slot &4"},
    {3, 2555, "Slot &5"},
    {3, 2556, "Slot &6"},
    {3, 2557, "Slot &7"},
    {3, 2558, "Slot &8"},
    {3, 2559, "Slot &9"},
    {2, 2601, "Save State to &File..."},
    {2, 2560, "&Undo Save State\tCtrl+F5"},
    {1, 0, "> Select State Sl&ot"},
    {2, 120, "Slot &0"},
    {2, 121, "Slot &1"},
    {2, 122, "Slot &2"},
    {2, 123, "Slot &3"},
    {2, 124, "Slot &4"},
    {2, 125, "Slot &5"},
    {2, 126, "Slot &6"},
    {2, 127, "Slot &7"},
    {2, 128, "Slot &8"},
    {2, 129, "Slot &9"},
    {1, 109, "&Manage States..."},
    {1, 0, "-"},
    {1, 2598, "&Fast Forward\tTab"},
    {1, 2597, "Rewin&d\tBackspace"},
    {1, 0, "> Game S&peed"},
    {2, 2612, "&Slower\tCtrl+-"},
    {2, 2613, "&Normal (100%)\tCtrl+0"},
    {2, 2611, "&Faster\tCtrl++"},
    {1, 0, "-"},
    {1, 0, "> Run-&Ahead"},
    {2, 3030, "&Off"},
    {2, 3031, "&1 Frame"},
    {2, 3032, "&2 Frames"},
    {1, 2505, "A&uto Resume"},
    {1, 242, "Pause When &Inactive"},
    {0, 0, "> &View"},
    {1, 0, "> &View Mode"},
    {2, 250, "&List View"},
    {2, 251, "&Grid View"},
    {2, 0, "-"},
    {2, 0, "> Grid &Size"},
    {3, 3680, "&Tiny"},
    {3, 3681, "E&xtra Small"},
    {3, 3682, "&Small"},
    {3, 3683, "&Medium"},
    {3, 3684, "Me&dium Large"},
    {3, 3685, "&Large"},
    {3, 3686, "Extra L&arge"},
    {1, 0, "> St&yle"},
    {2, 3662, "&Classic"},
    {2, 3663, "&Modern"},
    {1, 0, "> &Theme"},
    {2, 4040, "&System"},
    {2, 0, "-"},
    {2, 4041, "&Light"},
    {2, 4042, "&Dark"},
    {2, 4043, "Sapp&hire"},
    {2, 4044, "&Ruby"},
    {2, 4045, "&Emerald"},
    {2, 4046, "Ameth&yst"},
    {2, 4047, "&Amber"},
    {2, 4048, "Aq&uamarine"},
    {2, 4049, "Dia&mond"},
    {1, 0, "-"},
    {1, 0, "> Tool&bars"},
    {2, 3795, "&Hide All Bars"},
    {2, 0, "-"},
    {2, 274, "Show To&olbar"},
    {2, 3693, "Show Toolbar &Labels"},
    {2, 0, "> Toolbar Si&ze"},
    {3, 3690, "&Small"},
    {3, 3691, "&Normal"},
    {3, 3692, "&Large"},
    {2, 287, "Toolbar in Full&screen"},
    {2, 0, "-"},
    {2, 275, "Show S&earch Bar"},
    {2, 276, "Show F&ilter Bar"},
    {2, 2829, "Show Stat&us Bar"},
    {1, 0, "> Game &List"},
    {2, 0, "> &List Spacing"},
    {3, 2605, "&Compact"},
    {3, 2606, "&Normal"},
    {3, 2607, "&Expanded"},
    {2, 0, "> List &Columns"},
    {3, 284, "&Favorite"},
    {3, 270, "&Name"},
    {3, 271, "&Console"},
    {3, 2510, "&Genre"},
    {3, 2511, "&Region"},
    {3, 2512, "File &Size"},
    {3, 2513, "File &Type"},
    {2, 0, "-"},
    {2, 285, "Show &Favorites Only"},
    {2, 2514, "Show &Recently Played"},
    {2, 2533, "Clean Game &Names"},
    {2, 2561, "Show &Grid Lines"},
    {2, 2631, "Group by Consol&e"},
    {2, 2632, "Show &Letter Strip"},
    {1, 0, "-"},
    {1, 312, "Always on &Top"},
    {1, 277, "Reset &Window Size"},
    {0, 0, "> &Video"},
    {1, 0, "> Window &Size"},
    {2, 300, "1x"},
    {2, 301, "2x"},
    {2, 302, "3x"},
    {2, 303, "4x"},
    {2, 304, "5x"},
    {2, 305, "6x"},
    {2, 306, "7x"},
    {2, 307, "8x"},
    {2, 308, "9x"},
    {2, 309, "10x"},
    {1, 310, "&Fullscreen\tAlt+Enter"},
    {1, 0, "-"},
    {1, 0, "> Render Fi&lter"},
    {2, 363, "None"},
    {1, 0, "> S&caling Filter"},
    {2, 3915, "&Nearest"},
    {2, 3916, "Sharp Nea&rest"},
    {2, 3917, "&Bilinear"},
    {2, 3918, "&Sharp Bilinear"},
    {2, 3919, "Bi&cubic"},
    {1, 0, "> Sha&ders"},
    {2, 462, "None"},
    {2, 461, "Preset..."},
    {2, 2866, "Preset &Browser..."},
    {2, 0, "-"},
    {2, 2695, "Shader &Parameters..."},
    {2, 2836, "&Skip Render Filter with Shaders"},
    {1, 0, "> Visual &Effects"},
    {2, 337, "&Deinterlacing"},
    {2, 2671, "&Dither Smoothing"},
    {2, 2502, "&Integer Scaling"},
    {2, 2670, "&Flicker Blending"},
    {2, 336, "&Brighten"},
    {2, 0, "> &Color Correction"},
    {3, 3912, "Off"},
    {3, 3913, "Light"},
    {3, 3914, "Full"},
    {2, 0, "> LCD &Ghosting"},
    {3, 445, "Off"},
    {3, 446, "Light"},
    {3, 447, "Medium"},
    {3, 448, "Heavy"},
    {1, 2826, "Picture Ad&justments..."},
    {1, 0, "> Sc&anlines"},
    {2, 331, "Off"},
    {2, 332, "25%"},
    {2, 333, "50%"},
    {2, 334, "75%"},
    {2, 335, "100%"},
    {1, 0, "> &NTSC Filter"},
    {2, 340, "Off"},
    {2, 341, "Composite"},
    {2, 342, "S-Video"},
    {2, 343, "RGB"},
    {1, 0, "> As&pect Ratio"},
    {2, 320, "Original Console Pixels"},
    {2, 321, "1:1 (Square Pixels)"},
    {2, 322, "4:3 (Standard)"},
    {2, 323, "16:9 (Widescreen)"},
    {1, 0, "> Ro&tation"},
    {2, 4104, "None"},
    {2, 4105, "90 Degrees Clockwise"},
    {2, 4106, "180 Degrees"},
    {2, 4107, "90 Degrees Counterclockwise"},
    {1, 0, "> &Borders"},
    {2, 350, "Hide All"},
    {2, 351, "Top and Bottom"},
    {2, 352, "Left and Right"},
    {2, 353, "Show All"},
    {1, 0, "> Frames&kip"},
    {2, 450, "Off"},
    {2, 451, "Auto"},
    {2, 452, "Manual (Below 25% Audio Buffer)"},
    {2, 453, "Manual (Below 33% Audio Buffer)"},
    {2, 454, "Manual (Below 50% Audio Buffer)"},
    {2, 455, "Manual (Below 75% Audio Buffer)"},
    {1, 0, "-"},
    {1, 0, "> &Renderer"},
    {2, 313, "GDI (Software)"},
    {2, 314, "Direct3D 9"},
    {2, 315, "Direct3D 11"},
    {2, 316, "Direct3D 12"},
    {1, 395, "&VSync"},
    {1, 396, "Variable Refresh &Rate"},
    {1, 311, "Start Game in F&ullscreen"},
    {0, 0, "> &Audio"},
    {1, 0, "> &Mute"},
    {2, 400, "&All Sound"},
    {2, 2503, "&FM Sound"},
    {2, 2504, "&PSG Sound"},
    {2, 2515, "&DAC Sound"},
    {2, 2509, "P&WM Sound"},
    {2, 2516, "&CD Audio"},
    {1, 0, "> Console &Model"},
    {2, 2860, "&Default"},
    {2, 0, "-"},
    {2, 2861, "Model &1 (Duller)"},
    {2, 2862, "Model &2 (Cleaner)"},
    {1, 0, "> Tone and &Effects"},
    {2, 404, "High-Quality &PSG Resampling"},
    {2, 0, "-"},
    {2, 403, "&Low-Pass Filter"},
    {2, 3655, "3-Band E&Q"},
    {2, 0, "-"},
    {2, 402, "&Mono Output"},
    {2, 0, "> &Stereo Width"},
    {3, 2700, "Narrow (50%)"},
    {3, 2701, "Normal (100%)"},
    {3, 2702, "Wide (150%)"},
    {3, 2703, "Extra Wide (200%)"},
    {2, 0, "> &Bass Boost"},
    {3, 3520, "Off"},
    {3, 3521, "Light"},
    {3, 3522, "Medium"},
    {3, 3523, "Strong"},
    {2, 0, "-"},
    {2, 3556, "&Overdrive"},
    {2, 3533, "&Even Out Loudness"},
    {1, 0, "-"},
    {1, 401, "&Levels and Latency..."},
    {0, 0, "> &Input"},
    {1, 500, "&Controls..."},
    {1, 2523, "&Hotkeys..."},
    {1, 0, "-"},
    {1, 540, "Enable Bac&kground Input"},
    {0, 0, "> &Tools"},
    {1, 243, "&Cheats...\tCtrl+C"},
    {1, 249, "Cheat Searc&h..."},
    {1, 0, "-"},
    {1, 185, "&Netplay..."},
    {1, 186, "Sto&p Netplay"},
    {1, 0, "-"},
    {1, 2802, "&Debugger..."},
    {1, 2803, "Fix Chec&ksum..."},
    {1, 0, "-"},
    {1, 0, "> &Record"},
    {2, 187, "Record Animated &GIF\tCtrl+F12"},
    {2, 181, "Record &Video + Audio\tShift+F11"},
    {2, 182, "Record &Audio Only\tCtrl+F11"},
    {2, 2694, "Record &VGM File"},
    {2, 0, "-"},
    {2, 183, "&Stop Recording\tAlt+F11"},
    {2, 0, "-"},
    {2, 2691, "Record &Input..."},
    {2, 2692, "&Play Input Recording..."},
    {2, 2693, "Stop Input Recording / Playbac&k"},
    {1, 104, "&Save Screenshot\tF12"},
    {0, 0, "> &Options"},
    {1, 279, "&Settings..."},
    {1, 0, "-"},
    {1, 0, "> Re&gion"},
    {2, 210, "Auto Detect"},
    {2, 0, "> &Preferred Order"},
    {3, 4120, "USA -> EUR -> JPN"},
    {3, 4121, "USA -> JPN -> EUR"},
    {3, 4122, "EUR -> USA -> JPN"},
    {3, 4123, "EUR -> JPN -> USA"},
    {3, 4124, "JPN -> USA -> EUR"},
    {3, 4125, "JPN -> EUR -> USA"},
    {2, 0, "-"},
    {2, 211, "USA"},
    {2, 212, "Europe"},
    {2, 213, "Japan (NTSC)"},
    {2, 214, "Japan (PAL)"},
    {1, 0, "> Force &VDP Mode"},
    {2, 265, "None"},
    {2, 0, "-"},
    {2, 266, "NTSC (60 Hz)"},
    {2, 267, "PAL (50 Hz)"},
    {1, 0, "> &Console"},
    {2, 220, "Auto Detect"},
    {2, 0, "-"},
    {2, 221, "SG-1000"},
    {2, 222, "SG-1000 II"},
    {2, 223, "SG-1000 II + RAM Adapter"},
    {2, 224, "Mark III"},
    {2, 225, "Master System"},
    {2, 226, "Master System II"},
    {2, 227, "Game Gear"},
    {2, 228, "Mega Drive / Genesis"},
    {1, 0, "> &Language"},
    {2, 4000, "English"},
    {0, 0, "> &Help"},
    {1, 600, "&Keyboard Shortcuts\tF1"},
    {1, 602, "&User Guide"},
    {1, 601, "&About Vantrel"},
};

// Writes an entry's own line first and its submenu's items right after it, one level deeper, which
// is the order of expected_menu. It returns void because ASSERT_TRUE can only be used in such a
// function; a failed ASSERT leaves this call alone, and the caller goes on.
void dump(HMENU menu, int depth, std::vector<std::string> &out)
{
    // The count is -1 for a handle that is not a menu: the loop then does not run and nothing is
    // added.
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; i++) {
        // Emptied for each item, so that no text of the item before can show through.
        char text[512] = "";
        MENUITEMINFOA mi = {};
        mi.cbSize = sizeof mi;
        mi.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
        mi.dwTypeData = text;
        // The call overwrites cch with the length of the text it found, so the structure is built
        // anew for each item. One reused as it stands would cut the next text short.
        mi.cch = sizeof text;
        // TRUE asks by position. Separators and submenu entries have no id of their own to ask by.
        ASSERT_TRUE(GetMenuItemInfoA(menu, (UINT)i, TRUE, &mi));
        char line[600];
        if (mi.fType & MFT_SEPARATOR) {
            std::snprintf(line, sizeof line, "%d 0 -", depth);
        } else if (mi.hSubMenu) {
            // The id is written as a fixed 0, whatever Windows reports for an entry with a
            // submenu. Grid Size, for example, becomes "2 0 > Grid &Size".
            std::snprintf(line, sizeof line, "%d 0 > %s", depth, text);
        } else {
            // A greyed item gets its mark here, as in "2 110 (Empty) (grayed)". The submenu branch
            // above writes none, so a greyed submenu entry would not show in this comparison.
            std::snprintf(line, sizeof line, "%d %u %s%s", depth, mi.wID, text,
                          (mi.fState & MFS_GRAYED) ? " (grayed)" : "");
        }
        out.push_back(line);
        if (mi.hSubMenu) dump(mi.hSubMenu, depth + 1, out);
    }
}

// Loads from the running executable, so the test program has to carry the menu resource itself.
// The menu belongs to no window: the caller destroys it.
HMENU load_main_menu(void) { return LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(2)); }

TEST(MenuResource, TreeEqualsTheListOfEveryIdTextSeparatorAndSubmenu)
{
    HMENU menu = load_main_menu();
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> got, want;
    dump(menu, 0, got);
    for (const MenuLine &l : expected_menu) {
        char line[600];
        // The table's text already holds the "> " and " (grayed)" that dump() adds, so three
        // fields are enough: {2, 250, "&List View"} gives "2 250 &List View".
        std::snprintf(line, sizeof line, "%d %d %s", l.depth, l.id, l.text);
        want.push_back(line);
    }
    // EXPECT rather than ASSERT, so that the loop below still runs and names the entry where the
    // two lists part.
    EXPECT_EQ(got.size(), want.size());
    // Stops at the first difference, since one inserted or lost entry shifts all those after it.
    // The loop ends with the shorter list.
    for (size_t i = 0; i < got.size() && i < want.size(); i++) ASSERT_EQ(got[i], want[i]) << "entry " << i;
    DestroyMenu(menu);
}

// Reads the table and not the resource; the test above ties the two together. A command id used
// twice would make a lookup by MF_BYCOMMAND ambiguous.
TEST(MenuResource, EveryCommandIdAppearsOnce)
{
    std::vector<int> ids;
    for (const MenuLine &l : expected_menu)
        if (l.id) ids.push_back(l.id);
    std::sort(ids.begin(), ids.end());
    // Sorting puts equal ids side by side, and adjacent_find gives end() when there is no such
    // pair.
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

// Gives each test a newly loaded menu, default settings and a default-built command_host, so that
// the changes one test makes do not reach the next.
class MenuTree : public ::testing::Test {
protected:
    HMENU menu = nullptr;
    // A copy of the global host as it was before the test, put back in TearDown.
    CommandHost saved;
    void SetUp() override
    {
        saved = command_host;
        command_host = CommandHost{};
        // The settings are global as well, and dispatched commands change them. TearDown does not
        // restore them: this call is what gives the next test its defaults.
        settings_defaults();
        menu = load_main_menu();
        ASSERT_NE(menu, nullptr);
    }
    void TearDown() override
    {
        // Takes the submenus with it. GoogleTest calls TearDown even after a failed ASSERT in
        // SetUp; the handle may then be null, and the call merely fails.
        DestroyMenu(menu);
        command_host = saved;
    }
    // Gives (UINT)-1 when no item has the id. That value has all bits set, so a test for a single
    // flag reads true: compare with -1 first where an item may be absent.
    UINT state(int id) { return GetMenuState(menu, (UINT)id, MF_BYCOMMAND); }
    // The text with its ampersands and tab, or "" for a separator or a position that does not
    // exist.
    std::string text_at(HMENU m, int pos)
    {
        char t[600] = "";
        GetMenuStringA(m, (UINT)pos, t, sizeof t, MF_BYPOSITION);
        return t;
    }
};

TEST_F(MenuTree, RecentFilesAreNumberedWithAccessKeysForTheFirstNine)
{
    // Both positions count from 0: File is the first menu, and Recent Files is its fourth entry,
    // after Open Game, Open Disc from Drive and Game Folder.
    HMENU recent = GetSubMenu(GetSubMenu(menu, 0), 3);
    ASSERT_NE(recent, nullptr);
    std::vector<std::string> texts;
    std::vector<int> ids;
    // Entry 4 is empty: its id has no item and the numbering closes up.
    for (int k = 0; k < 10; k++) {
        if (k == 4) continue;
        char name[64];
        std::snprintf(name, sizeof name, "Game %d.md", k);
        char out[600];
        // The number shown is the place in the list and not the entry's own: at k = 5 four ids are
        // stored, so the text gets 5 while the id is 115.
        menu_recent_item_text((int)ids.size() + 1, name, nullptr, out, sizeof out);
        texts.push_back(out);
        ids.push_back(110 + k);
    }
    std::vector<const char *> ptrs;
    // The pointers are taken once texts is complete. Taken earlier, they could be left dangling
    // when the growing vector moves its strings.
    for (auto &t : texts) ptrs.push_back(t.c_str());
    menu_fill_recent(recent, ids.data(), ptrs.data(), (int)ids.size());
    // Nine games, one more entry at index 9, and Clear Recent Files at index 10.
    ASSERT_EQ(GetMenuItemCount(recent), 11);
    EXPECT_EQ(text_at(recent, 0), "&1.     Game 0.md");
    EXPECT_EQ(text_at(recent, 4), "&5.     Game 5.md");
    EXPECT_EQ((int)GetMenuItemID(recent, 4), 115);
    EXPECT_EQ(text_at(recent, 8), "&9.     Game 9.md");
    // Asked of the whole menu, so the skipped entry's id must not turn up in another submenu
    // either.
    EXPECT_EQ(GetMenuState(menu, 114, MF_BYCOMMAND), (UINT)-1);
    EXPECT_EQ((int)GetMenuItemID(recent, 10), 106);
    EXPECT_EQ(text_at(recent, 10), "&Clear Recent Files");

    // Ten entries: the tenth has no access key and three spaces.
    ids.clear();
    texts.clear();
    for (int k = 0; k < 10; k++) {
        char out[600];
        menu_recent_item_text(k + 1, "X.bin", nullptr, out, sizeof out);
        texts.push_back(out);
        ids.push_back(110 + k);
    }
    // The old pointers lead into strings that texts.clear() destroyed, so they are collected
    // again.
    ptrs.clear();
    for (auto &t : texts) ptrs.push_back(t.c_str());
    menu_fill_recent(recent, ids.data(), ptrs.data(), 10);
    EXPECT_EQ(text_at(recent, 9), "10.   X.bin");

    // Null arrays go with a count of 0. The list then holds one greyed line, worded differently
    // from the resource's "(Empty)".
    menu_fill_recent(recent, nullptr, nullptr, 0);
    ASSERT_EQ(GetMenuItemCount(recent), 1);
    EXPECT_EQ(text_at(recent, 0), "(Nothing Yet)");
    EXPECT_TRUE(GetMenuState(recent, 0, MF_BYPOSITION) & MF_GRAYED);
    // A submenu of greyed items is greyed itself.
    MenuContext none{};
    none.speed_percent = 100;
    none.sound_preset = -1;
    // The greying is worked out from the items as they are now, so this has to follow the refill.
    menu_apply_state(menu, &none);
    EXPECT_TRUE(GetMenuState(GetSubMenu(menu, 0), 3, MF_BYPOSITION) & MF_GRAYED);
}

// Refilling a list that is owner-drawn lets go of the old items' text copies (an icon
// link keyed by a copy is emptied when its copy is freed).
TEST_F(MenuTree, RefillingAPreparedListLetsGoOfItsTextCopies)
{
    HMENU recent = GetSubMenu(GetSubMenu(menu, 0), 3);
    ASSERT_NE(recent, nullptr);
    const int ids[] = {110, 111};
    const char *const texts[] = {"&1.     A.md", "&2.     B.md"};
    menu_fill_recent(recent, ids, texts, 2);
    // Once appended to the list the group belongs to it, so the test does not destroy it.
    HMENU group = CreatePopupMenu();
    AppendMenuA(group, MF_STRING, 3800, "Inside");
    AppendMenuA(recent, MF_POPUP, (UINT_PTR)group, "Group");
    // Reaches nested menus too: the item inside the group has a copy of its own below.
    theme_menu_prepare(recent);
    std::vector<const void *> copies;
    for (HMENU m : {recent, group})
        for (int pos = 0; pos < GetMenuItemCount(m); pos++) {
            MENUITEMINFOA info = {};
            info.cbSize = sizeof info;
            info.fMask = MIIM_DATA;
            GetMenuItemInfoA(m, (UINT)pos, TRUE, &info);
            // The two menus have six entries together: five in the list and one in the group. The
            // one without item data is passed over, which leaves five copies.
            if (!info.dwItemData) continue;
            copies.push_back((const void *)info.dwItemData);
            // The icon is a made-up handle, numbered from 1 so that it is never null. A null found
            // later therefore means that the link was removed.
            menu_icon_map_set((const void *)info.dwItemData, (void *)(uintptr_t)(copies.size()));
        }
    // An ASSERT, because with no copies collected the loop after the refill would pass without
    // checking anything.
    ASSERT_EQ(copies.size(), 5u);  // two games, Clear Recent Files, Group and its item
    menu_fill_recent(recent, nullptr, nullptr, 0);
    // The texts are gone by now. The pointers serve as keys of the map and are not read through.
    for (const void *copy : copies) EXPECT_EQ(menu_icon_map_get(copy), nullptr);
    // The group has to be destroyed and not just taken out of the list: a submenu that is merely
    // removed stays a valid menu.
    EXPECT_FALSE(IsMenu(group));
    EXPECT_EQ(text_at(recent, 0), "(Nothing Yet)");
}

// Chooses the items of a row one after another through command_dispatch, as a menu click would,
// then refreshes the marks and looks at the whole row. This also shows that the mark of the choice
// before has gone.
TEST_F(MenuTree, EachRadioRowInTheMenuMarksOnlyTheChoice)
{
    MenuContext c{};
    c.speed_percent = 100;
    c.sound_preset = -1;
    int rows_in_menu = 0;
    for (const RadioGroupRow &row : radio_group_rows) {
        // A row of the table may have no items in this menu; it is passed over and not counted.
        if (state(row.first_id) == (UINT)-1) continue;
        rows_in_menu++;
        for (int k = 0; k < row.count; k++) {
            // The ids of a row are consecutive. With a first_id of 331 and a count of 5, k = 2
            // dispatches 333, and the item at j = 2 alone may then be checked.
            command_dispatch(row.first_id + k);
            // The context carries its own ui_style, and the command just dispatched may have
            // changed the setting. Without the copy the refresh would work from the old style.
            c.ui_style = app_settings.ui_style;
            menu_apply_state(menu, &c);
            for (int j = 0; j < row.count; j++) {
                UINT s = state(row.first_id + j);
                // Needed before the flag test, because an absent item's -1 would read as checked.
                ASSERT_NE(s, (UINT)-1);
                EXPECT_EQ((s & MF_CHECKED) != 0, j == k) << "row " << row.first_id << " chose " << k << " item " << j;
            }
        }
    }
    // Keeps the test from passing when the rows were skipped for want of their items.
    EXPECT_GE(rows_in_menu, 6);
}

TEST_F(MenuTree, ItemAndSubmenuTextsArePlain)
{
    char text[256], parent[256];
    ASSERT_TRUE(menu_item_plain_text_in(menu, 333, text, sizeof text));
    ASSERT_TRUE(menu_parent_text_in(menu, 333, parent, sizeof parent));
    // The text comes from the item and the parent from the entry that opens its submenu: ">
    // Sc&anlines" in the table, here without its ampersand.
    EXPECT_STREQ(text, "50%");
    EXPECT_STREQ(parent, "Scanlines");
    ASSERT_TRUE(menu_item_plain_text_in(menu, 100, text, sizeof text));
    // The resource has "&Open Game...\tCtrl+O": the ampersand is dropped and the text ends before
    // the tab.
    EXPECT_STREQ(text, "Open Game...");
    EXPECT_FALSE(menu_item_plain_text_in(menu, 99999, text, sizeof text));
    // The buffer still held "Open Game..." from the call before, so an unknown id must empty it as
    // well as return false.
    EXPECT_STREQ(text, "");
}

TEST_F(MenuTree, GameOnlySubmenusGreyWithoutAGame)
{
    MenuContext c{};
    c.speed_percent = 100;
    c.sound_preset = -1;
    menu_apply_state(menu, &c);
    EXPECT_TRUE(state(200) & MF_GRAYED);
    EXPECT_FALSE(state(100) & MF_GRAYED);
    // Game Speed holds only game commands: its entry is greyed.
    int pos = 0;
    // Found through Slower, one of its items, since a submenu entry has no command id to look up.
    HMENU speed = menu_holder_of(menu, 2612, &pos);
    HMENU emulation = GetSubMenu(menu, 1);
    int speed_pos = -1;
    // Compares handles to find the entry that opens Game Speed. In the resource's order that is
    // position 12 of Emulation, with separators counted.
    for (int i = 0; i < GetMenuItemCount(emulation); i++)
        if (GetSubMenu(emulation, i) == speed) speed_pos = i;
    ASSERT_GE(speed_pos, 0);
    EXPECT_TRUE(GetMenuState(emulation, (UINT)speed_pos, MF_BYPOSITION) & MF_GRAYED);
    c.game = 1;
    // The same menu is refreshed again, so the greying set by the first pass has to be taken back.
    menu_apply_state(menu, &c);
    EXPECT_FALSE(state(200) & MF_GRAYED);
    EXPECT_FALSE(GetMenuState(emulation, (UINT)speed_pos, MF_BYPOSITION) & MF_GRAYED);
}

// The slot items as a refresh sets them: a Load item while its slot holds a state, a
// Save item while a game runs.
struct SlotFiles {
    int game;
    unsigned held;  // bit n: slot n holds a state
};
// slot_items is handed nothing but the menu, so it reads the slots from here. A test sets this
// before it calls menu_apply_state.
SlotFiles slot_files;

void slot_items(HMENU root)
{
    for (int slot = 0; slot < 10; slot++) {
        // The shift binds tighter than the &, so this takes bit number slot. With slots 3 and 7
        // held the value is 136, and 136 >> 7 & 1 is 1. Without a game no slot counts as held,
        // whatever the bits say.
        int held = slot_files.game && (slot_files.held >> slot & 1);
        // Both runs of ids are consecutive from slot 0 to slot 9, and the items are found at any
        // depth below root.
        EnableMenuItem(root, (UINT)(CMD_LOAD_SLOT_0 + slot), MF_BYCOMMAND | (held ? MF_ENABLED : MF_GRAYED));
        EnableMenuItem(root, (UINT)(CMD_SAVE_SLOT_0 + slot), MF_BYCOMMAND | (slot_files.game ? MF_ENABLED : MF_GRAYED));
    }
}

// Whether the entry that opens the submenu holding item id is greyed.
int submenu_entry_greyed(HMENU root, int id)
{
    // The menu that holds the item directly, here the list of slots.
    HMENU holder = menu_holder_of(root, id, nullptr);
    // One level up is reached through a neighbour: the command for the selected slot sits beside
    // the entry that opens the list. An id other than CMD_LOAD_SLOT_0 is taken as one of the Save
    // list.
    HMENU parent =
        holder ? menu_holder_of(root, id == CMD_LOAD_SLOT_0 ? CMD_LOAD_STATE : CMD_SAVE_STATE, nullptr) : nullptr;
    // -1 equals neither 0 nor 1, so a menu that was not found fails the comparison in the test.
    if (!parent) return -1;
    for (int i = 0; i < GetMenuItemCount(parent); i++)
        if (GetSubMenu(parent, i) == holder) return (GetMenuState(parent, (UINT)i, MF_BYPOSITION) & MF_GRAYED) != 0;
    return -1;
}

// Each refresh follows what the slots hold at that refresh, whatever the one before saw:
// the steps run in order on one menu.
TEST_F(MenuTree, SlotSubmenusFollowTheSlotsInTheSameRefresh)
{
    struct Step {
        const char *what;
        SlotFiles files;
        // 1 when the entry is to be greyed, 0 when it can be opened. Saving needs just a game,
        // loading also a held slot, so a game without states gives 1 and 0.
        int load_greyed, save_greyed;
    } steps[] = {
        {"no game", {0, 0}, 1, 1},
        {"a game without states", {1, 0}, 1, 0},
        {"slot 3 just saved", {1, 1u << 3}, 0, 0},
        {"slot 7 saved too", {1, 1u << 3 | 1u << 7}, 0, 0},
        {"the game closed", {0, 1u << 3 | 1u << 7}, 1, 1},
        {"a game opened with a state in slot 3", {1, 1u << 3}, 0, 0},
        {"its state deleted", {1, 0}, 1, 0},
    };
    for (const Step &s : steps) {
        // Set before the refresh, which reads it through slot_items.
        slot_files = s.files;
        MenuContext c{};
        c.game = s.files.game;
        c.speed_percent = 100;
        c.sound_preset = -1;
        // The slot items have to be set before the refresh judges their submenus. Were they set
        // afterwards, the entries would lag one step behind: "slot 3 just saved" would still find
        // Load greyed.
        menu_apply_state(menu, &c, slot_items);
        EXPECT_EQ(submenu_entry_greyed(menu, CMD_LOAD_SLOT_0), s.load_greyed) << s.what;
        EXPECT_EQ(submenu_entry_greyed(menu, CMD_SAVE_SLOT_0), s.save_greyed) << s.what;
    }
}

TEST_F(MenuTree, RenderFiltersGroupAndCheckTheCurrentOne)
{
    // Fullscreen lies directly in the Video menu, so its holder is that menu itself.
    HMENU video = menu_holder_of(menu, 310, nullptr);
    // None, id 363, is the first item of Render Filter and identifies it among the submenus of
    // Video.
    HMENU filters = menu_find_submenu_by_first_id(video, 363);
    ASSERT_NE(filters, nullptr);
    const char *names[] = {"xBRZ 2x", "Scale2x", "xBRZ 3x"};
    // Runs parallel to names. A null group puts the filter in the list itself, and the two entries
    // "xBRZ" share one submenu.
    const char *groups[] = {"xBRZ", nullptr, "xBRZ"};
    menu_fill_render_filters(filters, 3, names, groups, 2);
    ASSERT_EQ(GetMenuItemCount(filters), 4);  // None, separator, Scale2x, xBRZ >
    EXPECT_EQ(text_at(filters, 2), "Scale2x");
    HMENU group = GetSubMenu(filters, 3);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(text_at(filters, 3), "xBRZ");
    // The id follows the index in names and not the place in the menu: filter 2, "xBRZ 3x", has
    // 3800 + 2 although it sits inside the group. The lookup by command reaches it there.
    EXPECT_TRUE(GetMenuState(menu, 3802, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_FALSE(GetMenuState(menu, 363, MF_BYCOMMAND) & MF_CHECKED);
    // Moves the mark without refilling the list. With 3 filters the valid indexes are 0 to 2, so 7
    // falls back to None.
    menu_check_render_filter(filters, 7, 3);  // out of range: None
    EXPECT_TRUE(GetMenuState(menu, 363, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_FALSE(GetMenuState(menu, 3802, MF_BYCOMMAND) & MF_CHECKED);
    // With no filters the separator and the group go too, and None remains alone.
    menu_fill_render_filters(filters, 0, nullptr, nullptr, -1);
    EXPECT_EQ(GetMenuItemCount(filters), 1);
}

}  // namespace
