// Command dispatch: refusals, radio groups of settings, picture adjustments, the
// Settings window's lists and the controller-port choices.
#include "commands.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/app_settings.h"
#include "core/core.h"
#include "devices/input_frame.h"
#include "base/command_ids.h"
#include "base/log.h"
#include "base/notify.h"
#include "ops/command_ops.h"

// Zero until the program installs its hooks (constant-initialised, so a static
// installer in another file may run first).
CommandHost command_host;

// Gives the address of a settings field, so a table row holds a live pointer: menu_radio_select
// writes through it and menu_radio_is_current reads the same field back.
#define S(field) &app_settings.field

// Searched in this order; the first row whose range holds the id takes it.
const RadioGroupRow radio_group_rows[RADIO_GROUP_ROWS] = {
    {CMD_STEREO_NARROW, 4, S(stereo_width), RADIO_EFFECT_AUDIO_EFFECTS},
    {CMD_MOUSE_SENSITIVITY, 5, S(mouse_sensitivity), RADIO_EFFECT_NONE},
    {CMD_GUN_OFFSET_X, 13, S(gun_offset_x2), RADIO_EFFECT_NONE},
    {CMD_VSCROLL_LIMIT, 8, S(enhanced_vscroll_limit), RADIO_EFFECT_VSCROLL_LIMIT},
    {CMD_CPU_SPEED, 8, S(cpu_speed), RADIO_EFFECT_NONE},
    {CMD_GUN_OFFSET_Y, 13, S(gun_offset_y2), RADIO_EFFECT_NONE},
    {CMD_GUN_BORDER, 5, S(gun_border), RADIO_EFFECT_CLEAR_FRAME},
    {CMD_STICK_SHAPE, 4, S(stick_shape), RADIO_EFFECT_NONE},
    {CMD_CROSSFEED, 4, S(crossfeed), RADIO_EFFECT_AUDIO_EFFECTS},
    {CMD_CROSSHAIR_SHAPE, 9, S(crosshair_shape), RADIO_EFFECT_NONE},
    {CMD_CROSSHAIR_COLOR, 6, S(crosshair_color), RADIO_EFFECT_NONE},
    {CMD_CROSSHAIR_SIZE, 4, S(crosshair_size), RADIO_EFFECT_NONE},
    {CMD_BORDER_COLOR, 7, S(border_color), RADIO_EFFECT_ADJUSTMENTS},
    {CMD_FULLSCREEN_MODE, 3, S(fullscreen_mode), RADIO_EFFECT_FULLSCREEN_MODE},
    {CMD_COVER_SHAPE, 3, S(cover_shape), RADIO_EFFECT_COVER_OPTIONS},
    {CMD_ACCENT, 21, S(accent), RADIO_EFFECT_REDRAW_WINDOWS},
    {CMD_TOOLBAR_SMALL, 3, S(toolbar_size), RADIO_EFFECT_BROWSER_RELAYOUT},
    {CMD_CURSOR_IDLE, 6, S(cursor_idle), RADIO_EFFECT_NONE},
    {CMD_FRAME_CAP, 5, S(frame_cap), RADIO_EFFECT_NONE},
    {CMD_BASS_BOOST_OFF, 4, S(bass_boost), RADIO_EFFECT_NONE},
    {CMD_STATE_BACKUP, 5, S(state_backup), RADIO_EFFECT_NONE},
    {CMD_SKIP_INTRO, 7, S(skip_intro_choice), RADIO_EFFECT_NONE},
    {CMD_RUN_AHEAD_OFF, 3, S(run_ahead), RADIO_EFFECT_NONE},
    {CMD_REWIND_SPEED, 4, S(rewind_speed), RADIO_EFFECT_NONE},
    {CMD_FAST_FORWARD_RATIO, 7, S(fast_forward_index), RADIO_EFFECT_NONE},
    {CMD_MESSAGE_POSITION, 4, S(message_position), RADIO_EFFECT_VIDEO_INVALIDATE},
    {CMD_MESSAGE_SECONDS, 7, S(message_seconds), RADIO_EFFECT_NONE},
    {CMD_AUDIO_BACKEND, 4, S(backend), RADIO_EFFECT_AUDIO_BACKEND},
    {CMD_FONT_SIZE, 4, S(font_size), RADIO_EFFECT_OSD_FONT},
    {CMD_FONT_COLOR, 8, S(font_color), RADIO_EFFECT_VIDEO_INVALIDATE},
    {CMD_MESSAGES_SHOWN, 7, S(messages_shown), RADIO_EFFECT_VIDEO_INVALIDATE},
    {CMD_COLOR_CORRECTION_OFF, 3, S(lcd_color), RADIO_EFFECT_ADJUSTMENTS},
    {CMD_SCALING_NEAREST, 5, S(scaling_filter), RADIO_EFFECT_SCALING_FILTER},
    {CMD_FRAME_RATE_POSITION, 4, S(frame_rate_position), RADIO_EFFECT_VIDEO_INVALIDATE},
    {CMD_STYLE_CLASSIC, 2, S(ui_style), RADIO_EFFECT_UI_STYLE},
};

#undef S

// Pixel sizes in ascending order. The position is both the offset from CMD_GRID_SIZE_TINY and the
// choice number passed with RADIO_EFFECT_COVER_SIZE, while the setting itself stores the pixels.
const int cover_sizes[COVER_SIZE_COUNT] = {48, 64, 96, 128, 176, 216, 256};

// Maps any stored pixel size to the command of the nearest listed size, so a value outside the
// list still marks a menu item. For example 100 gives the item for 96.
int cover_size_command(int pixels)
{
    int best = 0;
    for (int i = 1; i < COVER_SIZE_COUNT; i++) {
        long d = (long)pixels - cover_sizes[i], db = (long)pixels - cover_sizes[best];
        // The strict comparison leaves a tie with the smaller size: 80 is 16 away from both 64 and
        // 96, and 64 is kept.
        if ((d < 0 ? -d : d) < (db < 0 ? -db : db)) best = i;
    }
    return CMD_GRID_SIZE_TINY + best;
}

// Returns the first matching row, or null when the id lies in no row; the range runs from first_id
// up to but not including first_id + count.
static const RadioGroupRow *radio_row_of(int id)
{
    for (const RadioGroupRow &r : radio_group_rows)
        if (id >= r.first_id && id < r.first_id + r.count) return &r;
    return nullptr;
}

// Stores the choice an id stands for and starts its effect. Returns 1 when the id was taken and 0
// when it is no radio choice handled here, which lets command_dispatch pass it on to the action
// hook. Saving and the menu refresh are left to the caller.
int menu_radio_select(int id)
{
    // Cover sizes are kept out of the table because their setting holds pixels, whereas a table
    // row can only store the offset of the id.
    if (id >= CMD_GRID_SIZE_TINY && id < CMD_GRID_SIZE_TINY + COVER_SIZE_COUNT) {
        app_settings.browser_grid_size = cover_sizes[id - CMD_GRID_SIZE_TINY];
        if (command_host.radio_effect) command_host.radio_effect(RADIO_EFFECT_COVER_SIZE, id - CMD_GRID_SIZE_TINY);
        return 1;
    }
    const RadioGroupRow *row = radio_row_of(id);
    if (!row) return 0;
    // The offset in the group is the stored value, so the order of the command ids fixes the
    // meaning of saved settings: first_id + 2 stores 2.
    int choice = id - row->first_id;
    *row->setting = choice;
    // Effects on records this module can reach are applied here; the rest belong
    // to the video, sound, browser and theme modules.
    if (row->effect == RADIO_EFFECT_VSCROLL_LIMIT) {
        // Changes a copy of the whole configuration and hands it back through core_config_set, so
        // the other fields keep their present values.
        CoreConfig c = core_config;
        // The eight choices 0 to 7 become steps 2, 4, 6 up to 16.
        c.enhanced_vscroll_step = (uint8_t)(choice * 2 + 2);
        core_config_set(&c);
    }
    // Spreads the one choice over two flags: 0 clears both, 1 sets only fullscreen_exclusive, 2
    // sets both. This has to happen before the hook below, which may read them.
    if (row->effect == RADIO_EFFECT_FULLSCREEN_MODE) {
        app_settings.fullscreen_exclusive = choice > 0;
        app_settings.fullscreen_true_exclusive = choice == 2;
    }
    // Runs last, when the setting and everything derived from it are already in place. A missing
    // hook does not undo the choice; it is still stored and reported as taken.
    if (command_host.radio_effect && row->effect != RADIO_EFFECT_NONE) command_host.radio_effect(row->effect, choice);
    return 1;
}

// A radio setting outside the table: ids first .. first + count - 1, current id.
static int radio_answer(int id, int first, int count, int current)
{
    // -2 means the id belongs to another group, which keeps it apart from 0, an item of this group
    // that is not the current one.
    if (id < first || id >= first + count) return -2;
    return id == current ? 1 : 0;
}

// Finds the sample rate item to mark. A nonzero rate forced by the game wins over the setting, and
// a rate other than 22050 or 44100 falls to the 48000 item.
static int sample_rate_current(void)
{
    int rate = command_host.game_forced_rate ? command_host.game_forced_rate() : 0;
    if (!rate) rate = app_settings.sample_rate;
    return rate == 22050 ? CMD_SAMPLE_RATE_22050 : rate == 44100 ? CMD_SAMPLE_RATE_44100 : CMD_SAMPLE_RATE_48000;
}

// Answers 1 for the current item of a group, 0 for another item of a group and -1 for an id that
// is in no radio group. A new radio group outside the table needs a row here to get its mark.
int menu_radio_is_current(int id)
{
    const RadioGroupRow *row = radio_row_of(id);
    if (row) return *row->setting == id - row->first_id ? 1 : 0;
    // Each row holds the first id, the number of ids and the id that is current now. The array is
    // built on every call because the third column is worked out from live settings. For the FM
    // unit, mode 2 is the automatic item, and modes 0 and 1 count up from CMD_FM_UNIT_OFF.
    const int groups[][3] = {
        {CMD_LOCK_ON_NONE, 4, CMD_LOCK_ON_NONE + core_config.lock_on},
        {CMD_FM_YM2612_NUKED, 5, fm_chip_current()},
        {CMD_SAMPLE_RATE_22050, 3, sample_rate_current()},
        {CMD_SCREENSHOT_FINAL, 3, CMD_SCREENSHOT_FINAL + app_settings.screenshot_output},
        {CMD_SCREENSHOT_SIZE_1X, 4, CMD_SCREENSHOT_SIZE_1X + app_settings.screenshot_size},
        {CMD_REWIND_SIZE_128, 4, CMD_REWIND_SIZE_128 + app_settings.rewind_size},
        {CMD_FM_UNIT_AUTO, 3,
         core_config.ym2413_mode == 2 ? CMD_FM_UNIT_AUTO : CMD_FM_UNIT_OFF + core_config.ym2413_mode},
        {CMD_OPLL_NUKED, 2, core_config.opll_nuked ? CMD_OPLL_NUKED : CMD_OPLL_MAME},
        {CMD_UI_SIZE_NORMAL, 2, app_settings.large_ui ? CMD_UI_SIZE_LARGE : CMD_UI_SIZE_NORMAL},
        {CMD_GRID_SIZE_TINY, COVER_SIZE_COUNT, cover_size_command(app_settings.browser_grid_size)},
        {CMD_RECORDING_SIZE_1X, 4, CMD_RECORDING_SIZE_1X + app_settings.recording_size},
        {CMD_RECORDING_QUALITY, 5, CMD_RECORDING_QUALITY + app_settings.recording_quality},
        {CMD_RECORDING_SHAPE, 3, CMD_RECORDING_SHAPE + app_settings.recording_tv_shape},
    };
    for (const auto &g : groups) {
        int a = radio_answer(id, g[0], g[1], g[2]);
        if (a != -2) return a;
    }
    return -1;
}

// Both ends belong to the range, unlike the first and count pairs of the radio groups. A single
// command is written with the same id twice.
struct IdRange {
    int first, last;
};

static int in_ranges(int id, const IdRange *ranges, int count)
{
    for (int i = 0; i < count; i++)
        if (id >= ranges[i].first && id <= ranges[i].last) return 1;
    return 0;
}

// Options that the 32X core library runs without: its own input and sound.
static const IdRange unavailable_32x[] = {
    {CMD_LOCK_ON_NONE, CMD_LOCK_ON_SONIC_KNUCKLES},
    {CMD_BOOT_BIOS, CMD_ADDRESS_ERRORS},
    {CMD_CD_LATENCY, CMD_GUN_CROSSHAIR},
    {CMD_GG_EXTENDED_SCREEN, CMD_GG_EXTENDED_SCREEN},
    {CMD_GUN_BORDER, CMD_GUN_BORDER + 4},
    {CMD_SMS_SIDE_BORDERS, CMD_SMS_SIDE_BORDERS},
    {CMD_PORT_A_FIRST, CMD_PORT_A_LAST},
    {CMD_PORT_B_FIRST, CMD_PORT_B_LAST},
    {CMD_MOUSE_SENSITIVITY, CMD_MOUSE_SENSITIVITY + 4},
    {CMD_FM_UNIT_AUTO, CMD_FM_UNIT_ON},
    {CMD_OPLL_NUKED, CMD_OPLL_MAME},
    {CMD_CROSSHAIR_COLOR, CMD_CROSSHAIR_COLOR_LAST},
    {CMD_CROSSHAIR_SIZE, CMD_CROSSHAIR_SIZE_LAST},
    {CMD_CROSSHAIR_SHAPE, CMD_CROSSHAIR_SHAPE + 8},
    {CMD_NO_SPRITE_LIMIT, CMD_CD_IMAGE_CACHE},
    {CMD_GUN_OFFSET_X, CMD_GUN_OFFSET_X + 12},
    {CMD_GUN_OFFSET_Y, CMD_GUN_OFFSET_Y + 12},
};

// Commands that would make the two netplay machines differ.
static const IdRange refused_in_netplay[] = {
    {CMD_LOAD_STATE, CMD_SAVE_STATE},
    {CMD_MANAGE_STATES, CMD_MANAGE_STATES},
    {CMD_SELECT_SLOT_0, CMD_SELECT_SLOT_9},
    {CMD_PAUSE, CMD_HARD_RESET},
    {CMD_REGION_AUTO, CMD_REGION_JAPAN_PAL},
    {CMD_CONSOLE_AUTO, CMD_CONSOLE_MEGA_DRIVE},
    {CMD_LOCK_ON_NONE, CMD_LOCK_ON_SONIC_KNUCKLES},
    {CMD_BOOT_BIOS, CMD_ADDRESS_ERRORS},
    {CMD_CHEATS, CMD_CD_LATENCY},
    {CMD_CHEAT_SEARCH, CMD_CHEAT_SEARCH},
    {CMD_UNDO_LOAD_STATE, CMD_UNDO_LOAD_STATE},
    {CMD_VDP_MODE_NONE, CMD_VDP_MODE_PAL},
    {CMD_DEINTERLACE, CMD_DEINTERLACE},
    {CMD_LOW_PASS, CMD_HQ_PSG},
    {CMD_FM_YM2612_NUKED, CMD_FM_YM3438_MAME_ENHANCED},
    {CMD_SAMPLE_RATE_22050, CMD_SAMPLE_RATE_48000},
    {CMD_INTERLACE_SINGLE, CMD_INTERLACE_DOUBLE},
    {CMD_CONTROLS, CMD_CONTROLS},
    {CMD_PORT_A_FIRST, CMD_PORT_A_LAST},
    {CMD_PORT_B_FIRST, CMD_PORT_B_LAST},
    {CMD_SAVE_CURRENT_SLOT, CMD_PREVIOUS_SLOT},
    {CMD_LOAD_SLOT_0, CMD_UNDO_SAVE_STATE},
    {CMD_REWIND, CMD_FAST_FORWARD},
    {CMD_LOAD_STATE_FILE, CMD_SAVE_STATE_FILE},
    {CMD_CHANGE_DISC, CMD_CHANGE_DISC},
    {CMD_SPEED_FASTER, CMD_SPEED_NORMAL},
    {CMD_PAUSE_MENU, CMD_PAUSE_MENU},
    {CMD_STORYWARE_NEXT_PAGE, CMD_STORYWARE_PREVIOUS_PAGE},
    {CMD_CONSOLE_MODEL_DEFAULT, CMD_CONSOLE_MODEL_2},
    {CMD_LOAD_BACKUP_NEWEST, CMD_LOAD_BACKUP_THIRD},
    {CMD_HQ_FM, CMD_HQ_FM},
    {CMD_FM_UNIT_AUTO, CMD_FM_UNIT_ON},
    {CMD_OPLL_NUKED, CMD_OPLL_MAME},
    {CMD_EQUALIZER, CMD_EQUALIZER},
    {CMD_LOCK_UPS, CMD_CD_IMAGE_CACHE},
    {CMD_MEGACD_BIOS_USA, CMD_MEGACD_BIOS_JAPAN},
    {CMD_REGION_ORDER_USA_EUR_JPN, CMD_REGION_ORDER_JPN_EUR_USA},
};

// Tells only whether the id is in the list, not whether a 32X game is running; command_dispatch
// checks that first. An id that is missing from the list is let through.
int command_unavailable_32x(int id)
{
    return in_ranges(id, unavailable_32x, (int)(sizeof unavailable_32x / sizeof unavailable_32x[0]));
}

// Like the 32X check, this looks at the list alone, and the caller must know that netplay is
// active. A new command that changes emulation has to be added to the list to be refused.
int command_refused_in_netplay(int id)
{
    return in_ranges(id, refused_in_netplay, (int)(sizeof refused_in_netplay / sizeof refused_in_netplay[0]));
}

// Picture adjustments.
struct PictureAdjust {
    int id;
    // Points straight at the live setting, so get and set need no switch over the ids.
    int32_t *setting;
    // The limits must be multiples of step, because picture_adjust_set rounds first and clamps
    // afterwards; otherwise a clamped value would fall between two steps.
    int min, max, def, step;
};
static const PictureAdjust picture_adjusts[] = {
    {CMD_PICTURE_BRIGHTNESS, &app_settings.brightness_pct, -50, 50, 0, 5},
    {CMD_PICTURE_CONTRAST, &app_settings.contrast_pct, 50, 150, 100, 10},
    {CMD_PICTURE_SATURATION, &app_settings.saturation_pct, 0, 200, 100, 10},
    {CMD_PICTURE_GAMMA, &app_settings.gamma_pct, 50, 150, 100, 10},
    {CMD_PICTURE_HUE, &app_settings.hue_degrees, -30, 30, 0, 10},
};

// Null for an id that is no picture adjustment; the callers turn that into 0 or do nothing.
static const PictureAdjust *picture_adjust_of(int id)
{
    for (const PictureAdjust &p : picture_adjusts)
        if (p.id == id) return &p;
    return nullptr;
}

// Repeats the step column of picture_adjusts, so a change to one needs the same change to the
// other. An unknown id gets 10.
int picture_adjust_step(int id) { return id == CMD_PICTURE_BRIGHTNESS ? 5 : 10; }

// Each output pointer may be null when the caller does not need that value. For an unknown id the
// result is 0 and the outputs are left untouched.
int picture_adjust_range(int id, int *min_out, int *max_out, int *default_out)
{
    const PictureAdjust *p = picture_adjust_of(id);
    if (!p) return 0;
    if (min_out) *min_out = p->min;
    if (max_out) *max_out = p->max;
    if (default_out) *default_out = p->def;
    return 1;
}

// Returns 0 for an unknown id, which is also a valid brightness, saturation or hue;
// picture_adjust_range tells the two cases apart.
int picture_adjust_get(int id)
{
    const PictureAdjust *p = picture_adjust_of(id);
    return p ? *p->setting : 0;
}

// Stores the value rounded to a step and kept within the limits, then has the picture updated. It
// does not save the settings: picture_adjust_commit does that once the value is final.
void picture_adjust_set(int id, int value)
{
    const PictureAdjust *p = picture_adjust_of(id);
    if (!p) return;
    // Round to the nearest step, halves away from zero; the wide type keeps the
    // half step from overflowing at the ends of int.
    long long v = value, half = p->step / 2;
    // Division drops the fraction towards zero, so the half step must carry the sign of the value.
    // Contrast 105 becomes 110 and stays 110, while 104 becomes 109 and then 100. Hue -15 becomes
    // -20 and stays there.
    v += v < 0 ? -half : half;
    v = v / p->step * p->step;
    if (v < p->min) v = p->min;
    if (v > p->max) v = p->max;
    *p->setting = (int32_t)v;
    if (command_host.video_invalidate_adjustments) command_host.video_invalidate_adjustments();
}

void picture_adjust_commit(void)
{
    if (command_host.settings_save) command_host.settings_save();
}

// Settings window lists.
static void copy_text(char *out, int size, const char *text)
{
    // Without room for even the ending NUL nothing is written. Otherwise the text is cut to size -
    // 1 characters and always ended, and null counts as empty text.
    if (size <= 0) return;
    int n = 0;
    for (const char *p = text ? text : ""; *p && n < size - 1; p++) out[n++] = *p;
    out[n] = 0;
}

static int ieq(const char *a, const char *b)
{
    // The cast is needed because tolower is undefined for negative values, which a plain char can
    // hold for bytes above 127.
    for (; *a && *b; a++, b++)
        if (std::tolower((unsigned char)*a) != std::tolower((unsigned char)*b)) return 0;
    // At least one text has ended here, so they are equal only when both have; "Auto" does not
    // match "Automatic".
    return *a == *b;
}

// Fills items with a fixed first entry followed by the names found, and returns how many were
// written. Names sit one place further on in items than in the scratch list, hence the i + 1
// wherever current is set. The scratch lists are static and shared by all calls, so two calls must
// not run at the same time.
int settings_list_items(int list_id, char (*items)[SETTINGS_LIST_ITEM], int capacity, int *current)
{
    int cur = 0, n = 0;
    if (current) *current = 0;
    if (!items || capacity < 1) return 0;
    // Items past the first are gathered in a scratch list so that a small
    // capacity only limits what is copied out.
    static char names[64][SETTINGS_LIST_ITEM];
    // Language files alongside names, but one place behind: files[0] belongs to names[1], because
    // names[0] is the built-in English.
    static char files[32][SETTINGS_LIST_ITEM];
    int extra = 0;
    const char *first = nullptr;
    switch (list_id) {
    case CMD_SOUND_DEVICE_FIRST:
        first = "Windows Default";
        if (command_host.audio_list_devices) extra = command_host.audio_list_devices(names, 16);
        break;
    case CMD_RESOLUTION_FIRST: {
        first = "Desktop Resolution";
        int modes[59][2];
        if (command_host.monitor_list_modes) extra = command_host.monitor_list_modes(modes, 59);
        // Cut here already, ahead of the common limit below, because the loops that follow read
        // the local modes array.
        if (extra > 59) extra = 59;
        for (int i = 0; i < extra; i++)
            std::snprintf(names[i], SETTINGS_LIST_ITEM, "%d x %d", modes[i][0], modes[i][1]);
        // Only an exact match of width and height selects a mode; otherwise the desktop resolution
        // stays current.
        for (int i = 0; i < extra; i++)
            if (modes[i][0] == app_settings.fullscreen_width && modes[i][1] == app_settings.fullscreen_height) {
                cur = i + 1;
                break;
            }
        break;
    }
    case CMD_MONITOR_FIRST:
        first = "Current Monitor";
        if (command_host.monitor_list_names) extra = command_host.monitor_list_names(names, 8);
        break;
    case CMD_ADAPTER_FIRST:
        first = "Auto";
        if (command_host.d3d_list_adapters) extra = command_host.d3d_list_adapters(names, 8);
        break;
    case CMD_LANGUAGE_SYSTEM:
        first = "System";
        std::snprintf(names[0], SETTINGS_LIST_ITEM, "English");
        extra = 1;
        if (command_host.language_files) {
            // Room for 30 files after English makes 31 names, the limit used for this list below.
            int k = command_host.language_files(names + 1, files, 30);
            if (k > 30) k = 30;
            if (k > 0) extra += k;
        }
        break;
    default: return 0;
    }
    // These limits equal the capacity given to each hook, plus English for the languages. They
    // must change together, since a hook's count is not trusted beyond what it had room to fill.
    int limit = list_id == CMD_SOUND_DEVICE_FIRST ? 16
                : list_id == CMD_RESOLUTION_FIRST ? 59
                : list_id == CMD_LANGUAGE_SYSTEM  ? 31
                                                  : 8;
    if (extra < 0) extra = 0;
    if (extra > limit) extra = limit;
    // Ends every entry by force, so the comparisons and copies below cannot run past an entry that
    // a hook filled to the brim.
    for (int i = 0; i < extra; i++) names[i][SETTINGS_LIST_ITEM - 1] = 0;
    for (int i = 0; i < 32; i++) files[i][SETTINGS_LIST_ITEM - 1] = 0;

    // Compares only as many characters as the saved name has, so a saved "Speakers" matches a
    // listed "Speakers (USB)". The first match wins, and without one the default device is
    // current.
    if (list_id == CMD_SOUND_DEVICE_FIRST && app_settings.device[0]) {
        size_t len = std::strlen(app_settings.device);
        for (int i = 0; i < extra; i++)
            if (!std::strncmp(names[i], app_settings.device, len)) {
                cur = i + 1;
                break;
            }
    } else if (list_id == CMD_MONITOR_FIRST) {
        // The hook counts monitors from 0 and the list has its fixed entry there, hence the + 1.
        // An index of -1, or one past the names found, becomes the fixed entry.
        cur = command_host.monitor_fullscreen_index ? command_host.monitor_fullscreen_index() + 1 : 0;
        if (cur < 0 || cur > extra) cur = 0;
    } else if (list_id == CMD_ADAPTER_FIRST && app_settings.adapter[0]) {
        for (int i = 0; i < extra; i++)
            if (ieq(names[i], app_settings.adapter)) {
                cur = i + 1;
                break;
            }
    } else if (list_id == CMD_LANGUAGE_SYSTEM) {
        const char *lang = app_settings.language;
        // Starts from System for an empty setting and from English for any other; a matching
        // language file then replaces this. A saved language whose file is gone therefore shows as
        // English.
        cur = (!lang[0] || ieq(lang, "System")) ? 0 : 1;
        for (int i = 1; i < extra; i++)
            if (!std::strcmp(files[i - 1], lang)) {
                cur = i + 1;
                break;
            }
    }

    n = 1 + extra;
    copy_text(items[0], SETTINGS_LIST_ITEM, first);
    if (capacity < 2) n = 1;
    if (n > capacity) n = capacity;
    for (int i = 1; i < n; i++) copy_text(items[i], SETTINGS_LIST_ITEM, names[i - 1]);
    // When the current item did not fit into the caller's capacity, the first entry is reported,
    // so the index always names an item that was copied.
    if (cur >= n) cur = 0;
    if (current) *current = cur;
    return n;
}

// Controller ports.
const uint8_t port_a_kinds[PORT_CHOICES] = {0, 1, 2, 5, 6, 7, 8, 9, 10, 13, 14, 12, 11};
// The position is the choice in the list and the value is the kind held in input_state.system. The
// lists differ: kinds 9 and 10 exist only for port A, 3 and 4 only for port B, so position 3 means
// kind 5 on A but kind 3 on B.
const uint8_t port_b_kinds[PORT_CHOICES] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 13, 14, 12, 11};

// Finds the place of the connected kind in the list of its own port: kind 7 is at 5 on port A and
// at 7 on port B. A bad port or a kind missing from the list gives 1.
int port_device_choice_index(int port)
{
    if (port < 0 || port > 1) return 1;
    const uint8_t *list = port == 0 ? port_a_kinds : port_b_kinds;
    for (int i = 0; i < PORT_CHOICES; i++)
        if (list[i] == input_state.system[port]) return i;
    return 1;
}

// Messages and texts.
void menu_text_plain(const char *text, char *out, int size)
{
    // Turns a menu label into plain text: a single & is dropped, && becomes one &, and the
    // shortcut after the tab is left out. "&Save State\tF5" gives "Save State".
    if (size <= 0) return;
    int n = 0;
    for (const char *p = text ? text : ""; *p && *p != '\t' && n < size - 1; p++) {
        if (*p == '&') {
            if (p[1] != '&') continue;
            p++;
        }
        out[n++] = *p;
    }
    out[n] = 0;
}

// Words the message for a changed menu mark, returning 0 when there is nothing to say. A toggle
// names itself with On or Off; a radio item is named after its parent menu. Neutral items count as
// radio choices even when not flagged so, which gives "Bass Boost: Off" instead of "Off: On".
int command_option_message(const char *parent, const char *item, int is_radio, int now_checked, char *out, int size)
{
    static const char *const neutral[] = {"None", "Off", "Auto", "Default"};
    int plain_toggle = !is_radio;
    for (const char *w : neutral)
        if (ieq(item, w)) plain_toggle = 0;
    if (plain_toggle) {
        std::snprintf(out, (size_t)size, "%s: %s", item, now_checked ? "On" : "Off");
        return 1;
    }
    // A choice that lost its mark is not reported, and out is left unwritten.
    if (!now_checked) return 0;
    std::snprintf(out, (size_t)size, "%s: %s", parent, item);
    return 1;
}

// Wraps command_dispatch with a log line and a message for a changed option. It compares the menu
// item before and after, so commands need no message code of their own for a plain change of mark.
void command_run(int id)
{
    MenuItemState before = {};
    int have_menu = command_host.menu_item_state && command_host.menu_item_state(id, &before);
    // Remembered so that a command which shows its own notice, including a refusal, does not get a
    // second message on top.
    int notes = notify_count;
    const char *sep = (before.parent[0] && before.text[0]) ? " > " : "";
    log_printf("Command %d: %s%s%s", id, before.parent, sep, before.text);

    command_dispatch(id);

    if (!app_settings.option_messages || !have_menu || !before.in_menu || notify_count != notes) return;
    MenuItemState after = {};
    // The hook needs no null check here, because have_menu is set only when it exists. An
    // unchanged mark, as when the current radio item is chosen again, gives no message.
    if (!command_host.menu_item_state(id, &after) || after.checked == before.checked) return;
    char message[600];
    if (command_option_message(after.parent, after.text, after.radio, after.checked, message, sizeof message))
        notify("%s", message);
}

// Commands sent through command_ops.run then get the logging and option messages of command_run,
// which a direct call to command_dispatch does not give.
void command_ops_bind(void) { command_ops.run = command_run; }

static void refresh_and_save(void)
{
    if (command_host.menu_refresh_state) command_host.menu_refresh_state();
    if (command_host.settings_save) command_host.settings_save();
}

static int theme_command(int id)
{
    return id == CMD_STYLE_CLASSIC || id == CMD_STYLE_MODERN || (id >= CMD_ACCENT && id <= CMD_ACCENT_LAST) ||
           (id >= CMD_THEME_SYSTEM && id <= CMD_THEME_DIAMOND);
}

// Passes a command through a fixed series of stages, and the first that takes or refuses it ends
// the work. A missing hook never makes a stage fall through once the id has matched it.
void command_dispatch(int id)
{
    if (id >= CMD_DRIVE_FIRST && id <= CMD_DRIVE_LAST) {
        if (command_host.open_drive_disc) command_host.open_drive_disc(id - CMD_DRIVE_FIRST);
        return;
    }
    // The hook decides whether the id is a language and fills in its name. The setting is stored
    // and saved before language_chosen runs, so that hook finds the new language in place.
    char language[96];
    if (command_host.language_for_command && command_host.language_for_command(id, language, sizeof language)) {
        copy_text(app_settings.language, (int)sizeof app_settings.language, language);
        if (command_host.settings_save) command_host.settings_save();
        if (command_host.language_chosen) command_host.language_chosen();
        return;
    }
    // The setting is left alone, and the menu is refreshed so that its marks show the unchanged
    // state.
    if (app_settings.follow_high_contrast && theme_command(id)) {
        notify("Turn off High Contrast Mode (Settings > General) to change this");
        if (command_host.menu_refresh_state) command_host.menu_refresh_state();
        return;
    }
    if (id == CMD_HIGH_CONTRAST || id == CMD_HIDE_ALL_BARS || id == CMD_KEEP_ASPECT || id == CMD_FACTORY_RESET) {
        if (command_host.early_command) command_host.early_command(id);
        return;
    }
    if (command_host.lib32x_active && command_host.lib32x_active() && command_unavailable_32x(id)) {
        notify("Not available for 32X games");
        return;
    }
    // Both refusals must stay ahead of menu_radio_select, which writes the setting at once; some
    // radio groups, such as the lock-on and crosshair ids, are in these lists.
    if (command_host.netplay_active && command_host.netplay_active() && command_refused_in_netplay(id)) {
        notify("Not available during netplay");
        return;
    }
    // Reached only by commands that were not refused, so a refused one leaves the pointer as it
    // was.
    if (command_host.release_pointer) command_host.release_pointer();
    if (menu_radio_select(id)) {
        refresh_and_save();
        return;
    }
    // Receives everything left over, including radio groups without a table row such as lock-on
    // and sample rate. Refreshing the menu and saving are not done here for these commands.
    if (command_host.action) command_host.action(id);
}
