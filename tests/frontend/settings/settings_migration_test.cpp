// Reading hand-written files: the range of every checked key and the migrations of
// files written by older revisions.
#include <cstring>
#include <functional>

#include "base/app_settings.h"
#include "core/core.h"
#include "settings/settings_file.h"
#include "test_support.h"

namespace {

// One row of a table that run_cases walks: the text of file becomes the settings file,
// settings_load reads it, and value then picks out the field that must equal expected. The rows
// are written as brace lists, so the order of the members here is the order of the entries in the
// tables. The text is the whole file, not a change to an earlier one, so a row has to name the
// section and any revision key its result depends on.
struct ReadCase {
    const char *what;
    const char *file;
    // Called after the load, so it sees the freshly read globals. Rows that check two fields at
    // once pack them into one number, with a multiplier large enough to keep the parts apart.
    std::function<long()> value;
    long expected;
};

// References at namespace scope, so the lambdas in the tables can use them without a capture. They
// are aliases of the live globals, not copies.
AppSettings &s = app_settings;
CoreConfig &c = core_config;

// The rows share the one settings file and the global settings, so they run strictly in turn. A
// key missing from a row's file must not keep what the row before left behind: the row with
// neither renderer nor hw_accel expects 1 straight after a row that ended at 0.
void run_cases(const std::string &ini, const std::vector<ReadCase> &cases)
{
    for (const ReadCase &rc : cases) {
        write_file(ini, rc.file);
        settings_load();
        // EXPECT rather than ASSERT, so a failing row does not hide those after it. The row's
        // label and file text are printed because the line number is the same for every row.
        EXPECT_EQ(rc.value(), rc.expected) << rc.what << "\n" << rc.file;
    }
}

}  // namespace

using SettingsReadTest = ShellTest;

// Out-of-range values meet different fates, and the rows pin down which applies to which key.
// Numeric ranges move to the nearest end, as port 80 becomes 1024 and 70000 becomes 65535. Choices
// fall back to a fixed value: sample rate 44101 gives 48000, console 4 gives 0. Bit sets lose the
// foreign bits: 53 is 110101 in binary, its low four bits are 0101, so 5 remains. A column order
// that is too short, repeats a column or goes above 6 is rejected as a whole, shown by -1 in its
// first entry.
TEST_F(SettingsReadTest, ValuesAreClampedIntoTheirRanges)
{
    // Several rows check a conversion as well as a range. Lowpass 99 becomes 99 * 65536 / 100,
    // which integer division cuts to 64880. The crossover row packs both frequencies, so 200 and
    // 8000 read as 20008000, and a pair in the wrong order resets both. The sort rows carry
    // browser_layout_rev=2 because without it column numbers are taken as old ones and renumbered,
    // as the migration table shows with 4 turning into 2.
    run_cases(
        ini,
        {
            {"sample rate not one of the three", "[audio]\nsample_rate=44101\n", [] { return s.sample_rate; }, 48000},
            {"sample rate 22050 kept", "[audio]\nsample_rate=22050\n", [] { return s.sample_rate; }, 22050},
            {"buffered frames below 2", "[audio]\nbuffered_frames=1\n", [] { return s.buffered_frames; }, 2},
            {"netplay port below 1024", "[netplay]\nport=80\n", [] { return s.port; }, 1024},
            {"netplay port above 65535", "[netplay]\nport=70000\n", [] { return s.port; }, 65535},
            {"console not a model", "[system]\nconsole=4\n", [] { return (long)c.console; }, 0},
            {"console 128 kept", "[system]\nconsole=128\n", [] { return (long)c.console; }, 128},
            {"messages_shown 0", "[osd]\nmessages_shown=0\n", [] { return s.messages_shown; }, 0},
            {"messages_shown 9", "[osd]\nmessages_shown=9\n", [] { return s.messages_shown; }, 6},
            {"messages_shown 3 is two more", "[osd]\nmessages_shown=3\n", [] { return s.messages_shown; }, 2},
            {"missing window width", "[window]\nx=-5\n", [] { return s.w; }, 0},
            {"window position as read", "[window]\nx=-5\n", [] { return s.x; }, -5},
            {"scale 0", "[video]\nscale=0\n", [] { return s.scale; }, 1},
            {"scale 11", "[video]\nscale=11\n", [] { return s.scale; }, 10},
            {"flag any non-zero", "[video]\nvsync=7\n", [] { return s.vsync; }, 1},
            {"resume choice out of range", "[general]\nresume_choice=5\n", [] { return s.resume_choice; }, 0},
            {"resume choice 2", "[general]\nresume_choice=2\n", [] { return s.resume_choice; }, 2},
            {"column extras low 4 bits", "[video]\nbrowser_col_extra=53\n", [] { return s.browser_col_extra; }, 5},
            {"hue below -30", "[video]\nhue_degrees=-90\n", [] { return s.hue_degrees; }, -30},
            {"state slot always 0", "[general]\nstate_slot=7\n", [] { return s.state_slot; }, 0},
            {"turbo only A to Z", "[player1]\nturbo=65535\n", [] { return (long)s.players[0].turbo_mask; }, 0x3F0},
            {"device below -1", "[player2]\ndevice=-9\n", [] { return s.players[1].device_index; }, -1},
            {"crossovers swapped reset", "[audio]\neq_low_freq=1500\neq_high_freq=1000\n",
             [] { return (long)c.eq_low_freq * 100000 + c.eq_high_freq; }, 200L * 100000 + 8000},
            {"lowpass percent to 16.16", "[audio]\nlowpass_percent=99\n", [] { return (long)c.lowpass_factor; },
             99 * 65536 / 100},
            {"lock-ups held inverted", "[system]\nlock_ups=0\n", [] { return (long)c.no_lock_ups; }, 1},
            {"enhanced vscroll limit to core step", "[video]\nenhanced_vscroll_limit=9\n",
             [] { return (long)c.enhanced_vscroll_step; }, 16},
            {"fast-forward ratio tie to smaller", "[general]\nfast_forward_ratio=5\n",
             [] { return s.fast_forward_index; }, 2},
            {"fast-forward ratio 7", "[general]\nfast_forward_ratio=7\n", [] { return s.fast_forward_index; }, 3},
            {"fast-forward ratio huge", "[general]\nfast_forward_ratio=100\n", [] { return s.fast_forward_index; }, 6},
            {"fast-forward ratio 1", "[general]\nfast_forward_ratio=1\n", [] { return s.fast_forward_index; }, 0},
            {"non-numeric reads 0, then clamped", "[video]\ncontrast_pct=abc\n", [] { return s.contrast_pct; }, 50},
            {"column order repeat", "[video]\nbrowser_col_order=0,1,2,3,4,5,5\n", [] { return s.browser_col_order[0]; },
             -1},
            {"column order too short", "[video]\nbrowser_col_order=1,0,2\n", [] { return s.browser_col_order[0]; }, -1},
            {"column order above 6", "[video]\nbrowser_col_order=7,0,1,2,3,4,5\n",
             [] { return s.browser_col_order[0]; }, -1},
            {"column order good", "[video]\nbrowser_col_order=3,0,1,2,4,5,6\n", [] { return s.browser_col_order[0]; },
             3},
            {"second sort equal to first",
             "[video]\nbrowser_layout_rev=2\nbrowser_sort_column=3\nbrowser_sort2_column=3\n",
             [] { return s.browser_sort2_column; }, -1},
            {"third sort without second", "[video]\nbrowser_layout_rev=2\nbrowser_sort3_column=2\n",
             [] { return s.browser_sort3_column; }, -1},
            {"sort column above 6", "[video]\nbrowser_layout_rev=2\nbrowser_sort_column=9\n",
             [] { return s.browser_sort_column; }, 0},
            {"fullscreen both flags", "[video]\nfullscreen_exclusive=1\nfullscreen_true_exclusive=1\n",
             [] { return s.fullscreen_mode; }, 2},
            {"true exclusive alone", "[video]\nfullscreen_true_exclusive=1\n", [] { return s.fullscreen_mode; }, 0},
            {"names and blanks like the profile functions", "[Audio]\n  VOLUME = 55 \n", [] { return s.volume; }, 55},
        });
}

// A migration is chosen either by a revision key, where a missing one counts as oldest, or by an
// old key standing without its successor. So smooth=1 gives filter 2, but with scaling_filter=3
// beside it the new key wins. Accent shows how the starting revision matters: 14 ends as 20 with
// no revision and as 19 from revision 2, while at revision 4 a value is kept. The paired rows just
// before and at a revision guard against migrating a file twice, which would override a choice the
// user has since made.
TEST_F(SettingsReadTest, OlderFilesAreMigrated)
{
    // Packed results here: deinterlacing 1 with saved mode 1 reads as 11, and the oldest key
    // layout reads as 97 * 1000 + 87, that is keys[4] = 97 and keys2[0] = 87. That layout is
    // replaced when the file holds exactly the old set; the row with other letters keeps its 90.
    // In the last two rows a second key that clashes is cleared to 0 rather than moved: 87 is
    // already the second key at index 0, so it is refused at index 4.
    run_cases(
        ini,
        {
            {"smooth 1", "[video]\nsmooth=1\n", [] { return s.scaling_filter; }, 2},
            {"smooth 2", "[video]\nsmooth=2\n", [] { return s.scaling_filter; }, 1},
            {"smooth 3", "[video]\nsmooth=3\n", [] { return s.scaling_filter; }, 4},
            {"scaling filter present wins", "[video]\nsmooth=1\nscaling_filter=3\n", [] { return s.scaling_filter; },
             3},
            {"hw_accel 0 and no renderer", "[video]\nhw_accel=0\n", [] { return s.renderer; }, 0},
            {"no renderer, no hw_accel", "[video]\nscale=2\n", [] { return s.renderer; }, 1},
            {"renderer present", "[video]\nhw_accel=0\nrenderer=3\n", [] { return s.renderer; }, 3},
            {"accent 14 before revisions", "[general]\naccent=14\n", [] { return s.accent; }, 20},
            {"accent 2 before revisions mapped", "[general]\naccent=2\n", [] { return s.accent; }, 6},
            {"accent revision 2 has no 14 rule", "[general]\naccent=14\naccent_rev=2\n", [] { return s.accent; }, 19},
            {"accent revision 3 one up", "[general]\naccent=3\naccent_rev=3\n", [] { return s.accent; }, 4},
            {"accent revision 4 kept", "[general]\naccent=7\naccent_rev=4\n", [] { return s.accent; }, 7},
            {"accent 0 stays", "[general]\naccent=0\n", [] { return s.accent; }, 0},
            {"cursor idle one up", "[general]\ncursor_idle=2\n", [] { return s.cursor_idle; }, 3},
            {"cursor idle at most 5", "[general]\ncursor_idle=5\n", [] { return s.cursor_idle; }, 5},
            {"cursor idle current revision", "[general]\ncursor_idle=2\ncursor_idle_rev=1\n",
             [] { return s.cursor_idle; }, 2},
            {"turbo rate 3 becomes 4", "[input]\nturbo_rate=3\n", [] { return s.turbo_speed; }, 4},
            {"turbo rate 1", "[input]\nturbo_rate=1\n", [] { return s.turbo_speed; }, 1},
            {"gun offset doubled", "[input]\ngun_offset_x=4\n", [] { return s.gun_offset_x2; }, 8},
            {"gun offset missing", "[input]\nturbo_speed=1\n", [] { return s.gun_offset_y2; }, 6},
            {"search bar before its revision", "[general]\nhide_searchbar=0\n", [] { return s.hide_searchbar; }, 1},
            {"search bar at its revision", "[general]\nhide_searchbar=0\nsearchbar_rev=1\n",
             [] { return s.hide_searchbar; }, 0},
            {"cycle-exact OPLL before its revision", "[audio]\nopll_nuked=0\n", [] { return (long)c.opll_nuked; }, 1},
            {"cycle-exact OPLL at its revision", "[audio]\nopll_nuked=0\nopll_default_nuked=1\n",
             [] { return (long)c.opll_nuked; }, 0},
            {"LCD ghosting 96", "[video]\nlcd_ghosting=96\n", [] { return (long)c.lcd_ghosting; }, 128},
            {"LCD ghosting 224", "[video]\nlcd_ghosting=224\n", [] { return (long)c.lcd_ghosting; }, 192},
            {"old hidden columns", "[video]\nbrowser_col_hidden=19\n", [] { return s.browser_col_hidden; }, 6},
            {"old sort column 4", "[video]\nbrowser_sort_column=4\n", [] { return s.browser_sort_column; }, 2},
            {"old sort column 6", "[video]\nbrowser_sort_column=6\n", [] { return s.browser_sort_column; }, 0},
            {"old column share reset", "[video]\nbrowser_col0_pct=20\n", [] { return s.browser_col0_pct; }, 64},
            {"deinterlacing missing takes Double Field", "[video]\ninterlaced_double_height=1\n",
             [] { return s.deinterlacing * 10 + s.deinterlacing_saved_mode; }, 11},
            {"deinterlacing off keeps core choice",
             "[general]\ndefaults_rev=5\n[video]\ndeinterlacing=0\ninterlaced_double_height=0\n",
             [] { return (long)c.interlaced_double_height; }, 0},
            {"deinterlacing on forces Double Field",
             "[general]\ndefaults_rev=5\n[video]\ndeinterlacing=1\ninterlaced_double_height=0\n",
             [] { return (long)c.interlaced_double_height; }, 1},
            {"recording size 0 before revision 5", "[general]\ndefaults_rev=4\n[video]\nrecording_size=0\n",
             [] { return s.recording_size; }, 1},
            {"recording size 0 at revision 5", "[general]\ndefaults_rev=5\n[video]\nrecording_size=0\n",
             [] { return s.recording_size; }, 0},
            {"crash report off before revision 6", "[general]\ndefaults_rev=5\ncrash_report=0\n",
             [] { return s.crash_report; }, 1},
            {"crash report off at revision 6", "[general]\ndefaults_rev=6\ncrash_report=0\n",
             [] { return s.crash_report; }, 0},
            {"side border hidden by the old key", "[general]\ndefaults_rev=5\n[video]\nsms_hide_side_border=1\n",
             [] { return s.sms_show_side_border; }, 0},
            {"side border before revision 3", "[general]\ndefaults_rev=2\n[video]\nsms_show_side_border=1\n",
             [] { return s.sms_show_side_border; }, 0},
            {"side border at revision 3", "[general]\ndefaults_rev=3\n[video]\nsms_show_side_border=1\n",
             [] { return s.sms_show_side_border; }, 1},
            {"gun cursor missing before options revision", "[video]\nscale=2\n", [] { return (long)c.gun_cursor; }, 0},
            {"gun cursor missing at options revision", "[system]\noptions_rev=1\n", [] { return (long)c.gun_cursor; },
             1},
            {"gun cursor in a file before options revision", "[input]\ngun_cursor=1\n",
             [] { return (long)c.gun_cursor + c.gun_cursor_2; }, 2},
            {"render filter from the old key", "[video]\nrpi_filter=hq2x\n",
             [] { return (long)(std::string(s.render_filter) == "hq2x"); }, 1},
            {"player 1 oldest layout",
             "[player1]\nkey_a=65\nkey_b=83\nkey_c=68\nkey_x=81\nkey_y=87\nkey_z=69\nkey2_up=0\nkey2_down=0\nkey2_left=0\nkey2_right=0\n",
             [] { return s.players[0].keys[4] * 1000 + s.players[0].keys2[0]; }, 97 * 1000 + 87},
            {"player 1 own layout kept",
             "[player1]\nkey_a=90\nkey_b=88\nkey_c=67\nkey_x=65\nkey_y=83\nkey_z=68\nkey2_start=32\n",
             [] { return s.players[0].keys[4]; }, 90},
            {"second key equal to another first key", "[player1]\nkey2_start=37\n",
             [] { return s.players[0].keys2[10]; }, 0},
            {"second key repeating an earlier one", "[player1]\nkey2_a=87\n", [] { return s.players[0].keys2[4]; }, 0},
        });
}

// In these rows the number after cmd is 100 plus the table row, so cmd105_0 lands in
// hotkey_keys[5]. A value holds the key code in its low bits and modifiers from bit 16 up: 65618
// is 0x10052. The first row expects Reset to get 0x10052 and row 5, which held it, to end at 0.
// Pause Menu behaves the other way round: it stays empty when Mute already holds 27. An empty
// shortcut is filled only below the matching revision; at revision 10 the 0 is kept as the user's
// choice.
TEST_F(SettingsReadTest, KeyboardShortcutRevisions)
{
    // Rows of the stand-in table: 0 Reset, 1 Hard Reset, 2 Mute, 3 Mute DAC Sound,
    // 4 Mute CD Audio, 5 Pause Menu, 6/7 Storyware pages, 8 Fast Forward (Hold), 9 Record GIF.
    run_cases(
        ini,
        {
            {"rev 3: Reset takes its default from another row", "[hotkeys]\nrev=3\ncmd100_0=0\ncmd105_0=65618\n",
             [] { return (long)s.hotkey_keys[0] * 10 + (s.hotkey_keys[5] == 0); }, 0x10052L * 10 + 1},
            {"rev 8: Ctrl+D leaves Mute DAC Sound", "[hotkeys]\nrev=8\ncmd103_0=65604\n",
             [] { return (long)s.hotkey_keys[3]; }, 0x30044},
            {"rev 9: Ctrl+D stays", "[hotkeys]\nrev=9\ncmd103_0=65604\n", [] { return (long)s.hotkey_keys[3]; },
             0x10044},
            {"rev 9: Pause Menu gets its default", "[hotkeys]\nrev=9\ncmd105_0=0\n",
             [] { return (long)s.hotkey_keys[5]; }, 27},
            {"rev 10: Pause Menu left empty", "[hotkeys]\nrev=10\ncmd105_0=0\n", [] { return (long)s.hotkey_keys[5]; },
             0},
            {"default not given when another row holds it", "[hotkeys]\nrev=9\ncmd105_0=0\ncmd102_0=27\n",
             [] { return (long)s.hotkey_keys[5]; }, 0},
            {"storyware old key", "[hotkeys]\nrev=10\ncmd106_0=219\n", [] { return (long)s.hotkey_keys[6]; }, 0x21},
            {"rev 4: fast forward from the input key", "[hotkeys]\nrev=4\n[input]\nkey_fast_forward=70\n",
             [] { return (long)s.hotkey_keys[8]; }, 70},
            {"rev 1: Mute", "[hotkeys]\nrev=1\ncmd102_0=0\n", [] { return (long)s.hotkey_keys[2]; }, 0x1004D},
        });
}

// Works on the globals directly, with no file written or loaded, so it tests settings_defaults
// alone. A new field holding data the user has built up needs a line here as well as in the fields
// that function preserves.
TEST_F(SettingsReadTest, RestoringDefaultsKeepsWhatTheUserGathered)
{
    app_settings.game_folder_count = 1;
    std::snprintf(app_settings.game_folders[0], 512, "C:\\Games");
    std::snprintf(app_settings.combos, 512, "combo");
    app_settings.browser_col_width[3] = 120;
    app_settings.padhk_hold_button = 0x400;
    // The counter-check: 9 is a valid scale but not the default, so its return to 3 below proves
    // that the reset took place and the other fields were kept on purpose.
    app_settings.scale = 9;
    settings_defaults();
    EXPECT_EQ(app_settings.game_folder_count, 1);
    EXPECT_STREQ(app_settings.game_folders[0], "C:\\Games");
    EXPECT_STREQ(app_settings.combos, "combo");
    EXPECT_EQ(app_settings.browser_col_width[3], 120);
    EXPECT_EQ(app_settings.padhk_hold_button, 0x400u);
    EXPECT_EQ(app_settings.scale, 3);
}

// The seed is fixed and runs on through the rounds, so every run builds the same twenty differing
// files and a failure can be repeated. The checks ask for ranges, not exact values, since the
// contents are noise. The favourites list is emptied at the end by removing its first entry until
// the count is 0.
TEST_F(SettingsReadTest, DamagedFilesReadIntoRangeWithoutHarm)
{
    // Random bytes rich in the characters the parser looks at, NULs and very long lines.
    uint32_t seed = 12345;
    // A linear congruential generator; the unsigned arithmetic wraps at 32 bits by definition. Its
    // low bits repeat with short periods, which is why the picks below shift r right before taking
    // a remainder.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    const char alphabet[] = "[]=;\r\n -0123456789abcdefghijklmnopqrstuvwxyz_\"'\t\x80\xff";
    for (int round = 0; round < 20; round++) {
        std::string text;
        // Whole sections and key names are mixed in because random letters would hardly ever spell
        // one. Names ending in = have no line break, so the noise that follows becomes their
        // value.
        static const char *const keys[] = {"[video]\n",           "scale=",  "[audio]\n",
                                           "sample_rate=",        "[osd]\n", "messages_shown=",
                                           "[player1]\n",         "turbo=",  "[favorites]\ncount=999999\n",
                                           "[cd32x]\ncount=-7\n", "game0="};
        for (int i = 0; i < 400; i++) {
            uint32_t r = next();
            // The tests are tried in order, so a number divisible by both 7 and 31 adds a key
            // name, not a long run.
            if (r % 7 == 0) text += keys[(r >> 8) % (sizeof(keys) / sizeof(keys[0]))];
            else if (r % 31 == 0) text += std::string(2000 + (r >> 20) % 3000, 'v');
            else if (r % 53 == 0) text += '\0';
            else text += alphabet[(r >> 12) % (sizeof(alphabet) - 1)];
        }
        write_file(ini, text);
        settings_load();
        EXPECT_GE(app_settings.scale, 1);
        EXPECT_LE(app_settings.scale, 10);
        EXPECT_TRUE(app_settings.sample_rate == 22050 || app_settings.sample_rate == 44100 ||
                    app_settings.sample_rate == 48000);
        EXPECT_GE(app_settings.messages_shown, 0);
        EXPECT_LE(app_settings.messages_shown, 6);
        // The mask covers bits 4 to 9, the same six that survive when 65535 is read.
        EXPECT_EQ(app_settings.players[0].turbo_mask & ~0x3F0u, 0u);
        // The key list feeds in a count of -7, which must not come through as a negative length.
        EXPECT_GE(app_settings.disc32x_count, 0);
        EXPECT_LE(favorites_count(), FAVORITES_MAX);
        // Strictly less, because the terminating NUL needs a place inside the array too.
        EXPECT_LT(std::strlen(app_settings.render_filter), sizeof(app_settings.render_filter));
    }
    while (favorites_count()) favorites_set(favorites_item(0), 0);
}
