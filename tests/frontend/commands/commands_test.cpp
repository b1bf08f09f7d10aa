// Command dispatch: refusals, radio groups, picture adjustments, Settings lists,
// controller ports and the option messages of command_run.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/app_settings.h"
#include "commands/commands.h"
#include "core/core.h"
#include "devices/input_frame.h"
#include "frontend/base/command_ids.h"
#include "base/notify.h"

namespace {

// The fakes below are free functions with no context argument, so what they record has to live at
// namespace scope. SetUp empties it before each Commands test, and a test that dispatches in a
// loop clears it again itself.
std::vector<std::string> messages;
std::vector<int> actions;
std::vector<int> drives;
int saves, refreshes;
// The fake hooks read these flags at the moment they are called, so a test can change the answer
// between two dispatches without installing the hook again.
int fake_32x, fake_netplay;

void record_text(const char *text) { messages.push_back(text); }
void record_action(int id) { actions.push_back(id); }
void record_drive(int d) { drives.push_back(d); }
void count_save(void) { saves++; }
void count_refresh(void) { refreshes++; }
int is_32x(void) { return fake_32x; }
int is_netplay(void) { return fake_netplay; }

class Commands : public ::testing::Test {
protected:
    // Both hosts are global. They are copied before the fakes go in and put back in TearDown, so
    // that no later test runs with these hooks installed.
    CommandHost saved_hooks;
    NotifyHost saved_notify;
    void SetUp() override
    {
        saved_hooks = command_host;
        saved_notify = notify_host;
        // TearDown restores only the two hosts. Settings a test has changed stay changed until
        // this call in the next SetUp.
        settings_defaults();
        messages.clear();
        actions.clear();
        drives.clear();
        saves = refreshes = fake_32x = fake_netplay = 0;
        // The whole host is replaced first, so hooks not assigned below hold their default values
        // whatever an earlier test did. Assigning it after the single hooks would wipe them out.
        command_host = CommandHost{};
        command_host.settings_save = count_save;
        command_host.menu_refresh_state = count_refresh;
        command_host.action = record_action;
        command_host.open_drive_disc = record_drive;
        command_host.lib32x_active = is_32x;
        command_host.netplay_active = is_netplay;
        // Only this hook is swapped; the rest of notify_host keeps what it had before the test.
        notify_host.status_bar_text = record_text;
    }
    void TearDown() override
    {
        command_host = saved_hooks;
        notify_host = saved_notify;
    }
};

TEST_F(Commands, EveryRadioRowStoresTheChoiceAndOnlyItShowsAsCurrent)
{
    // These sets collect ids and setting addresses across all rows, because an overlap would make
    // one command answer for two groups. insert().second is false when the value was already
    // there: a row starting at 10 with count 3 claims 10, 11 and 12, so another row starting at 12
    // would fail.
    std::set<int> taken;
    std::set<int32_t *> fields;
    for (const RadioGroupRow &row : radio_group_rows) {
        ASSERT_GT(row.count, 1);
        EXPECT_TRUE(fields.insert(row.setting).second) << "two rows share the setting of " << row.first_id;
        for (int i = 0; i < row.count; i++)
            EXPECT_TRUE(taken.insert(row.first_id + i).second) << "id " << row.first_id + i << " in two rows";
        for (int k = 0; k < row.count; k++) {
            // Zeroing the counters for each choice makes the checks below mean exactly one save
            // and one refresh per dispatch, not a total that could balance out.
            saves = refreshes = 0;
            command_dispatch(row.first_id + k);
            // The stored value is the offset from the row's first id, not the id itself.
            EXPECT_EQ(*row.setting, k) << "row " << row.first_id;
            EXPECT_EQ(saves, 1);
            EXPECT_EQ(refreshes, 1);
            for (int j = 0; j < row.count; j++)
                EXPECT_EQ(menu_radio_is_current(row.first_id + j), j == k ? 1 : 0)
                    << "row " << row.first_id << " chose " << k << " asked " << j;
        }
    }
    // The list is not cleared inside the loops, so a single choice from any row that falls through
    // to the action hook fails here.
    EXPECT_TRUE(actions.empty()) << "a radio choice reached a command action";
}

TEST_F(Commands, RadioChoicesSetTheRecordsTheyDriveDirectly)
{
    // The eighth choice has offset 7, but the core record receives 16, so the menu offset and the
    // value handed to the core must not be confused.
    command_dispatch(3930 + 7);
    EXPECT_EQ(core_config.enhanced_vscroll_step, 16);
    // One command sets three fields together. 2810 comes again after 2812 so that the last case
    // starts with both flags at 1 and shows that going back clears them.
    struct {
        int id, mode, exclusive, true_exclusive;
    } cases[] = {
        {2810, 0, 0, 0},
        {2811, 1, 1, 0},
        {2812, 2, 1, 1},
        {2810, 0, 0, 0},
    };
    for (const auto &c : cases) {
        command_dispatch(c.id);
        EXPECT_EQ(app_settings.fullscreen_mode, c.mode);
        EXPECT_EQ(app_settings.fullscreen_exclusive, c.exclusive);
        EXPECT_EQ(app_settings.fullscreen_true_exclusive, c.true_exclusive);
    }
}

TEST_F(Commands, IdsOutsideEveryRadioGroupAreNotRadio)
{
    // The answer has three values: 1 for the current choice, 0 for another choice of a group, and
    // -1 for an id that is in no group. Callers must not treat -1 as plain true.
    for (int id : {0, 100, 201, 364, 2699, 2704, 3521 + 3, 3799, 4213, 4243, 99999, -5})
        EXPECT_EQ(menu_radio_is_current(id), -1) << id;
    // Zero reports that the id was not taken as a radio choice.
    EXPECT_EQ(menu_radio_select(201), 0);
}

TEST_F(Commands, CoverSizeIsTheNearestSizeWithTheFirstWinningATie)
{
    // The setting is a free pixel count, so the mark goes to the closest listed size. At 112 the
    // tie goes to the earlier id 3682, and one pixel more moves it to 3683. Values beyond either
    // end, such as 0 and 9999, mark the first or last size.
    struct {
        int pixels, id;
    } cases[] = {
        {100, 3682}, {112, 3682}, {113, 3683}, {0, 3680}, {48, 3680}, {56, 3680}, {256, 3686}, {9999, 3686},
    };
    for (const auto &c : cases) {
        app_settings.browser_grid_size = c.pixels;
        for (int id = CMD_GRID_SIZE_TINY; id <= CMD_GRID_SIZE_EXTRA_LARGE; id++)
            EXPECT_EQ(menu_radio_is_current(id), id == c.id ? 1 : 0) << c.pixels << " px, id " << id;
    }
    // Choosing a size stores its pixels, not its offset: 3684 is four past the first id and writes
    // 176.
    command_dispatch(3684);
    EXPECT_EQ(app_settings.browser_grid_size, 176);
}

TEST_F(Commands, RadioGroupsOutsideTheTableFollowTheirSettings)
{
    // Each case runs set, then asks every id from first to first + count - 1; only current may
    // answer 1. The lambdas capture nothing, which lets them convert to the plain function
    // pointer.
    struct Case {
        const char *what;
        void (*set)(void);
        int first, count, current;
    };
    // Settings are not reset between cases, so a case must write every field its result depends
    // on. Offsets need not equal stored values: the FM unit modes 2, 0 and 1 map to 3645, 3646 and
    // 3647, and opll_nuked 0 marks the second id of its pair.
    const Case cases[] = {
        {"lock-on", [] { core_config.lock_on = 3; }, 230, 4, 233},
        {"nuked YM2612",
         [] {
             // With ym3438 set, nuked_ym2612 picks between the first two ids of the group: 1 marks
             // 410 and 0 marks 411.
             core_config.ym3438 = 1;
             app_settings.nuked_ym2612 = 1;
         },
         410, 5, 410},
        {"nuked YM3438",
         [] {
             core_config.ym3438 = 1;
             app_settings.nuked_ym2612 = 0;
         },
         410, 5, 411},
        {"MAME enhanced",
         [] {
             // With ym3438 clear, the ym2612_core value counts on from 412, after the two nuked
             // entries, so 2 marks 414.
             core_config.ym3438 = 0;
             core_config.ym2612_core = 2;
         },
         410, 5, 414},
        {"MAME past the list",
         [] {
             // A core number beyond the list is held to the last entry. Without that, 7 would give
             // 419 and none of the five ids would be marked.
             core_config.ym3438 = 0;
             core_config.ym2612_core = 7;
         },
         410, 5, 414},
        {"22050 Hz", [] { app_settings.sample_rate = 22050; }, 420, 3, 420},
        {"44100 Hz", [] { app_settings.sample_rate = 44100; }, 420, 3, 421},
        {"other rate", [] { app_settings.sample_rate = 32000; }, 420, 3, 422},
        {"FM unit auto", [] { core_config.ym2413_mode = 2; }, 3645, 3, 3645},
        {"FM unit off", [] { core_config.ym2413_mode = 0; }, 3645, 3, 3646},
        {"FM unit on", [] { core_config.ym2413_mode = 1; }, 3645, 3, 3647},
        {"OPLL table", [] { core_config.opll_nuked = 0; }, 3650, 2, 3651},
        {"large interface", [] { app_settings.large_ui = 1; }, 3660, 2, 3661},
        {"rewind 512", [] { app_settings.rewind_size = 2; }, 2570, 4, 2572},
        {"recording shape", [] { app_settings.recording_tv_shape = 1; }, 3745, 3, 3746},
    };
    for (const Case &c : cases) {
        c.set();
        for (int id = c.first; id < c.first + c.count; id++)
            EXPECT_EQ(menu_radio_is_current(id), id == c.current ? 1 : 0) << c.what << ": id " << id;
    }
}

TEST_F(Commands, AGameThatForcesItsRateDecidesTheSampleRateMark)
{
    // The stored 48000 alone would mark 422, so the mark on 421 can only come from the hook's
    // 44100.
    command_host.game_forced_rate = [] { return 44100; };
    app_settings.sample_rate = 48000;
    EXPECT_EQ(menu_radio_is_current(421), 1);
    EXPECT_EQ(menu_radio_is_current(422), 0);
}

TEST_F(Commands, RefusalsDuringNetplayAndFor32xGames)
{
    struct Case {
        int id, netplay, lib32x;
        const char *message;  // null: reaches its action
    };
    // 201 appears three times to separate the conditions: refused in netplay, run when neither
    // flag is set, and run for a 32X game. 515 sets both flags, and its single message shows which
    // test is made first.
    const Case cases[] = {
        {201, 1, 0, "Not available during netplay"},   // Reset
        {103, 1, 0, "Not available during netplay"},   // save state key
        {124, 1, 0, "Not available during netplay"},   // slot select
        {212, 1, 0, "Not available during netplay"},   // region
        {228, 1, 0, "Not available during netplay"},   // console
        {4125, 1, 0, "Not available during netplay"},  // region order
        {310, 1, 0, nullptr},                          // Fullscreen
        {400, 1, 0, nullptr},                          // Mute all
        {2503, 1, 0, nullptr},                         // Mute FM
        {201, 0, 0, nullptr},
        {510, 0, 1, "Not available for 32X games"},   // port A device
        {562, 0, 1, "Not available for 32X games"},   // port B device
        {3927, 0, 1, "Not available for 32X games"},  // sprite limit
        {201, 0, 1, nullptr},                         // Reset works for a 32X game
        {515, 1, 1, "Not available for 32X games"},   // the 32X refusal comes first
        {4212, 0, 1, "Not available for 32X games"},
    };
    for (const Case &c : cases) {
        messages.clear();
        actions.clear();
        fake_netplay = c.netplay;
        fake_32x = c.lib32x;
        command_dispatch(c.id);
        if (c.message) {
            // This has to be an ASSERT, since messages[0] below must not be read from an empty
            // vector.
            ASSERT_EQ(messages.size(), 1u) << c.id;
            EXPECT_EQ(messages[0], c.message) << c.id;
            EXPECT_TRUE(actions.empty()) << c.id;
        } else {
            EXPECT_TRUE(messages.empty()) << c.id;
            // Comparing the whole vector checks that the action hook was called once and got the
            // id unchanged.
            EXPECT_EQ(actions, std::vector<int>{c.id});
        }
    }
}

TEST_F(Commands, ARefusedRadioChoiceLeavesItsSettingAlone)
{
    // The refusal has to be decided before a radio choice is stored; otherwise the message would
    // appear while the setting had already moved.
    fake_32x = 1;
    app_settings.mouse_sensitivity = 2;
    command_dispatch(2724);
    EXPECT_EQ(app_settings.mouse_sensitivity, 2);
    fake_32x = 0;
    fake_netplay = 1;
    // Starting from 0 makes the final 2 proof that the command stored its choice although netplay
    // is on.
    app_settings.run_ahead = 0;
    command_dispatch(3032);  // Run-Ahead is allowed during netplay
    EXPECT_EQ(app_settings.run_ahead, 2);
}

TEST_F(Commands, DriveDiscsOpenBeforeEveryCheck)
{
    // With both flags on, an ordinary command could be refused for either reason. Drive ids skip
    // both tests, and the hook gets the id minus 4110, so 4117 opens drive 7.
    fake_netplay = fake_32x = 1;
    command_dispatch(4110);
    command_dispatch(4117);
    EXPECT_EQ(drives, (std::vector<int>{0, 7}));
    EXPECT_TRUE(messages.empty());
}

TEST_F(Commands, HighContrastFollowingRefusesTheLookCommands)
{
    app_settings.follow_high_contrast = 1;
    // 3663 would store 1, as the end of this test shows, so a style still at 0 proves that the
    // refusal came before the change.
    app_settings.ui_style = 0;
    for (int id : {3663, 3705, 4042}) {
        messages.clear();
        command_dispatch(id);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "Turn off High Contrast Mode (Settings > General) to change this");
    }
    EXPECT_EQ(app_settings.ui_style, 0);
    EXPECT_TRUE(actions.empty());
    app_settings.follow_high_contrast = 0;
    command_dispatch(3663);
    EXPECT_EQ(app_settings.ui_style, 1);
}

TEST_F(Commands, TheEarlyCommandsGoToTheirOwnHandler)
{
    // A lambda without captures can use a static local but not an automatic one. The clear is
    // needed because a static keeps its contents if the test runs again in the same process.
    static std::vector<int> early;
    early.clear();
    command_host.early_command = [](int id) { early.push_back(id); };
    // Both flags are set to show that these four ids are passed on ahead of the netplay and 32X
    // refusals.
    fake_32x = fake_netplay = 1;
    for (int id : {3794, 3795, 3797, 3798}) command_dispatch(id);
    EXPECT_EQ(early, (std::vector<int>{3794, 3795, 3797, 3798}));
    EXPECT_TRUE(actions.empty());
}

TEST_F(Commands, ALanguageChoiceIsStoredAndSaved)
{
    static int chosen;
    chosen = 0;
    // The hook returns 1 only when it has written a name for the id, and 0 tells the caller that
    // no language belongs to it. The name is longer than the setting can hold on purpose.
    command_host.language_for_command = [](int id, char *name, int size) {
        if (id != CMD_LANGUAGE_FILE_FIRST + 1) return 0;
        std::snprintf(name, (size_t)size, "%s", "A language name far longer than the forty-seven bytes kept");
        return 1;
    };
    command_host.language_chosen = [] { chosen++; };
    command_dispatch(4003);
    // Forty-seven characters remain, with the terminator after them; a name that is too long is
    // cut, not rejected.
    EXPECT_EQ(std::string(app_settings.language),
              std::string("A language name far longer than the forty-seven bytes kept").substr(0, 47));
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(actions.empty());
}

TEST_F(Commands, PictureAdjustmentsRoundToTheirStepAndClamp)
{
    // Values go to the nearest step, with halves moving away from zero, and are then held to the
    // range. With step 10, -14 gives -10 but -15 gives -20; with step 5, 2 gives 0 and 3 gives 5.
    // The two extreme int values are there because adding half a step to them before clamping
    // would overflow.
    struct {
        int id, value, stored;
    } cases[] = {
        {2850, 7, 5},     {2850, -8, -10},  {2850, 2, 0},           {2850, -2, 0},
        {2850, 3, 5},     {2850, 99, 50},   {2760, 250, 200},       {2760, -3, 0},
        {2780, -14, -10}, {2780, -15, -20}, {2780, -25, -30},       {2750, 20, 50},
        {2770, 144, 140}, {2770, 145, 150}, {2850, 2147483647, 50}, {2850, -2147483647 - 1, -50},
    };
    static int invalidated;
    invalidated = 0;
    command_host.video_invalidate_adjustments = [] { invalidated++; };
    for (const auto &c : cases) {
        picture_adjust_set(c.id, c.value);
        EXPECT_EQ(picture_adjust_get(c.id), c.stored) << c.id << " set " << c.value;
    }
    // Every set of a known id asks for a redraw, even when the stored value stays the same: 2 and
    // then -2 on 2850 both store 0 and both count.
    EXPECT_EQ(invalidated, (int)(sizeof cases / sizeof cases[0]));
    int lo = 1, hi = 1, def = 1;
    // For an unknown id the range call returns 0, which is how callers tell it apart from an
    // adjustment whose value happens to be 0.
    EXPECT_EQ(picture_adjust_range(1234, &lo, &hi, &def), 0);
    EXPECT_EQ(picture_adjust_get(1234), 0);
    picture_adjust_set(1234, 10);  // unknown: nothing stored, nothing redrawn
    EXPECT_EQ(invalidated, (int)(sizeof cases / sizeof cases[0]));
    ASSERT_EQ(picture_adjust_range(2750, &lo, &hi, &def), 1);
    EXPECT_EQ(lo, 50);
    EXPECT_EQ(hi, 150);
    EXPECT_EQ(def, 100);
    EXPECT_EQ(picture_adjust_step(2850), 5);
    EXPECT_EQ(picture_adjust_step(2780), 10);
}

// Two of the names begin with "Speakers", at positions 0 and 2, so a search by prefix has to
// choose between them. The count returned never exceeds max.
int three_devices(char (*names)[SETTINGS_LIST_ITEM], int max)
{
    const char *n[] = {"Speakers (Realtek)", "Headphones", "Speakers 2"};
    int k = max < 3 ? max : 3;
    for (int i = 0; i < k; i++) std::snprintf(names[i], SETTINGS_LIST_ITEM, "%s", n[i]);
    return k;
}
// Two modes are written whatever max is, so this fake suits only callers that leave room for two.
int two_modes(int (*modes)[2], int max)
{
    (void)max;
    modes[0][0] = 1280, modes[0][1] = 720;
    modes[1][0] = 1920, modes[1][1] = 1080;
    return 2;
}
// It stays within max while writing but returns 1000, so the caller must cap the count before it
// uses any entry.
int too_many_adapters(char (*names)[SETTINGS_LIST_ITEM], int max)
{
    for (int i = 0; i < max; i++) std::snprintf(names[i], SETTINGS_LIST_ITEM, "Adapter %d", i);
    return 1000;  // claims more than it may give
}
// The two arrays run in parallel: the entry shown and the file name at the same index describe one
// language. The language setting is matched against the file name, not the displayed text.
int languages(char (*display)[SETTINGS_LIST_ITEM], char (*files)[SETTINGS_LIST_ITEM], int max)
{
    (void)max;
    std::snprintf(display[0], SETTINGS_LIST_ITEM, "Deutsch");
    std::snprintf(files[0], SETTINGS_LIST_ITEM, "german");
    std::snprintf(display[1], SETTINGS_LIST_ITEM, "Français");
    std::snprintf(files[1], SETTINGS_LIST_ITEM, "french");
    return 2;
}

TEST_F(Commands, SettingsListsStartWithTheirFixedItemAndFindTheCurrentOne)
{
    command_host.audio_list_devices = three_devices;
    command_host.monitor_list_modes = two_modes;
    command_host.d3d_list_adapters = too_many_adapters;
    command_host.language_files = languages;
    char items[64][SETTINGS_LIST_ITEM];
    int current = -1;

    std::snprintf(app_settings.device, sizeof app_settings.device, "Speakers");
    ASSERT_EQ(settings_list_items(2900, items, 64, &current), 4);
    EXPECT_STREQ(items[0], "Windows Default");
    EXPECT_STREQ(items[3], "Speakers 2");
    EXPECT_EQ(current, 1);  // the first name that begins with the setting

    // The width and height are matched as a pair with the listed modes. The second mode is item 2
    // because the fixed item takes index 0.
    app_settings.fullscreen_width = 1920, app_settings.fullscreen_height = 1080;
    ASSERT_EQ(settings_list_items(2940, items, 64, &current), 3);
    EXPECT_STREQ(items[0], "Desktop Resolution");
    EXPECT_STREQ(items[2], "1920 x 1080");
    EXPECT_EQ(current, 2);

    std::snprintf(app_settings.adapter, sizeof app_settings.adapter, "ADAPTER 3");
    // Nine items are the fixed one plus eight adapters, so the claimed 1000 was cut down. "ADAPTER
    // 3" matches "Adapter 3" without regard to case and lands at index 4, one past its place among
    // the adapters.
    ASSERT_EQ(settings_list_items(3040, items, 64, &current), 9);
    EXPECT_STREQ(items[0], "Auto");
    EXPECT_EQ(current, 4);

    // A list with nothing to add still returns its fixed item, and that item is current.
    ASSERT_EQ(settings_list_items(3010, items, 64, &current), 1);
    EXPECT_STREQ(items[0], "Current Monitor");
    EXPECT_EQ(current, 0);

    // Two fixed items come before the files here. An empty setting and "System" mark 0, a name
    // with no matching file falls back to English at 1, and "french", the second file, is 2 + 1 =
    // 3.
    struct {
        const char *setting;
        int current;
    } langs[] = {{"", 0}, {"System", 0}, {"klingon", 1}, {"french", 3}};
    for (const auto &l : langs) {
        std::snprintf(app_settings.language, sizeof app_settings.language, "%s", l.setting);
        ASSERT_EQ(settings_list_items(4000, items, 64, &current), 4);
        EXPECT_STREQ(items[1], "English");
        EXPECT_STREQ(items[3], "Français");
        EXPECT_EQ(current, l.current) << l.setting;
    }
}

TEST_F(Commands, ASmallCapacityFillsOnlyWhatFits)
{
    command_host.audio_list_devices = three_devices;
    std::snprintf(app_settings.device, sizeof app_settings.device, "Speakers 2");
    char items[4][SETTINGS_LIST_ITEM];
    // The fill pattern makes an untouched slot recognisable, so a write beyond the given capacity
    // shows up in the checks on items[1] and items[2].
    std::memset(items, 'x', sizeof items);
    int current = -1;
    EXPECT_EQ(settings_list_items(2900, items, 1, &current), 1);
    EXPECT_STREQ(items[0], "Windows Default");
    EXPECT_EQ(items[1][0], 'x');
    EXPECT_EQ(current, 0);  // the match lies past what was filled
    // Room for two takes in "Speakers (Realtek)", which does not begin with "Speakers 2". The
    // matching name would be item 3, so the current index stays on the fixed item.
    EXPECT_EQ(settings_list_items(2900, items, 2, &current), 2);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(items[2][0], 'x');
    // Zero capacity and an unknown list id both give 0, so a caller cannot tell the two apart by
    // the count.
    EXPECT_EQ(settings_list_items(2900, items, 0, &current), 0);
    EXPECT_EQ(settings_list_items(1234, items, 4, &current), 0);
}

TEST_F(Commands, TheFourPlayerAdapterTakesBothPorts)
{
    // Both ports start at 1 so that the changes made by the adapter, and by its removal, can be
    // seen.
    port_device_set(0, 1);
    port_device_set(1, 1);
    port_device_set(0, PORT_KIND_EA_4WAY);
    EXPECT_EQ(input_state.system[0], 14);
    EXPECT_EQ(input_state.system[1], 14);
    EXPECT_EQ(configured_port_kinds[1], 14);
    // The adapter cannot stay on one port alone. Giving port 1 another kind also releases port 0,
    // which goes to 1 in the live state, the configured kinds and the input layer's copy.
    port_device_set(1, 2);
    EXPECT_EQ(input_state.system[1], 2);
    EXPECT_EQ(input_state.system[0], 1);
    EXPECT_EQ(configured_port_kinds[0], 1);
    EXPECT_EQ(input_slots.port_kind[0], 1) << "the input layer's copy follows";
    EXPECT_EQ(input_slots.port_kind[1], 2);
    // Out-of-range ports and kinds change nothing.
    port_device_set(2, 5);
    // Kind 14 was accepted above, so 15 tests the first value past the end, just as port 2 does
    // for ports.
    port_device_set(0, 15);
    port_device_set(-1, 3);
    EXPECT_EQ(input_state.system[0], 1);
    EXPECT_EQ(input_state.system[1], 2);
}

TEST_F(Commands, MasterSystemDevicesGiveWayToAControlPadForAMegaDriveGame)
{
    // Kinds 7, 8, 9 and 12 are replaced by 1, while 3, 5, 0 and 14 pass through unchanged. Both
    // ports are handled in one call.
    struct {
        int a, b, fixed_a, fixed_b;
    } cases[] = {
        {7, 8, 1, 1},
        {9, 12, 1, 1},
        {3, 5, 3, 5},
        {0, 14, 0, 14},
    };
    for (const auto &c : cases) {
        input_state.system[0] = (uint8_t)c.a;
        input_state.system[1] = (uint8_t)c.b;
        // The configured kind is set to the same value by hand, so the last check can show that
        // only the live state was rewritten and the user's choice survives.
        configured_port_kinds[0] = (uint8_t)c.a;
        ports_fix_for_mega_drive();
        EXPECT_EQ(input_state.system[0], c.fixed_a);
        EXPECT_EQ(input_state.system[1], c.fixed_b);
        EXPECT_EQ(configured_port_kinds[0], c.a) << "only this game changes";
    }
}

TEST_F(Commands, PortChoiceIndexFindsTheKindInItsList)
{
    // The result is a position in that port's own list, not the kind: 13 is at index 9 on port 0.
    // The lists differ by port, so an index from one must not be used with the other.
    input_state.system[0] = 13;
    input_state.system[1] = 4;
    EXPECT_EQ(port_device_choice_index(0), 9);
    EXPECT_EQ(port_device_choice_index(1), 4);
    input_state.system[0] = 3;  // a mouse is not offered on port A
    EXPECT_EQ(port_device_choice_index(0), 1);
}

TEST(MenuText, PlainTextDropsAccessKeysAndShortcut)
{
    // A single & is dropped, && becomes one &, and everything from the tab on is cut. An & with
    // nothing after it yields an empty text, so the scan must not step past the terminator.
    struct {
        const char *in, *out;
    } cases[] = {
        {"&Open Game...\tCtrl+O", "Open Game..."},
        {"Sc&anlines", "Scanlines"},
        {"Tom && Jerry", "Tom & Jerry"},
        {"", ""},
        {"&", ""},
        {"No key", "No key"},
        {"\tTab only", ""},
    };
    for (const auto &c : cases) {
        char out[64];
        menu_text_plain(c.in, out, sizeof out);
        EXPECT_STREQ(out, c.out) << c.in;
    }
    // Four bytes hold three characters and the terminator. The dropped & uses none of that room,
    // which is why the text reaches "Bri".
    char tiny[4];
    menu_text_plain("&Brighten", tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "Bri");
}

// A menu of four items whose marks the fake commands change.
struct FakeItem {
    int id;
    const char *parent, *text;
    int radio, checked;
};
FakeItem fake_menu[] = {
    {336, "Visual Effects", "Brighten", 0, 0}, {331, "Scanlines", "Off", 1, 1},         {333, "Scanlines", "50%", 1, 0},
    {200, "Emulation", "Pause", 0, 0},         {274, "Toolbars", "Show Toolbar", 0, 1},
};

// It returns 1 even for an id it does not know, with in_menu set to 0, so the caller has to look
// at in_menu and not only at the return value.
int fake_state(int id, MenuItemState *out)
{
    for (const FakeItem &f : fake_menu)
        if (f.id == id) {
            out->in_menu = 1;
            out->checked = f.checked;
            out->radio = f.radio;
            std::snprintf(out->parent, sizeof out->parent, "%s", f.parent);
            std::snprintf(out->text, sizeof out->text, "%s", f.text);
            return 1;
        }
    out->in_menu = 0;
    return 1;
}

FakeItem *fake_item(int id)
{
    for (FakeItem &f : fake_menu)
        if (f.id == id) return &f;
    return nullptr;
}

// It stands in for the real command action and changes the marks that fake_state reports. Each id
// tested here must have an entry in fake_menu, because the pointer from fake_item is used
// directly.
void fake_action(int id)
{
    if (id == CMD_BRIGHTEN || id == CMD_SHOW_TOOLBAR) fake_item(id)->checked ^= 1;
    if (id == CMD_SCANLINES_OFF || id == CMD_SCANLINES_50) {
        // Both radio marks are written each time, so exactly one of the pair is checked
        // afterwards.
        fake_item(331)->checked = id == CMD_SCANLINES_OFF;
        fake_item(333)->checked = id == CMD_SCANLINES_50;
    }
    if (id == CMD_PAUSE) {
        fake_item(200)->checked ^= 1;
        // The command speaks for itself here, so command_run must not add "Pause: On" after it.
        notify("Paused");
    }
}

TEST_F(Commands, CommandRunTellsTheNewStateOnlyWhenTheCommandSaidNothing)
{
    command_host.menu_item_state = fake_state;
    command_host.action = fake_action;
    app_settings.option_messages = 1;
    // The cases depend on their order, because fake_menu keeps its marks from one to the next. 336
    // starts unchecked, so its first run reports On and its second Off; 333 takes the mark from
    // 331, which lets the later 331 report a change.
    struct {
        int id;
        const char *message;
    } cases[] = {
        {336, "Brighten: On"},      {336, "Brighten: Off"},
        {333, "Scanlines: 50%"},    {333, nullptr},  // already checked: no change, no message
        {331, "Scanlines: Off"},    {200, "Paused"},
        {274, "Show Toolbar: Off"}, {9999, nullptr},  // not in the menu
    };
    for (const auto &c : cases) {
        messages.clear();
        command_run(c.id);
        if (c.message) {
            ASSERT_EQ(messages.size(), 1u) << c.id;
            EXPECT_EQ(messages[0], c.message);
        } else {
            EXPECT_TRUE(messages.empty()) << c.id;
        }
    }
    // Brighten is off again after the table, so this run really changes its mark and the silence
    // comes from the setting alone.
    app_settings.option_messages = 0;
    messages.clear();
    command_run(336);
    EXPECT_TRUE(messages.empty());
}

TEST(OptionMessage, NeutralTextsReadAsChoices)
{
    // "None" and "auto" are treated as choices although radio is 0: checked, they read "parent:
    // item", and unchecked they give no message. An ordinary toggle such as Deinterlacing reports
    // On or Off under its own name, and a radio item that is not checked says nothing.
    struct {
        const char *parent, *item;
        int radio, checked;
        const char *out;
    } cases[] = {
        {"Shaders", "None", 0, 1, "Shaders: None"},
        {"Shaders", "None", 0, 0, nullptr},
        {"Frameskip", "auto", 0, 1, "Frameskip: auto"},
        {"Tools", "Deinterlacing", 0, 0, "Deinterlacing: Off"},
        {"Region", "USA", 1, 0, nullptr},
    };
    for (const auto &c : cases) {
        char out[128] = "";
        int has = command_option_message(c.parent, c.item, c.radio, c.checked, out, sizeof out);
        EXPECT_EQ(has, c.out != nullptr) << c.item;
        // The buffer is compared only when a message is due; for the other cases the return value
        // is all that is checked.
        if (c.out) {
            EXPECT_STREQ(out, c.out);
        }
    }
}

}  // namespace
