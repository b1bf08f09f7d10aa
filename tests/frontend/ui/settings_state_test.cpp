// What the Settings window shows for each command, and what its Cancel and Restore
// Defaults send.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "frontend/ui/settings_state.h"

#include "frontend/base/command_ids.h"

namespace {

// The state the rules read: settings by name, the current choice of each radio group.
std::map<std::string, int> values;
// A command in radio_ids but not in radio_current is a radio item that is not chosen. One in
// neither set is unknown to the radio callback. The commands in unavailable are those no_32x
// reports.
std::set<int> radio_current, radio_ids, unavailable;
std::map<int, int> menu_items;

// A setting that was never given a value reads as 0, so each case lists only what matters to it.
int value_of(const char *name)
{
    auto it = values.find(name);
    return it == values.end() ? 0 : it->second;
}
// Three answers: 1 for the chosen item, 0 for another item of a known group, -1 for a command that
// belongs to no group.
int radio(int c) { return radio_ids.count(c) ? (int)radio_current.count(c) : -1; }
int menu(int c) { return menu_items.count(c) ? menu_items[c] : -1; }
int no_32x(int c) { return (int)unavailable.count(c); }
int mute_ok(int) { return 0; }

// The functions are matched to the members by position, so their order must follow the declaration
// of SettingsStateSource.
const SettingsStateSource source = {value_of, radio, menu, no_32x, mute_ok};

// Only inserts, so calling it twice for one group with different choices would leave two items
// chosen. reset_state clears the sets first for that reason.
void radio_group(int first, int last, int current)
{
    for (int c = first; c <= last; c++) {
        radio_ids.insert(c);
        if (c == current) radio_current.insert(c);
    }
}

// Puts all the shared maps and sets back to one known start. Each test that reads them calls this
// first, because they outlive a single test and a leftover value would change the next case.
void reset_state(void)
{
    values.clear();
    radio_current.clear();
    radio_ids.clear();
    unavailable.clear();
    menu_items.clear();
    radio_group(420, 422, 421);     // sample rate 44100
    radio_group(3915, 3919, 3917);  // scaling filter
    radio_group(3662, 3663, 3663);  // style
    radio_group(4040, 4049, 4042);  // theme
    radio_group(3700, 3720, 3705);  // accent
    radio_group(3781, 3786, 3782);  // crosshair colour
    radio_group(3660, 3661, 3660);  // interface size
}

struct StateCase {
    const char *name;
    std::vector<std::pair<const char *, int>> set;
    std::vector<std::pair<int, int>> states;  // command, expected state
};

// States are combinations of the Win32 menu flags: 0 is enabled, 3 is greyed and disabled, 8 is
// ticked, and 11 is 8 + 3, ticked but greyed. -1 means that no rule and no callback knows the
// command.
TEST(SettingsCommandState, Rules)
{
    // Some cases differ from the plain radio rule. With high contrast on, the tick follows the
    // user's stored choice and not the radio group: user_accent 20 ticks 3700 + 20 = 3720, though
    // 3705 is the current radio item. With a forced sample rate the current rate stays at 8 and
    // only the others go grey. While deinterlacing, 440 is ticked even though
    // interlaced_double_height would pick 441.
    const StateCase cases[] = {
        {"sample rates while the game forces its rate", {{"game_forces_rate", 1}}, {{420, 3}, {421, 8}, {422, 3}}},
        {"sample rates otherwise", {}, {{420, 0}, {421, 8}, {422, 0}}},
        {"high contrast greys Style, Accent and Theme with the user's own choice",
         {{"follow_high_contrast", 1}, {"user_ui_style", 0}, {"user_theme_mode", 1}, {"user_accent", 20}},
         {{3662, 11}, {3663, 3}, {4040, 3}, {4041, 11}, {4042, 3}, {3705, 3}, {3720, 11}, {3794, 8}}},
        {"without high contrast the radio rule", {}, {{3662, 0}, {3663, 8}, {4042, 8}, {4041, 0}, {3705, 8}}},
        {"scaling filter greyed while a shader runs",
         {{"shader_preset_in_use", 1}},
         {{3915, 3}, {3917, 11}, {3919, 3}}},
        {"scaling filter without a shader", {}, {{3915, 0}, {3917, 8}}},
        {"skip render filter without a preset", {{"shader_skip_filter", 1}}, {{2836, 11}}},
        {"skip render filter with a preset", {{"shader_skip_filter", 1}, {"shader_preset_set", 1}}, {{2836, 8}}},
        {"mute when inactive greyed by pause", {{"mute_unfocused", 1}, {"pause_on_focus_loss", 1}}, {{2604, 11}}},
        {"mute when inactive during netplay",
         {{"mute_unfocused", 1}, {"pause_on_focus_loss", 1}, {"netplay_active", 1}},
         {{2604, 8}}},
        {"mute when inactive without pause", {}, {{2604, 0}}},
        {"interlaced mode by the double-height option", {{"interlaced_double_height", 1}}, {{440, 0}, {441, 8}}},
        {"interlaced mode while deinterlacing",
         {{"deinterlacing", 1}, {"interlaced_double_height", 1}},
         {{440, 11}, {441, 3}}},
        {"smooth motion needs vsync", {{"sync_display", 1}}, {{3929, 11}}},
        {"name under covers when names are not hidden", {}, {{2828, 8}}},
        {"shader parameters", {{"shader_param_count", 0}}, {{2695, 3}}},
        {"crosshair colour greyed with the Windows cross", {{"crosshair_shape", 0}}, {{3782, 11}, {3781, 3}}},
        {"crosshair colour with another shape", {{"crosshair_shape", 2}}, {{3782, 8}, {3781, 0}}},
        {"bezel", {}, {{2673, 0}, {2674, 3}}},
        {"3-band EQ", {{"audio_filter_kind", 2}}, {{3655, 8}}},
        {"interface size while a game runs", {{"game_running", 1}}, {{3660, 11}, {3661, 3}}},
        {"on/off settings", {{"color_icons", 1}, {"vsync", 1}}, {{3724, 8}, {3675, 0}, {3929, 0}}},
        {"unknown commands", {}, {{9999, -1}}},
    };
    for (const StateCase &c : cases) {
        SCOPED_TRACE(c.name);
        reset_state();
        // Applied after the reset, so a case sees its own settings and the default radio choices,
        // nothing from the case before.
        for (auto &kv : c.set) values[kv.first] = kv.second;
        for (auto &st : c.states) EXPECT_EQ(settings_command_state(source, st.first), st.second) << st.first;
    }
}

TEST(SettingsCommandState, ThirtyTwoXAndMenuFallback)
{
    reset_state();
    values["no_sprite_limit"] = 1;
    menu_items[2502] = 8;
    EXPECT_EQ(settings_command_state(source, 3927), 8);
    // No setting is given for this command; its state comes from the menu callback, as the empty
    // source below shows by returning -1 for it.
    EXPECT_EQ(settings_command_state(source, 2502), 8);
    EXPECT_EQ(settings_command_checked(source, 2502), 1);
    unavailable.insert(3927);
    // 3 and not 11: an unavailable option loses its tick, although no_sprite_limit is still 1.
    EXPECT_EQ(settings_command_state(source, 3927), 3);
    EXPECT_EQ(settings_command_checked(source, 3927), 0);
    // The unknown state -1 has every bit set, including the one for a tick, so it must be sorted
    // out before the bits are tested.
    EXPECT_EQ(settings_command_checked(source, 9999), 0);
    // Every callback is null here. The state function has to cope with that: a menu command
    // becomes unknown, and an on/off setting reads as off.
    SettingsStateSource empty = {};
    EXPECT_EQ(settings_command_state(empty, 2502), -1);
    EXPECT_EQ(settings_command_state(empty, 3724), 0);
}

// Matches the type as well as the command, and gives null if the tab has no such row.
const SettingsEntry *row_of(int tab, int command, int type)
{
    for (int i = 0; i < settings_tabs[tab].count; i++)
        if (settings_tabs[tab].entries[i].command == command && settings_tabs[tab].entries[i].type == type)
            return &settings_tabs[tab].entries[i];
    return nullptr;
}

// Finds the row by its type alone and takes the first one on the Video tab.
const SettingsEntry *render_filter_row(void)
{
    for (int i = 0; i < settings_tabs[1].count; i++)
        if (settings_tabs[1].entries[i].type == SETTINGS_RENDER_FILTER) return &settings_tabs[1].entries[i];
    return nullptr;
}

// The rows Cancel and Restore Defaults are tried on.
const SettingsEntry *icons = row_of(0, 3724, SETTINGS_CHECK), *theme = row_of(0, 4040, SETTINGS_CHOICE);
// These lookups run while the program starts, before any test, so a row that has moved to another
// tab shows up as a null entry in the tests below.
const SettingsEntry *size = row_of(0, 3660, SETTINGS_CHOICE), *language = row_of(0, 4000, SETTINGS_RUNTIME_LIST);
const SettingsEntry *device = row_of(2, 2900, SETTINGS_RUNTIME_LIST), *filter = render_filter_row();
const SettingsEntry *always = row_of(0, 312, SETTINGS_CHECK), *cover = row_of(0, 3680, SETTINGS_CHOICE);
const SettingsEntry *clear = row_of(0, 3677, SETTINGS_BUTTON), *accent = row_of(0, 3700, SETTINGS_CHOICE);

// Each value holds the row, its value when the window opened, its value now and its default.
// Cancel compares the first two. A check box sends its own command, which toggles it; a choice or
// list sends its first command plus the old value, so theme gives 4040 + 1 = 4041 and device 2900
// + 2 = 2902.
TEST(SettingsRevert, SendsWhatPutsEachRowBack)
{
    const SettingsRowValue rows[] = {
        {icons, 0, 1, 0},     // ticked: untick
        {always, 1, 1, 0},    // unchanged: nothing
        {theme, 1, 2, 0},     // Dark chosen after Light: Light
        {size, 0, 1, 0},      // Interface Size: left alone
        {language, 0, 3, 0},  // Language: left alone
        {device, 2, 0, 0},    // a run-time list: its first item + first value
        {filter, -1, 4, 0},   // a filter chosen from none: none
        {cover, -1, 3, 0},    // nothing was checked at first: nothing to go back to
        {accent, 20, 3, 0},   // the hidden accent, past the list's choices
        {accent, 3, 20, 0},   // and from it back to a listed one
    };
    int commands[16];
    int n = settings_revert_commands(rows, 10, commands, 16);
    // The order follows the rows. Filter "none" has its own command, 363, since it lies outside
    // the numbered filters.
    EXPECT_EQ(std::vector<int>(commands, commands + n), (std::vector<int>{3724, 4041, 2902, 363, 3720, 3703}));
    const SettingsRowValue filter_back[] = {{filter, 2, -1, 0}};
    n = settings_revert_commands(filter_back, 1, commands, 16);
    // Filters are numbered from 3800, so going back to filter 2 sends 3802.
    EXPECT_EQ(std::vector<int>(commands, commands + n), (std::vector<int>{3802}));
    // These eight rows would give four commands, but there is room for two, and the result is the
    // number written.
    EXPECT_EQ(settings_revert_commands(rows, 8, commands, 2), 2);  // never past the room given
}

// Restore Defaults compares the present value with the default. In every row here the opening
// value equals the present one, so a command can only come from a difference to the default.
TEST(SettingsRestoreDefaults, SendsWhatPutsEachRowToItsDefault)
{
    const SettingsRowValue rows[] = {
        {icons, 1, 1, 0},     // ticked, default off: untick
        {always, 1, 1, 1},    // already the default
        {theme, 2, 2, 0},     // Dark, default System
        {size, 1, 1, 0},      // Interface Size: never
        {language, 3, 3, 0},  // Language: never
        {device, 2, 2, 0},    // the first item ("Windows Default")
        {filter, 4, 4, -1},   // a filter in use: none
        {clear, 0, 0, 0},     // buttons: never
    };
    int commands[16];
    int n = settings_restore_commands(rows, 8, commands, 16);
    EXPECT_EQ(std::vector<int>(commands, commands + n), (std::vector<int>{3724, 4040, 2900, 363}));
    const SettingsRowValue at_defaults[] = {{device, 0, 0, 0}, {filter, -1, -1, -1}, {theme, 0, 0, 0}};
    EXPECT_EQ(settings_restore_commands(at_defaults, 3, commands, 16), 0);
}

int fetches;
// Plays the system's list query. It gives command % 10 + 2 items, or 80 for the resolutions,
// writes no more than the capacity, and still returns the full count, so the cache can tell that a
// list was cut short.
int fake_list(int command, char (*items)[SETTINGS_LIST_TEXT], int capacity, int *current)
{
    fetches++;
    int count = command == CMD_RESOLUTION_FIRST ? 80 : command % 10 + 2;  // 2940: more than a list holds
    for (int i = 0; i < count && i < capacity; i++) std::snprintf(items[i], SETTINGS_LIST_TEXT, "%d/%d", command, i);
    *current = 1;
    return count;
}

TEST(SettingsListCache, AsksTheSystemOncePerList)
{
    static SettingsListCache cache[SETTINGS_LIST_CACHES] = {};
    // A static array is zeroed only once, so the clear is needed when the test is repeated in the
    // same run.
    settings_list_cache_clear(cache);
    fetches = 0;
    char items[SETTINGS_LIST_ITEMS][SETTINGS_LIST_TEXT];
    int current = -1;
    EXPECT_EQ(settings_list_cached(cache, fake_list, 2900, items, &current), 2);
    EXPECT_EQ(settings_list_cached(cache, fake_list, 2900, items, &current), 2);
    // The second call was answered from the cache, with the texts and the current item copied out
    // again.
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(current, 1);
    EXPECT_STREQ(items[1], "2900/1");
    // A list longer than 64 shows its first 64, is fetched each time and never kept.
    EXPECT_EQ(settings_list_cached(cache, fake_list, 2940, items, &current), 64);
    EXPECT_EQ(settings_list_cached(cache, fake_list, 2940, items, &current), 64);
    // One fetch for 2900 and two for the long list. The long list must not use up a place either,
    // or the count of twelve below would not work out.
    EXPECT_EQ(fetches, 3);
    // Twelve lists are kept; a thirteenth is fetched each time.
    for (int c = 0; c < 12; c++) settings_list_cached(cache, fake_list, 5000 + c, items, &current);
    fetches = 0;
    // 2900 already holds one place, so 5000 to 5010 fill the other eleven and 5011 is the
    // thirteenth list.
    settings_list_cached(cache, fake_list, 5010, items, &current);
    EXPECT_EQ(fetches, 0);
    settings_list_cached(cache, fake_list, 5011, items, &current);
    EXPECT_EQ(fetches, 1);
    settings_list_cache_clear(cache);
    // After the clear even the first list has to be fetched again, which brings the count from 1
    // to 2.
    EXPECT_EQ(settings_list_cached(cache, fake_list, 2900, items, &current), 2);
    EXPECT_EQ(fetches, 2);
}

}  // namespace
