#include "settings_state.h"

#include <cstring>

namespace {

// Commands that show one on/off setting.
struct OnOff {
    int command;
    const char *key;
};
const OnOff on_off[] = {
    {3670, "single_instance"}, {3671, "crash_report"},   {2603, "keep_awake"},       {3530, "log"},
    {3531, "pause_on_pad_disconnect"}, {3533, "normalize"}, {3556, "overdrive"},    {3590, "option_messages"},
    {2820, "confine_mouse"},   {2602, "confirm_exit"},   {460, "sms_show_side_border"}, {2506, "osd"},
    {360, "show_fps"},         {247, "alt_timing"},      {259, "rewind_enabled"},    {3794, "follow_high_contrast"},
    {3797, "keep_aspect"},     {3676, "cover_cache"},    {3675, "cover_card"},       {3678, "console_badge"},
    {3796, "region_flags"},    {3724, "color_icons"},    {2827, "cover_round"},      {2670, "flicker_blend"},
    {2671, "dither_smooth"},   {3640, "hq_fm"},          {362, "gg_extended_screen"}, {240, "bios"},
    {241, "address_error"},    {244, "cd_latency"},      {3928, "cd_image_cache"},   {3925, "enhanced_vscroll"},
    {246, "gun_cursor"},       {245, "invert_mouse"},    {3926, "lock_ups"},
};

// Choices greyed under high contrast, showing the user's own choice.
struct UserChoice {
    int first, last;
    const char *key;
};
const UserChoice user_choices[] = {
    {3662, 3663, "user_ui_style"},
    {3700, 3720, "user_accent"},
    {4040, 4049, "user_theme_mode"},
};

int checked_if(int on)
{
    return on ? SETTINGS_STATE_CHECKED : 0;
}

int radio_check(const SettingsStateSource &s, int command)
{
    return checked_if(s.radio_is_current && s.radio_is_current(command) > 0);
}

int value(const SettingsStateSource &s, const char *name)
{
    return s.value ? s.value(name) : 0;
}

int own_rule(const SettingsStateSource &s, int c)
{
    const int greyed = SETTINGS_STATE_GREYED;
    switch (c) {
    case 2604:
        return checked_if(value(s, "mute_unfocused")) |
               (value(s, "pause_on_focus_loss") && !value(s, "netplay_active") ? greyed : 0);
    case 440:
    case 441:
        if (!value(s, "deinterlacing")) return checked_if(!value(s, "interlaced_double_height") == (c == 440));
        return greyed | checked_if(!value(s, "deinterlacing_saved_mode") == (c == 440));
    case 3927:
        return checked_if(value(s, "no_sprite_limit"));
    case 3929:
        return checked_if(value(s, "sync_display")) | (value(s, "vsync") ? 0 : greyed);
    case 2828:
        return checked_if(!value(s, "hide_names"));
    case 2695:
        return value(s, "shader_param_count") ? 0 : greyed;
    case 2836:
        return checked_if(value(s, "shader_skip_filter")) | (value(s, "shader_preset_set") ? 0 : greyed);
    case 2673:
    case 2680:
    case 2821:
        return 0;
    case 2674:
        return value(s, "bezel_set") ? 0 : greyed;
    case 3655:
        return checked_if(value(s, "audio_filter_kind") == 2);
    case 3660:
    case 3661:
        return radio_check(s, c) | (value(s, "game_running") ? greyed : 0);
    default:
        break;
    }
    if (c >= 3930 && c <= 3937) return radio_check(s, c) | (value(s, "enhanced_vscroll") ? 0 : greyed);
    if (c >= 3915 && c <= 3919) return radio_check(s, c) | (value(s, "shader_preset_in_use") ? greyed : 0);
    if ((c >= 3781 && c <= 3786) || (c >= 3790 && c <= 3793))
        return radio_check(s, c) | (value(s, "crosshair_shape") == 0 ? greyed : 0);
    for (const UserChoice &u : user_choices) {
        if (c < u.first || c > u.last) continue;
        if (!value(s, "follow_high_contrast")) return radio_check(s, c);
        return greyed | checked_if(value(s, u.key) == c - u.first);
    }
    return -2;  // no rule of its own
}

void put(int *commands, int max, int &n, int command)
{
    if (n < max) commands[n++] = command;
}

bool is_interface_size(const SettingsEntry *e)
{
    return e->command == SETTINGS_CMD_INTERFACE_NORMAL;
}

}  // namespace

int settings_command_state(const SettingsStateSource &s, int c)
{
    if (((c == 420 || c == 422) && value(s, "game_forces_rate")) || (s.unavailable_32x && s.unavailable_32x(c)) ||
        (s.mute_unavailable && s.mute_unavailable(c)))
        return SETTINGS_STATE_GREYED;
    for (const OnOff &o : on_off)
        if (o.command == c) return checked_if(value(s, o.key));
    int own = own_rule(s, c);
    if (own != -2) return own;
    int radio = s.radio_is_current ? s.radio_is_current(c) : -1;
    if (radio >= 0) return checked_if(radio);
    return s.menu_state ? s.menu_state(c) : SETTINGS_STATE_UNKNOWN;
}

int settings_command_checked(const SettingsStateSource &s, int c)
{
    int state = settings_command_state(s, c);
    return state >= 0 && (state & SETTINGS_STATE_CHECKED) ? 1 : 0;
}

int settings_revert_commands(const SettingsRowValue *rows, int count, int *commands, int max)
{
    int n = 0;
    for (int i = 0; i < count; i++) {
        const SettingsRowValue &r = rows[i];
        const SettingsEntry *e = r.entry;
        if (r.current == r.first) continue;
        switch (e->type) {
        case SETTINGS_CHECK:
            put(commands, max, n, e->command);
            break;
        case SETTINGS_CHOICE:
            if (!is_interface_size(e) && r.first >= 0 &&
                (r.first < e->choice_count || (e->command == SETTINGS_CMD_ACCENT && r.first == SETTINGS_ACCENT_HIDDEN)))
                put(commands, max, n, e->command + r.first);
            break;
        case SETTINGS_RUNTIME_LIST:
            if (e->command != SETTINGS_CMD_LANGUAGE && r.first >= 0) put(commands, max, n, e->command + r.first);
            break;
        case SETTINGS_RENDER_FILTER:
            put(commands, max, n, r.first < 0 ? SETTINGS_CMD_FILTER_NONE : SETTINGS_CMD_FILTER_FIRST + r.first);
            break;
        default:
            break;
        }
    }
    return n;
}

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
            if (r.current >= 0) put(commands, max, n, SETTINGS_CMD_FILTER_NONE);
            break;
        case SETTINGS_RUNTIME_LIST:
            if (e->command != SETTINGS_CMD_LANGUAGE && r.current != 0) put(commands, max, n, e->command);
            break;
        default:
            break;
        }
    }
    return n;
}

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
    if (count < 0) count = 0;
    if (count > SETTINGS_LIST_ITEMS) return SETTINGS_LIST_ITEMS;  // shown cut, never kept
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

void settings_list_cache_clear(SettingsListCache cache[SETTINGS_LIST_CACHES])
{
    for (int i = 0; i < SETTINGS_LIST_CACHES; i++) cache[i].valid = 0;
}
