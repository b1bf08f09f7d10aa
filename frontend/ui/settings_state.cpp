/*
 * Tells whether the command behind a setting shows as checked or greyed, and lists the commands
 * that put settings back. What it knows of the program comes through the callbacks of
 * SettingsStateSource. A state query goes from availability to the on/off table, the special
 * rules, the radio callback and last the menu, and the first to answer decides. The two list
 * builders compare the values stored in the rows and only write command numbers; running them is
 * left to the caller. Run-time lists are kept in a cache that the caller owns and clears.
 */
#include "settings_state.h"

#include <cstring>

#include "base/command_ids.h"

namespace {

// Commands that show one on/off setting.
struct OnOff {
    int command;
    const char *key;
};
const OnOff on_off[] = {
    {CMD_SINGLE_INSTANCE, "single_instance"},
    {CMD_CRASH_REPORT, "crash_report"},
    {CMD_KEEP_AWAKE, "keep_awake"},
    {CMD_ENABLE_LOG, "log"},
    {CMD_PAUSE_ON_PAD_DISCONNECT, "pause_on_pad_disconnect"},
    {CMD_NORMALIZE, "normalize"},
    {CMD_OVERDRIVE, "overdrive"},
    {CMD_OPTION_MESSAGES, "option_messages"},
    {CMD_CONFINE_MOUSE, "confine_mouse"},
    {CMD_CONFIRM_EXIT, "confirm_exit"},
    {CMD_SMS_SIDE_BORDERS, "sms_show_side_border"},
    {CMD_SHOW_MESSAGES, "osd"},
    {CMD_SHOW_FPS, "show_fps"},
    {CMD_ALT_TIMING, "alt_timing"},
    {CMD_REWIND_ENABLE, "rewind_enabled"},
    {CMD_HIGH_CONTRAST, "follow_high_contrast"},
    {CMD_KEEP_ASPECT, "keep_aspect"},
    {CMD_COVER_CACHE, "cover_cache"},
    {CMD_COVER_CARD, "cover_card"},
    {CMD_CONSOLE_BADGE, "console_badge"},
    {CMD_REGION_FLAGS, "region_flags"},
    {CMD_COLOR_ICONS, "color_icons"},
    {CMD_COVER_ROUND, "cover_round"},
    {CMD_FLICKER_BLEND, "flicker_blend"},
    {CMD_DITHER_SMOOTH, "dither_smooth"},
    {CMD_HQ_FM, "hq_fm"},
    {CMD_GG_EXTENDED_SCREEN, "gg_extended_screen"},
    {CMD_BOOT_BIOS, "bios"},
    {CMD_ADDRESS_ERRORS, "address_error"},
    {CMD_CD_LATENCY, "cd_latency"},
    {CMD_CD_IMAGE_CACHE, "cd_image_cache"},
    {CMD_ENHANCED_VSCROLL, "enhanced_vscroll"},
    {CMD_GUN_CROSSHAIR, "gun_cursor"},
    {CMD_INVERT_MOUSE_Y, "invert_mouse"},
    {CMD_LOCK_UPS, "lock_ups"},
};

// Choices greyed under high contrast, showing the user's own choice.
struct UserChoice {
    // The stored value counts from first, so the commands from first to last must be consecutive
    // and in the order of the values.
    int first, last;
    const char *key;
};
const UserChoice user_choices[] = {
    {CMD_STYLE_CLASSIC, CMD_STYLE_MODERN, "user_ui_style"},
    {CMD_ACCENT, CMD_ACCENT_LAST, "user_accent"},
    {CMD_THEME_SYSTEM, CMD_THEME_DIAMOND, "user_theme_mode"},
};

int checked_if(int on) { return on ? SETTINGS_STATE_CHECKED : 0; }

// Only a positive answer counts as checked; settings_command_state reads a negative one as no
// answer.
int radio_check(const SettingsStateSource &s, int command)
{
    return checked_if(s.radio_is_current && s.radio_is_current(command) > 0);
}

int value(const SettingsStateSource &s, const char *name) { return s.value ? s.value(name) : 0; }

// Rules for commands whose state depends on more than one on/off value. Greyed and checked are
// separate bits, so a setting that can't be changed now may still show its choice.
int own_rule(const SettingsStateSource &s, int id)
{
    const int greyed = SETTINGS_STATE_GREYED;
    switch (id) {
    case CMD_MUTE_UNFOCUSED:
        // Greyed while the game pauses on focus loss, since muting then has nothing to do; active
        // netplay lifts that.
        return checked_if(value(s, "mute_unfocused")) |
               (value(s, "pause_on_focus_loss") && !value(s, "netplay_active") ? greyed : 0);
    case CMD_INTERLACE_SINGLE:
    case CMD_INTERLACE_DOUBLE:
        if (!value(s, "deinterlacing"))
            return checked_if(!value(s, "interlaced_double_height") == (id == CMD_INTERLACE_SINGLE));
        // With deinterlacing on, both are greyed and the mark follows the saved mode instead.
        return greyed | checked_if(!value(s, "deinterlacing_saved_mode") == (id == CMD_INTERLACE_SINGLE));
    case CMD_NO_SPRITE_LIMIT: return checked_if(value(s, "no_sprite_limit"));
    case CMD_SMOOTH_MOTION: return checked_if(value(s, "sync_display")) | (value(s, "vsync") ? 0 : greyed);
    case CMD_COVER_CAPTION: return checked_if(!value(s, "hide_names"));
    case CMD_SHADER_PARAMS: return value(s, "shader_param_count") ? 0 : greyed;
    case CMD_SHADER_SKIP_FILTER:
        return checked_if(value(s, "shader_skip_filter")) | (value(s, "shader_preset_set") ? 0 : greyed);
    case CMD_BEZEL_IMAGE:
    case CMD_CONTROLS_EXTRAS: return 0;
    case CMD_REMOVE_BEZEL: return value(s, "bezel_set") ? 0 : greyed;
    case CMD_EQUALIZER: return checked_if(value(s, "audio_filter_kind") == 2);
    case CMD_UI_SIZE_NORMAL:
    case CMD_UI_SIZE_LARGE: return radio_check(s, id) | (value(s, "game_running") ? greyed : 0);
    default: break;
    }
    // The range tests from here on need the commands of each group to be numbered without foreign
    // ones in between.
    if (id >= CMD_VSCROLL_LIMIT && id <= CMD_VSCROLL_LIMIT_LAST)
        return radio_check(s, id) | (value(s, "enhanced_vscroll") ? 0 : greyed);
    if (id >= CMD_SCALING_NEAREST && id <= CMD_SCALING_BICUBIC)
        return radio_check(s, id) | (value(s, "shader_preset_in_use") ? greyed : 0);
    if ((id >= CMD_CROSSHAIR_COLOR && id <= CMD_CROSSHAIR_COLOR_LAST) ||
        (id >= CMD_CROSSHAIR_SIZE && id <= CMD_CROSSHAIR_SIZE_LAST))
        return radio_check(s, id) | (value(s, "crosshair_shape") == 0 ? greyed : 0);
    for (const UserChoice &u : user_choices) {
        if (id < u.first || id > u.last) continue;
        // High contrast replaces the look in use, so the mark comes from the user's stored choice:
        // a user_accent of 2 checks CMD_ACCENT + 2, greyed.
        if (!value(s, "follow_high_contrast")) return radio_check(s, id);
        return greyed | checked_if(value(s, u.key) == id - u.first);
    }
    return -2;  // no rule of its own
}

void put(int *commands, int max, int &n, int command)
{
    // Commands beyond max are dropped, so the count returned is what was stored and not what was
    // needed.
    if (n < max) commands[n++] = command;
}

bool is_interface_size(const SettingsEntry *e) { return e->command == CMD_UI_SIZE_NORMAL; }

}  // namespace

// The order matters: an unavailable command is greyed with no check mark, even if its setting is
// on, because the later steps are not reached.
int settings_command_state(const SettingsStateSource &s, int id)
{
    if (((id == CMD_SAMPLE_RATE_22050 || id == CMD_SAMPLE_RATE_48000) && value(s, "game_forces_rate")) ||
        (s.unavailable_32x && s.unavailable_32x(id)) || (s.mute_unavailable && s.mute_unavailable(id)))
        return SETTINGS_STATE_GREYED;
    for (const OnOff &o : on_off)
        if (o.command == id) return checked_if(value(s, o.key));
    int own = own_rule(s, id);
    if (own != -2) return own;
    // A missing callback acts like a negative answer and passes the question on to the menu.
    int radio = s.radio_is_current ? s.radio_is_current(id) : -1;
    if (radio >= 0) return checked_if(radio);
    return s.menu_state ? s.menu_state(id) : SETTINGS_STATE_UNKNOWN;
}

int settings_command_checked(const SettingsStateSource &s, int id)
{
    int state = settings_command_state(s, id);
    // The sign is tested first because a negative number has its high bits set and could pass the
    // mask as checked.
    return state >= 0 && (state & SETTINGS_STATE_CHECKED) ? 1 : 0;
}

// Lists the commands that bring changed rows back to their first value. A row changed and then
// changed back yields none.
int settings_revert_commands(const SettingsRowValue *rows, int count, int *commands, int max)
{
    int n = 0;
    for (int i = 0; i < count; i++) {
        const SettingsRowValue &r = rows[i];
        const SettingsEntry *e = r.entry;
        if (r.current == r.first) continue;
        switch (e->type) {
        // The same command is sent whichever way the box was changed, so this relies on the
        // command flipping the setting.
        case SETTINGS_CHECK: put(commands, max, n, e->command); break;
        case SETTINGS_CHOICE:
            // A negative first value names no choice and is skipped. The hidden accent is let
            // through although it may lie outside the listed choices.
            if (!is_interface_size(e) && r.first >= 0 &&
                (r.first < e->choice_count || (e->command == CMD_ACCENT && r.first == SETTINGS_ACCENT_HIDDEN)))
                put(commands, max, n, e->command + r.first);
            break;
        case SETTINGS_RUNTIME_LIST:
            if (e->command != CMD_LANGUAGE_SYSTEM && r.first >= 0) put(commands, max, n, e->command + r.first);
            break;
        case SETTINGS_RENDER_FILTER:
            // Here a negative value means no filter, so it needs a command too; 0 is the first
            // filter.
            put(commands, max, n, r.first < 0 ? CMD_RENDER_FILTER_NONE : CMD_RENDER_FILTER_FIRST + r.first);
            break;
        default: break;
        }
    }
    return n;
}

// Like the revert list, but aims at the target value of each row. Filters and run-time lists don't
// use target: a filter goes back to none, a list to its first item, whose command is the entry's
// own.
int settings_restore_commands(const SettingsRowValue *rows, int count, int *commands, int max)
{
    int n = 0;
    for (int i = 0; i < count; i++) {
        const SettingsRowValue &r = rows[i];
        const SettingsEntry *e = r.entry;
        switch (e->type) {
        case SETTINGS_CHECK:
            if (r.current != r.target) put(commands, max, n, e->command);
            break;
        case SETTINGS_CHOICE:
            if (!is_interface_size(e) && r.current != r.target && r.target >= 0 && r.target < e->choice_count)
                put(commands, max, n, e->command + r.target);
            break;
        case SETTINGS_RENDER_FILTER:
            if (r.current >= 0) put(commands, max, n, CMD_RENDER_FILTER_NONE);
            break;
        case SETTINGS_RUNTIME_LIST:
            if (e->command != CMD_LANGUAGE_SYSTEM && r.current != 0) put(commands, max, n, e->command);
            break;
        default: break;
        }
    }
    return n;
}

// Returns the number of items and fills items and current, from the cache if the command is there.
// The items array needs room for SETTINGS_LIST_ITEMS entries, as the fetch is told that limit.
int settings_list_cached(SettingsListCache cache[SETTINGS_LIST_CACHES], SettingsListFetch fetch, int command,
                         char (*items)[SETTINGS_LIST_TEXT], int *current)
{
    *current = 0;
    for (int i = 0; i < SETTINGS_LIST_CACHES; i++) {
        const SettingsListCache &c = cache[i];
        if (!c.valid || c.command != command) continue;
        std::memcpy(items, c.items, sizeof(c.items[0]) * (size_t)c.count);
        *current = c.current;
        return c.count;
    }
    if (!fetch) return 0;
    int count = fetch(command, items, SETTINGS_LIST_ITEMS, current);
    // A failed fetch becomes an empty list and is cached as such, so it is not tried again until
    // the cache is cleared.
    if (count < 0) count = 0;
    if (count > SETTINGS_LIST_ITEMS) return SETTINGS_LIST_ITEMS;  // shown cut, never kept
    // Takes the first free slot. When all are in use, nothing is replaced; the list is still
    // returned, but fetched again next time.
    for (int i = 0; i < SETTINGS_LIST_CACHES; i++) {
        SettingsListCache &c = cache[i];
        if (c.valid) continue;
        c.command = command;
        c.count = count;
        c.current = *current;
        c.valid = 1;
        std::memcpy(c.items, items, sizeof(c.items[0]) * (size_t)count);
        break;
    }
    return count;
}

// Dropping the valid marks is enough: the old items stay in memory but are no longer read, and the
// next request fetches anew.
void settings_list_cache_clear(SettingsListCache cache[SETTINGS_LIST_CACHES])
{
    for (int i = 0; i < SETTINGS_LIST_CACHES; i++) cache[i].valid = 0;
}
