// Menu marks, grey states, recent-file and render-filter items, title and window
// geometry arithmetic.
#include "menus.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/app_settings.h"
#include "commands.h"
#include "core/core.h"
#include "base/command_ids.h"
#include "ui/theme.h"

// Decides what the main menu and the main window should show, working from numbers and strings
// without calling Windows. Item ids come in consecutive runs tested with both ends included, and
// the grey and mark functions match an id against such runs, reading app_settings, core_config and
// a MenuContext that the caller fills beforehand. Other functions build menu texts and the filter
// order in buffers the caller owns, or work out window sizes from plain measurements. Only the
// high contrast switch changes shared state: it overwrites the look in app_settings and keeps the
// user's values in high_contrast_state until it puts them back.
static int in(int id, int first, int last) { return id >= first && id <= last; }

// The renderer setting is an offset from CMD_RENDERER_GDI, so 2 and 3 are the last two choices of
// that group. The shader, VRR and VSync rows below depend on this test.
static int d3d11_or_12(void) { return app_settings.renderer == 2 || app_settings.renderer == 3; }

// Runs the id through every row and ORs the conditions of those that match. An item may therefore
// stand in several rows: it is grey when one of them says so, and the order of the rows does not
// matter.
int menu_item_greyed(int id, const MenuContext *c)
{
    int governed = 0, grey = 0;
    // hit says whether the row covers the id, cond whether it greys it. Both arguments are
    // evaluated before the call, even for ids the row does not cover, so cond must be valid to
    // compute for any id.
    auto row = [&](int hit, int cond) {
        if (!hit) return;
        governed = 1;
        grey |= cond != 0;
    };
    const int G = c->game, N = c->netplay, S = c->netplay_session, R = c->recording, V = c->vgm;
    const int grid = app_settings.browser_grid_view != 0;
    row(in(id, CMD_LIST_VIEW, CMD_GRID_VIEW) || in(id, CMD_SPACING_COMPACT, CMD_SPACING_EXPANDED) ||
            id == CMD_COLUMN_FAVORITE || id == CMD_COLUMN_NAME || id == CMD_COLUMN_CONSOLE ||
            in(id, CMD_COLUMN_GENRE, CMD_COLUMN_FILE_TYPE) || id == CMD_FAVORITES_ONLY || id == CMD_RECENTLY_PLAYED ||
            id == CMD_CLEAN_NAMES || id == CMD_GRID_LINES || id == CMD_GROUP_BY_CONSOLE || id == CMD_LETTER_STRIP,
        G);
    row(in(id, CMD_GRID_SIZE_TINY, CMD_GRID_SIZE_EXTRA_LARGE), G || !grid);
    // A second row for ids already covered above: the spacing items and the grid lines end up grey
    // when a game runs or when the grid view is on.
    row(in(id, CMD_SPACING_COMPACT, CMD_SPACING_EXPANDED) || id == CMD_GRID_LINES, grid);
    row(id == CMD_COLUMN_FAVORITE || id == CMD_COLUMN_CONSOLE || in(id, CMD_COLUMN_GENRE, CMD_COLUMN_FILE_TYPE),
        G || grid);
    // The name column is permanently grey, and menu_item_checked permanently reports it as
    // checked, so the menu offers no way to hide it.
    row(id == CMD_COLUMN_NAME, 1);
    row(id == CMD_SHOW_SEARCH_BAR || id == CMD_SHOW_FILTER_BAR, G);
    row(id == CMD_STOP || id == CMD_APPLY_PATCH || in(id, CMD_SPEED_FASTER, CMD_SPEED_NORMAL) || id == CMD_LOAD_STATE ||
            id == CMD_SAVE_STATE || id == CMD_MANAGE_STATES || id == CMD_LOAD_STATE_FILE || id == CMD_SAVE_STATE_FILE ||
            id == CMD_SCREENSHOT || in(id, CMD_PAUSE, CMD_HARD_RESET) || id == CMD_CHEAT_SEARCH || id == CMD_DEBUGGER ||
            id == CMD_FIX_CHECKSUM || id == CMD_FULLSCREEN || in(id, CMD_RECORD_INPUT, CMD_STOP_INPUT),
        !G);
    row(id == CMD_GAME_INFO || id == CMD_CHEATS, !G && !c->browser_selection);
    row(id == CMD_UNDO_SAVE_STATE, !G || !c->can_undo_save);
    row(id == CMD_UNDO_LOAD_STATE, !G || !c->can_undo_load);
    // The index is computed for every id that passes through here, so ids outside the range fall
    // back to entry 0. Without that, id - CMD_LOAD_BACKUP_NEWEST would read outside the three
    // entries of backup_exists.
    row(in(id, CMD_LOAD_BACKUP_NEWEST, CMD_LOAD_BACKUP_THIRD),
        !G || N ||
            !c->backup_exists[in(id, CMD_LOAD_BACKUP_NEWEST, CMD_LOAD_BACKUP_THIRD) ? id - CMD_LOAD_BACKUP_NEWEST : 0]);
    row(id == CMD_CHANGE_DISC, !c->megacd_game);
    // Each recording item stays enabled during its own kind of recording and is greyed by the
    // other kinds: with R at 2 the video item is enabled, audio and GIF are grey. A running VGM
    // log greys all of them.
    row(id == CMD_RECORD_VIDEO, !G || V || R == 1 || R == 3);
    row(id == CMD_RECORD_AUDIO, !G || V || R == 2 || R == 3);
    row(id == CMD_RECORD_GIF, !G || V || R == 1 || R == 2);
    row(id == CMD_RECORD_VGM, !G || V || R != 0);
    row(id == CMD_STOP_RECORDING, !R && !V);
    row(id == CMD_NETPLAY, !G || S);
    row(id == CMD_STOP_NETPLAY, !S);
    // The preference order of regions matters only while region is 0, which is the CMD_REGION_AUTO
    // choice.
    row(in(id, CMD_REGION_ORDER_USA_EUR_JPN, CMD_REGION_ORDER_JPN_EUR_USA), core_config.region != 0);
    row(id == CMD_INTERLACE_SINGLE || id == CMD_INTERLACE_DOUBLE, app_settings.deinterlacing);
    row(id == CMD_VSYNC, app_settings.vrr && d3d11_or_12() && c->vrr_active);
    row(id == CMD_VRR, !d3d11_or_12() || app_settings.fullscreen_mode == 2);
    // A chosen shader preset greys the whole scaling group, but only on renderers 2 and 3; on
    // others the path is ignored. Bicubic is also grey on renderer 0. The range is tested already,
    // so the row is called with hit at 1.
    if (in(id, CMD_SCALING_NEAREST, CMD_SCALING_BICUBIC)) {
        int shader = app_settings.shader_preset_path[0] && d3d11_or_12();
        row(1, shader || (id == CMD_SCALING_BICUBIC && app_settings.renderer == 0));
    }
    // This goes by the setting alone, so the theme and style items are grey even while Windows'
    // high contrast is off.
    row(in(id, CMD_THEME_SYSTEM, CMD_THEME_DIAMOND) || id == CMD_STYLE_CLASSIC || id == CMD_STYLE_MODERN,
        app_settings.follow_high_contrast);
    row(id == CMD_SHADER_PARAMS, c->shader_params == 0);
    row(id == CMD_SHADER_SKIP_FILTER, !app_settings.shader_preset_path[0]);
    // The two mute rows need a running game to grey anything, so with no game loaded both can
    // still be set in advance.
    row(id == CMD_MUTE_CDDA, G && !c->megacd_game);
    row(id == CMD_MUTE_PWM, G && !c->lib32x_game);
    row(id == CMD_FAST_FORWARD, !G || N);
    row(id == CMD_REWIND, !G || !app_settings.rewind_enabled || N);
    row(id == CMD_SAMPLE_RATE_22050 || id == CMD_SAMPLE_RATE_48000, c->forced_rate != 0);
    row(id == CMD_HIDE_ALL_BARS, !G);
    // The 32X test decides membership and the running game only the condition. An id named by the
    // test thus counts as governed without a 32X game too and gives 0 instead of -1, which lets a
    // caller enable it again after such a game ends.
    row(in(id, 1, 3799) && command_unavailable_32x(id), c->lib32x_game);
    return governed ? grey : -1;
}

// The position of a code in the table is its offset from CMD_CONSOLE_SG1000, so the table must
// keep the order of the ids. For example 0x10 stands at index 3 and gives CMD_CONSOLE_SG1000 + 3.
// A value not in the table marks Auto.
static int console_item(void)
{
    static const int codes[] = {1, 2, 3, 0x10, 0x20, 0x21, 0x40, 0x80};
    for (int i = 0; i < 8; i++)
        if (core_config.console == codes[i]) return CMD_CONSOLE_SG1000 + i;
    return CMD_CONSOLE_AUTO;
}

// The setting is a strength, not an index, so it is sorted into bands: 0 is off, up to 128 light,
// 129 to 160 medium, above that heavy. A value set elsewhere, such as 150, still marks an item,
// here medium.
static int lcd_ghosting_item(void)
{
    int v = core_config.lcd_ghosting;
    return v == 0     ? CMD_LCD_GHOSTING_OFF
           : v <= 128 ? CMD_LCD_GHOSTING_LIGHT
           : v <= 160 ? CMD_LCD_GHOSTING_MEDIUM
                      : CMD_LCD_GHOSTING_HEAVY;
}

// Tries the remembered preset first, and only while the settings still match it, then the first
// preset that matches. The three presets exclude each other, so both ways agree now; a new preset
// that overlaps another would make this order matter.
static int console_model_item(const MenuContext *c)
{
    if (c->sound_preset >= 0 && c->sound_preset <= 2 && sound_model_preset_matches(c->sound_preset))
        return CMD_CONSOLE_MODEL_DEFAULT + c->sound_preset;
    for (int p = 0; p < 3; p++)
        if (sound_model_preset_matches(p)) return CMD_CONSOLE_MODEL_DEFAULT + p;
    // No preset fits, for instance after a single sound setting was changed by hand. 0 lies
    // outside the group, so none of its items is marked.
    return 0;
}

int sound_model_preset_matches(int preset)
{
    // Every preset requires ym3438 to be set, so with it off none matches, whatever the filter
    // settings are.
    if (!core_config.ym3438) return 0;
    switch (preset) {
    case 0: return app_settings.nuked_ym2612 != 0 && core_config.low_pass_filter == 0;
    case 1:
        return app_settings.nuked_ym2612 != 0 && core_config.low_pass_filter == 1 &&
               core_config.lowpass_factor == 0x9999;
    case 2: return app_settings.nuked_ym2612 == 0 && core_config.low_pass_filter == 0;
    }
    return 0;
}

// Groups whose current item is one id: first, last, current.
struct MarkGroup {
    // Both ends belong to the group. A current value outside first to last leaves the group
    // without a mark.
    int first, last, current;
};

// Looks for the id in the one-of-many groups first and then among the single switches. The group
// table is built anew at each call, so the answer follows the settings at that moment and nothing
// has to be invalidated.
int menu_item_checked(int id, const MenuContext *c)
{
    const AppSettings &s = app_settings;
    const int speed = c->speed_percent;
    // A rate forced by the game wins over the setting, so the mark shows the rate in use and not
    // the stored one.
    const int r = c->forced_rate ? c->forced_rate : s.sample_rate;
    // Most rows add the stored value to the group's first id, so ids must stay consecutive and in
    // the order of the values: state_slot 3 marks CMD_SELECT_SLOT_0 + 3. Scale counts from 1,
    // hence the - 1, and scanline_pct moves in steps of 25, so 50 gives offset 2. Stereo width and
    // bass boost above 3 fall back to Normal and Off. Every speed other than 100 marks Slower or
    // Faster, whatever the exact percentage.
    const MarkGroup groups[] = {
        {CMD_SELECT_SLOT_0, CMD_SELECT_SLOT_9, CMD_SELECT_SLOT_0 + s.state_slot},
        {CMD_REGION_AUTO, CMD_REGION_JAPAN_PAL, CMD_REGION_AUTO + core_config.region},
        {CMD_REGION_ORDER_USA_EUR_JPN, CMD_REGION_ORDER_JPN_EUR_USA,
         CMD_REGION_ORDER_USA_EUR_JPN + core_config.region_order},
        {CMD_VDP_MODE_NONE, CMD_VDP_MODE_PAL, CMD_VDP_MODE_NONE + core_config.vdp_mode},
        {CMD_CONSOLE_AUTO, CMD_CONSOLE_MEGA_DRIVE, console_item()},
        {CMD_LOCK_ON_NONE, CMD_LOCK_ON_SONIC_KNUCKLES, CMD_LOCK_ON_NONE + core_config.lock_on},
        {CMD_LIST_VIEW, CMD_GRID_VIEW, s.browser_grid_view ? CMD_GRID_VIEW : CMD_LIST_VIEW},
        {CMD_GRID_SIZE_TINY, CMD_GRID_SIZE_EXTRA_LARGE, cover_size_command(s.browser_grid_size)},
        {CMD_TOOLBAR_SMALL, CMD_TOOLBAR_LARGE, CMD_TOOLBAR_SMALL + s.toolbar_size},
        {CMD_SPACING_COMPACT, CMD_SPACING_EXPANDED, CMD_SPACING_COMPACT + s.row_density},
        {CMD_REWIND_SIZE_128, CMD_REWIND_SIZE_768, CMD_REWIND_SIZE_128 + s.rewind_size},
        {CMD_WINDOW_SIZE_1X, CMD_WINDOW_SIZE_10X, CMD_WINDOW_SIZE_1X - 1 + s.scale},
        {CMD_ASPECT_ORIGINAL, CMD_ASPECT_16_9, CMD_ASPECT_ORIGINAL + s.aspect},
        {CMD_ROTATE_NONE, CMD_ROTATE_270, CMD_ROTATE_NONE + s.rotation},
        {CMD_NTSC_OFF, CMD_NTSC_RGB, CMD_NTSC_OFF + core_config.ntsc_filter},
        {CMD_BORDERS_HIDE_ALL, CMD_BORDERS_SHOW_ALL, CMD_BORDERS_HIDE_ALL + core_config.overscan},
        {CMD_SCALING_NEAREST, CMD_SCALING_BICUBIC, CMD_SCALING_NEAREST + s.scaling_filter},
        {CMD_RENDERER_GDI, CMD_RENDERER_D3D12, CMD_RENDERER_GDI + s.renderer},
        {CMD_COLOR_CORRECTION_OFF, CMD_COLOR_CORRECTION_FULL, CMD_COLOR_CORRECTION_OFF + s.lcd_color},
        {CMD_FRAMESKIP_OFF, CMD_FRAMESKIP_75, CMD_FRAMESKIP_OFF + s.frameskip},
        {CMD_SCREENSHOT_FINAL, CMD_SCREENSHOT_RAW, CMD_SCREENSHOT_FINAL + s.screenshot_output},
        {CMD_SCANLINES_OFF, CMD_SCANLINES_100, CMD_SCANLINES_OFF + s.scanline_pct / 25},
        {CMD_THEME_SYSTEM, CMD_THEME_DIAMOND, CMD_THEME_SYSTEM + c->theme_mode},
        {CMD_STYLE_CLASSIC, CMD_STYLE_MODERN, CMD_STYLE_CLASSIC + c->ui_style},
        {CMD_INTERLACE_SINGLE, CMD_INTERLACE_DOUBLE,
         core_config.interlaced_double_height ? CMD_INTERLACE_DOUBLE : CMD_INTERLACE_SINGLE},
        {CMD_LCD_GHOSTING_OFF, CMD_LCD_GHOSTING_HEAVY, lcd_ghosting_item()},
        {CMD_SHADER_PRESET, CMD_SHADER_NONE, c->shader_chain ? CMD_SHADER_PRESET : CMD_SHADER_NONE},
        {CMD_STEREO_NARROW, CMD_STEREO_EXTRA_WIDE,
         s.stereo_width > 3 ? CMD_STEREO_NORMAL : CMD_STEREO_NARROW + s.stereo_width},
        {CMD_BASS_BOOST_OFF, CMD_BASS_BOOST_STRONG,
         s.bass_boost > 3 ? CMD_BASS_BOOST_OFF : CMD_BASS_BOOST_OFF + s.bass_boost},
        {CMD_RUN_AHEAD_OFF, CMD_RUN_AHEAD_2, CMD_RUN_AHEAD_OFF + s.run_ahead},
        {CMD_CONSOLE_MODEL_DEFAULT, CMD_CONSOLE_MODEL_2, console_model_item(c)},
        {CMD_SPEED_FASTER, CMD_SPEED_NORMAL,
         speed < 100    ? CMD_SPEED_SLOWER
         : speed == 100 ? CMD_SPEED_NORMAL
                        : CMD_SPEED_FASTER},
        {CMD_FM_YM2612_NUKED, CMD_FM_YM3438_MAME_ENHANCED, 0},
        {CMD_SAMPLE_RATE_22050, CMD_SAMPLE_RATE_48000,
         r == 22050   ? CMD_SAMPLE_RATE_22050
         : r == 44100 ? CMD_SAMPLE_RATE_44100
                      : CMD_SAMPLE_RATE_48000},
        {CMD_PORT_A_FIRST, CMD_PORT_A_LAST, CMD_PORT_A_FIRST + port_device_choice_index(0)},
        {CMD_PORT_B_FIRST, CMD_PORT_B_LAST, CMD_PORT_B_FIRST + port_device_choice_index(1)},
    };
    for (const MarkGroup &g : groups)
        if (in(id, g.first, g.last)) {
            // The FM group has 0 as its current id in the table because menu_radio_is_current
            // decides its mark; any answer other than 1 counts as unchecked.
            if (g.first == CMD_FM_YM2612_NUKED) return menu_radio_is_current(id) == 1;
            return id == g.current;
        }
    switch (id) {
    case CMD_PAUSE: return c->paused != 0;
    case CMD_RECORD_VIDEO: return c->recording == 2;
    case CMD_RECORD_AUDIO: return c->recording == 1;
    case CMD_RECORD_GIF: return c->recording == 3;
    case CMD_BOOT_BIOS: return core_config.bios != 0;
    case CMD_ADDRESS_ERRORS: return core_config.address_error != 0;
    case CMD_CD_LATENCY: return core_config.cd_latency != 0;
    case CMD_INVERT_MOUSE_Y: return core_config.invert_mouse != 0;
    case CMD_GUN_CROSSHAIR: return core_config.gun_cursor != 0;
    case CMD_PAUSE_WHEN_INACTIVE: return s.pause_on_focus_loss != 0;
    case CMD_COLUMN_NAME: return 1;
    // Entry 1 of column_hidden is the console column and entry 2 the favorite column, the reverse
    // of what the order of other lists here may suggest.
    case CMD_COLUMN_CONSOLE: return !c->column_hidden[1];
    case CMD_COLUMN_FAVORITE: return !c->column_hidden[2];
    case CMD_COLUMN_GENRE:
    case CMD_COLUMN_REGION:
    case CMD_COLUMN_FILE_SIZE:
    // The remaining columns follow from entry 3 in id order, so CMD_COLUMN_GENRE + 1 reads entry
    // 4. The ids from genre to file type must stay consecutive, or the index leaves the seven
    // entries.
    case CMD_COLUMN_FILE_TYPE: return !c->column_hidden[id - CMD_COLUMN_GENRE + 3];
    case CMD_RECENTLY_PLAYED: return s.recent_mode != 0;
    case CMD_GROUP_BY_CONSOLE: return s.group_by_console != 0;
    case CMD_LETTER_STRIP: return s.az_strip != 0;
    case CMD_GRID_LINES: return s.browser_row_lines != 0;
    case CMD_CLEAN_NAMES: return s.clean_names != 0;
    case CMD_FAVORITES_ONLY: return c->favorites_only != 0;
    // The bars are stored as hide flags while the menu items say show, so the value is inverted.
    case CMD_SHOW_TOOLBAR: return !s.hide_toolbar;
    case CMD_SHOW_FILTER_BAR: return !s.hide_filterbar;
    case CMD_SHOW_STATUS_BAR: return !s.hide_statusbar;
    case CMD_TOOLBAR_LABELS: return s.toolbar_labels != 0;
    case CMD_TOOLBAR_IN_FULLSCREEN: return s.fullscreen_toolbar != 0;
    case CMD_SHOW_SEARCH_BAR: return c->search_bar != 0;
    case CMD_FULLSCREEN: return s.fullscreen != 0;
    case CMD_FULLSCREEN_ON_LOAD: return s.fullscreen_on_load != 0;
    case CMD_ALWAYS_ON_TOP: return s.always_on_top != 0;
    case CMD_BACKGROUND_INPUT: return s.background_input != 0;
    case CMD_FLICKER_BLEND: return s.flicker_blend != 0;
    case CMD_DITHER_SMOOTH: return s.dither_smooth != 0;
    case CMD_BRIGHTEN: return s.brighten != 0;
    case CMD_DEINTERLACE: return s.deinterlacing != 0;
    case CMD_VSYNC: return s.vsync != 0;
    case CMD_SHOW_FPS: return s.show_fps != 0;
    case CMD_REWIND_ENABLE: return s.rewind_enabled != 0;
    case CMD_SMS_SIDE_BORDERS: return s.sms_show_side_border != 0;
    case CMD_GG_EXTENDED_SCREEN: return core_config.gg_extended_screen != 0;
    case CMD_SHADER_SKIP_FILTER: return s.shader_skip_filter != 0;
    case CMD_INTEGER_SCALING: return s.integer_scale != 0;
    case CMD_VRR: return c->vrr_requested != 0;
    // Also inverted: enabled is the sound switch, and Mute All is checked when it is 0.
    case CMD_MUTE_ALL: return !s.enabled;
    case CMD_OVERDRIVE: return s.overdrive != 0;
    case CMD_NORMALIZE: return s.normalize != 0;
    case CMD_MONO: return core_config.mono != 0;
    case CMD_HQ_PSG: return core_config.hq_psg != 0;
    case CMD_MUTE_FM: return s.mute_fm != 0;
    case CMD_MUTE_PSG: return s.mute_psg != 0;
    case CMD_MUTE_DAC: return s.mute_dac != 0;
    case CMD_MUTE_PWM: return s.mute_pwm != 0;
    case CMD_MUTE_CDDA: return s.mute_cdda != 0;
    // Low pass and equalizer share one field, so at most one of the two is checked and 0 leaves
    // both unchecked.
    case CMD_LOW_PASS: return core_config.low_pass_filter == 1;
    case CMD_EQUALIZER: return core_config.low_pass_filter == 2;
    case CMD_FAST_FORWARD: return c->fast_forward != 0;
    case CMD_REWIND: return c->rewind != 0;
    case CMD_AUTO_RESUME: return s.autosave != 0;
    case CMD_SHOW_MESSAGES: return s.osd != 0;
    // The flag can stay set without a game, but the item is checked only while one runs.
    case CMD_HIDE_ALL_BARS: return c->game && c->hide_all_bars;
    }
    return -1;
}

// Repeats the ranges of the group table in menu_item_checked and adds the render filters, which
// that table does not hold. A new group must be entered in both places, or its items are reported
// as ordinary check marks.
int menu_item_is_radio(int id)
{
    static const int ranges[][2] = {
        {CMD_SELECT_SLOT_0, CMD_SELECT_SLOT_9},
        {CMD_REGION_AUTO, CMD_REGION_JAPAN_PAL},
        {CMD_REGION_ORDER_USA_EUR_JPN, CMD_REGION_ORDER_JPN_EUR_USA},
        {CMD_VDP_MODE_NONE, CMD_VDP_MODE_PAL},
        {CMD_CONSOLE_AUTO, CMD_CONSOLE_MEGA_DRIVE},
        {CMD_LOCK_ON_NONE, CMD_LOCK_ON_SONIC_KNUCKLES},
        {CMD_LIST_VIEW, CMD_GRID_VIEW},
        {CMD_GRID_SIZE_TINY, CMD_GRID_SIZE_EXTRA_LARGE},
        {CMD_TOOLBAR_SMALL, CMD_TOOLBAR_LARGE},
        {CMD_SPACING_COMPACT, CMD_SPACING_EXPANDED},
        {CMD_REWIND_SIZE_128, CMD_REWIND_SIZE_768},
        {CMD_WINDOW_SIZE_1X, CMD_WINDOW_SIZE_10X},
        {CMD_ASPECT_ORIGINAL, CMD_ASPECT_16_9},
        {CMD_ROTATE_NONE, CMD_ROTATE_270},
        {CMD_NTSC_OFF, CMD_NTSC_RGB},
        {CMD_BORDERS_HIDE_ALL, CMD_BORDERS_SHOW_ALL},
        {CMD_SCALING_NEAREST, CMD_SCALING_BICUBIC},
        {CMD_RENDERER_GDI, CMD_RENDERER_D3D12},
        {CMD_COLOR_CORRECTION_OFF, CMD_COLOR_CORRECTION_FULL},
        {CMD_FRAMESKIP_OFF, CMD_FRAMESKIP_75},
        {CMD_SCREENSHOT_FINAL, CMD_SCREENSHOT_RAW},
        {CMD_SCANLINES_OFF, CMD_SCANLINES_100},
        {CMD_THEME_SYSTEM, CMD_THEME_DIAMOND},
        {CMD_STYLE_CLASSIC, CMD_STYLE_MODERN},
        {CMD_INTERLACE_SINGLE, CMD_INTERLACE_DOUBLE},
        {CMD_LCD_GHOSTING_OFF, CMD_LCD_GHOSTING_HEAVY},
        {CMD_SHADER_PRESET, CMD_SHADER_NONE},
        {CMD_STEREO_NARROW, CMD_STEREO_EXTRA_WIDE},
        {CMD_BASS_BOOST_OFF, CMD_BASS_BOOST_STRONG},
        {CMD_RUN_AHEAD_OFF, CMD_RUN_AHEAD_2},
        {CMD_CONSOLE_MODEL_DEFAULT, CMD_CONSOLE_MODEL_2},
        {CMD_SPEED_FASTER, CMD_SPEED_NORMAL},
        {CMD_FM_YM2612_NUKED, CMD_FM_YM3438_MAME_ENHANCED},
        {CMD_SAMPLE_RATE_22050, CMD_SAMPLE_RATE_48000},
        {CMD_PORT_A_FIRST, CMD_PORT_A_LAST},
        {CMD_PORT_B_FIRST, CMD_PORT_B_LAST},
        {CMD_RENDER_FILTER_NONE, CMD_RENDER_FILTER_NONE},
        {CMD_RENDER_FILTER_FIRST, CMD_RENDER_FILTER_LAST},
    };
    for (const auto &r : ranges)
        if (in(id, r[0], r[1])) return 1;
    return 0;
}

// Recent files.
void menu_recent_display_name(const char *path, char *out, int size)
{
    // Without room for even the terminator nothing is written, and out keeps what it held.
    if (size <= 0) return;
    const char *name = path ? path : "";
    // name moves behind each separator found while p runs on through the whole path, so the last
    // one wins. A path that ends in a separator gives an empty name.
    for (const char *p = name; *p; p++)
        if (*p == '\\' || *p == '/') name = p + 1;
    int limit = size - 1 < 510 ? size - 1 : 510, n = 0;
    for (const char *p = name; *p; p++) {
        // A single '&' in a menu text would underline the next letter instead of showing, so it is
        // doubled. The pair is written whole or not at all: "A&B" with size 4 gives "A&&", and
        // with size 3 only "A".
        int need = *p == '&' ? 2 : 1;
        if (n + need > limit) break;
        out[n++] = *p;
        if (*p == '&') out[n++] = '&';
    }
    out[n] = 0;
}

// A null name gives an empty string, which menu_recent_item_text takes as no console.
void menu_console_short_name(const char *name, char *out, int size)
{
    if (size <= 0) return;
    const char *src = name ? name : "";
    // "Mega Drive / Genesis" is cut to its first 10 bytes, "Mega Drive". The spaces are part of
    // the separator, so a slash inside a word does not cut.
    const char *cut = std::strstr(src, " / ");
    int len = cut ? (int)(cut - src) : (int)std::strlen(src);
    // 47 bytes and the terminator fill exactly the 48-byte buffer in menu_recent_item_text;
    // smaller buffers are respected by the next step.
    if (len > 47) len = 47;
    if (len > size - 1) len = size - 1;
    std::memcpy(out, src, (size_t)len);
    out[len] = 0;
}

// name goes in unchanged, so its '&' characters must be doubled beforehand, as
// menu_recent_display_name does. The console follows a tab, which puts it in the right-hand column
// of a Windows menu. Text that does not fit in size is cut and still terminated.
void menu_recent_item_text(int n, const char *name, const char *console, char *out, int size)
{
    // The first nine get access keys 1-9; the tenth has none and fewer spaces so
    // that the names line up.
    const char *key = n < 10 ? "&" : "";
    const char *gap = n < 10 ? "     " : "   ";
    char short_console[48];
    menu_console_short_name(console, short_console, sizeof short_console);
    if (short_console[0]) std::snprintf(out, (size_t)size, "%s%d.%s%s\t%s", key, n, gap, name, short_console);
    else std::snprintf(out, (size_t)size, "%s%d.%s%s", key, n, gap, name);
}

// Render filters.
static int icmp(const char *a, const char *b)
{
    // Ends at the first difference or when both strings end together. A string that is the
    // beginning of another sorts before it, since its terminator is the smaller value.
    for (;; a++, b++) {
        // The casts keep bytes above 127 from reaching tolower as negative numbers, for which it
        // is not defined.
        int x = std::tolower((unsigned char)*a), y = std::tolower((unsigned char)*b);
        if (x != y || !x) return x - y;
    }
}

// Each filter adds at most one entry to order, either itself or its group on first sight, so order
// and group_of need count elements and group_names RENDER_FILTER_GROUPS. Members of a group appear
// only in group_of. Example: "Zoom" without a group, then "Blur" and "Soft" in "CRT", give
// group_of -1, 0, 0 and, after sorting, order -1, 0 with a return value of 2.
int menu_render_filter_layout(int count, const char *const *names, const char *const *groups, int *order, int *group_of,
                              const char **group_names, int *group_count)
{
    // Filters past the limit are left out entirely; their group_of elements are not written.
    if (count > RENDER_FILTER_IDS) count = RENDER_FILTER_IDS;
    if (count < 0) count = 0;
    int ng = 0, n = 0;
    for (int i = 0; i < count; i++) {
        group_of[i] = -1;
        const char *g = groups ? groups[i] : nullptr;
        if (g && g[0]) {
            // Group names are compared exactly, unlike the sort below, so "CRT" and "crt" become
            // two groups.
            int k = 0;
            while (k < ng && std::strcmp(group_names[k], g)) k++;
            if (k == ng && ng < RENDER_FILTER_GROUPS) {
                // Only the pointer is kept, so the strings in groups must live as long as
                // group_names is used.
                group_names[ng++] = g;
                // The - 1 keeps group 0 apart from filter 0: group 0 is stored as -1, group 1 as
                // -2. As ng has just grown past k, the next test also files this filter as the
                // group's first member.
                order[n++] = -1 - k;
            }
            if (k < ng) {
                group_of[i] = k;
                continue;
            }
        }
        // Reached by filters without a group, and by those whose new group finds all group places
        // taken: they are listed at the top level instead of being lost.
        order[n++] = i;
    }
    // Stable insertion sort by name, case-insensitive.
    auto name_of = [&](int e) { return e >= 0 ? (names[e] ? names[e] : "") : group_names[-1 - e]; };
    for (int i = 1; i < n; i++) {
        int e = order[i], j = i;
        // Only a strictly greater name moves up, so entries with equal names keep the order in
        // which they were found.
        while (j > 0 && icmp(name_of(order[j - 1]), name_of(e)) > 0) {
            order[j] = order[j - 1];
            j--;
        }
        order[j] = e;
    }
    if (group_count) *group_count = ng;
    return n;
}

// Title.
int header_title_name(const char *overseas, const char *domestic, char *out, int size)
{
    // Only the first byte decides whether a name is usable, so a header field filled with spaces
    // is passed over in favour of the domestic one.
    const char *pick = nullptr;
    if (overseas && overseas[0] && overseas[0] != ' ') pick = overseas;
    else if (domestic && domestic[0] && domestic[0] != ' ') pick = domestic;
    if (!pick || size <= 0) {
        if (size > 0) out[0] = 0;
        return 0;
    }
    // The length is cut first and trailing spaces are removed afterwards, so a space left at the
    // cut goes too. "SONIC   " becomes 5 bytes. With size 1 the result is empty and the return
    // value 0, though a name was picked.
    int len = 0, limit = size - 1 < 63 ? size - 1 : 63;
    while (len < limit && pick[len]) len++;
    while (len > 0 && pick[len - 1] == ' ') len--;
    std::memcpy(out, pick, (size_t)len);
    out[len] = 0;
    return len > 0;
}

// High contrast.
HighContrastState high_contrast_state;

// Acts only when the state changes, so it can be called repeatedly: further calls in the same
// state return 0 and touch nothing.
int high_contrast_apply(int system_on)
{
    HighContrastState &h = high_contrast_state;
    AppSettings &s = app_settings;
    if (system_on && s.follow_high_contrast) {
        // Without this return a second call would save the forced look over the user's own, which
        // would then be lost.
        if (h.forcing) return 0;
        h.theme_mode = s.theme_mode;
        h.ui_style = s.ui_style;
        h.accent = s.accent;
        h.forcing = 1;
        s.theme_mode = 1;  // Light
        s.ui_style = 0;    // Classic
        s.accent = 0;      // Default
        theme_set_high_contrast(1);
        return 1;
    }
    // Also reached when the user turns follow_high_contrast off while Windows' high contrast is
    // still on; the look is restored then as well.
    if (!h.forcing) return 0;
    // The kept values replace whatever app_settings holds, so a look written there while forcing
    // is lost at this point.
    s.theme_mode = h.theme_mode;
    s.ui_style = h.ui_style;
    s.accent = h.accent;
    h.forcing = 0;
    theme_set_high_contrast(0);
    return 1;
}

// While forcing, app_settings holds the imposed look. Storing that directly would make it
// permanent, so code that saves the look must ask this function and the two after it.
int high_contrast_user_theme_mode(void)
{
    return high_contrast_state.forcing ? high_contrast_state.theme_mode : app_settings.theme_mode;
}
int high_contrast_user_ui_style(void)
{
    return high_contrast_state.forcing ? high_contrast_state.ui_style : app_settings.ui_style;
}
int high_contrast_user_accent(void)
{
    return high_contrast_state.forcing ? high_contrast_state.accent : app_settings.accent;
}

// Geometry.
void window_size_for_picture(const WindowSizeInput *in, int *w_out, int *h_out)
{
    // w0 remembers the picture's own width, to tell later whether the toolbar widened the window.
    int w = in->picture_w, h = in->picture_h, w0 = w;
    int dpi = in->dpi > 0 ? in->dpi : 96;
    if (in->toolbar_shown) {
        // The minimum widths are given for 96 dpi: 480 becomes 720 at 144 dpi. This minimum
        // applies only without a game; during a game only the full toolbar of the large interface
        // can widen the window.
        int m = (in->large_ui ? 564 : 480) * dpi / 96;
        if (w < m && !in->game) w = m;
        if (in->large_ui && w < in->toolbar_total_width) {
            w = in->toolbar_total_width;
            // Keeps the window at least 16 pixels narrower than the work area: with work_w 1920, a
            // toolbar of 1910 gives 1904.
            if (w >= in->work_w - 15) w = in->work_w - 16;
        }
    }
    // A widened game window also grows in height, to keep the picture's proportions: 640 by 480
    // widened to 800 becomes 600 high. The product is computed in 64 bits so that it cannot
    // overflow an int.
    if (in->game && w > w0 && w0 > 0) {
        int taller = (int)((long long)w * h / w0);
        int toolbar = in->toolbar_height_for_width ? in->toolbar_height_for_width(w) : 0;
        // The greater height is taken only if it fits the work area with the toolbar and 160
        // pixels, scaled by dpi, to spare. Otherwise the window is just wider than the picture
        // needs.
        if (in->work_h >= taller + toolbar + 160 * dpi / 96) h = taller;
    }
    *w_out = w;
    *h_out = h;
}

int window_size_correct(int outer_w, int outer_h, int client_w, int client_h, int want_w, int want_h, int *new_w,
                        int *new_h)
{
    // The height must match exactly, but a client wider than wanted is accepted, because the width
    // is only ever increased. On this return new_w and new_h are not written.
    if (client_h == want_h && client_w >= want_w) return 0;
    *new_w = want_w - client_w > 0 ? outer_w + (want_w - client_w) : outer_w;
    *new_h = outer_h + (want_h - client_h);
    return 1;
}

int menu_bar_width_of(const int *text_widths, int count, int owner_drawn)
{
    // Two items of width 30 and 50 give 40 + 74 + 94 = 208 when owner-drawn and 200 otherwise.
    // With no items the result is 40.
    int w = 40;
    for (int i = 0; i < count; i++) w += text_widths[i] + 44 - (owner_drawn ? 0 : 4);
    return w;
}
