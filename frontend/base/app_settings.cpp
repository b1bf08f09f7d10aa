// The settings record and its defaults.
#include "app_settings.h"

#include <cstring>

#include "command_ids.h"
#include "core/core.h"
#include "settings_keys.h"


AppSettings app_settings;
// settings_defaults resets the live kinds in input_slots but leaves this array alone.
uint8_t configured_port_kinds[2] = {1, 1};
int settings_scale_in_file;

// The default index 2 gives 4 frames per pass.
const int fast_forward_ratios[7] = {2, 3, 4, 6, 8, 12, 16};

namespace {

// The functions from here to nothing() fill settings_host until other modules put in their own, so
// an early call through it gets a neutral answer instead of jumping through null.
const char *no_row_name(int) { return ""; }
int no_key(int) { return 0; }
void no_ini_key(int, char *out, int size)
{
    if (size > 0) out[0] = 0;
}
uint64_t no_button(int) { return 0; }
void no_pad_ini_key(int, char *out) { out[0] = 0; }
void history_drop(const char *, uint32_t) {}
int history_none(void) { return 0; }
int history_no_item(int, const char **, uint32_t *) { return 0; }
// Without a user-interface module, the theme, style and accent are taken straight from the record.
int record_theme_mode(void) { return app_settings.theme_mode; }
int record_ui_style(void) { return app_settings.ui_style; }
int record_accent(void) { return app_settings.accent; }
void nothing(void) {}

// The host table is writable, so a pointer may have been set to null; the row then has no default
// key.
int hotkey_default_of(int row) { return settings_host.hotkey_default_key ? settings_host.hotkey_default_key(row) : 0; }

// Being constexpr lets settings_host be initialised before any code runs, so a module that
// registers from its own static initialiser is not overwritten later.
constexpr SettingsHost absent_settings_host(void)
{
    SettingsHost h = {};
    h.hotkey_name = no_row_name;
    h.hotkey_default_key = no_key;
    h.hotkey_ini_key = no_ini_key;
    h.pad_hotkey_default_button = no_button;
    h.pad_hotkey_ini_key = no_pad_ini_key;
    h.history_add_loaded = history_drop;
    h.history_count = history_none;
    h.history_item = history_no_item;
    h.user_theme_mode = record_theme_mode;
    h.user_ui_style = record_ui_style;
    h.user_accent = record_accent;
    h.browser_store_column_order = nothing;
    h.input_enumerate_controllers = nothing;
    return h;
}

}  // namespace

SettingsHost settings_host = absent_settings_host();

void settings_default_binding(int player, PadBinding *b)
{
    static const uint64_t masks[BINDING_ROWS] = {0x1,    0x2,    0x4,   0x8,     0x4000, 0x1000,
                                                 0x2000, 0x8000, 0x200, 0x20000, 0x10,   0x20};
    static const int32_t keys_p1[BINDING_ROWS] = {38, 40, 37, 39, 97, 98, 99, 100, 101, 102, 13, 161};
    // Only the first four rows have a second key; the remaining elements are zero.
    static const int32_t keys2_p1[BINDING_ROWS] = {87, 83, 65, 68};
    std::memset(b, 0, sizeof(*b));
    for (int i = 0; i < BINDING_ROWS; i++) {
        b->buttons[i] = masks[i];
        // Only player 0 gets keyboard keys. For the other player the memset above leaves both key
        // columns at 0, while the button masks are the same for both.
        if (player == 0) {
            b->keys[i] = keys_p1[i];
            b->keys2[i] = keys2_p1[i];
        }
    }
    b->device_index = player == 0 ? 0 : 1;
}

void settings_defaults(void)
{
    AppSettings &s = app_settings;
    // Kept fields start at their own values once; later defaults leave them alone.
    static bool started;
    // The -1 selects the default column order. Writing it just once means that a later reset to
    // defaults keeps an order the user has arranged.
    if (!started) {
        started = true;
        s.browser_col_order[0] = -1;
    }
    unsigned char *base = (unsigned char *)&s;
    // The table drives the reset: k.offset is a byte offset into AppSettings, so each kind must
    // match the type of its field. A wrong kind would write over neighbouring fields.
    for (int i = 0; i < setting_key_count; i++) {
        const SettingKey &k = setting_keys[i];
        if (k.kept) continue;
        switch (k.kind) {
        case SETTING_INT:
        case SETTING_INT_ZERO:
        case SETTING_AS_READ:
        // These kinds share a 32-bit field, and exactly four bytes of the default are copied. For
        // text, one zero byte at the start is enough to make it empty.
        case SETTING_FLAG: std::memcpy(base + k.offset, &k.def, sizeof(int32_t)); break;
        case SETTING_TEXT: base[k.offset] = 0; break;
        case SETTING_U64: std::memset(base + k.offset, 0, sizeof(uint64_t)); break;
        default: break;
        }
    }
    // Fields whose rows the reader and writer handle by name.
    s.scale = 3;
    // The assignments in this group run after the table loop, so they decide the value if a row
    // covers the same field.
    s.scaling_filter = 0;
    s.deinterlacing = 1;
    s.sms_show_side_border = 0;
    s.browser_col_extra = 1;
    s.browser_sort_column = 0;
    s.browser_sort2_column = -1;
    s.browser_sort3_column = -1;
    s.renderer = 2;
    s.theme_mode = 0;
    s.ui_style = 0;
    s.render_filter[0] = 0;
    s.enhanced_vscroll_limit = 3;
    s.fullscreen_mode = 0;
    s.fullscreen_exclusive = 0;
    s.fullscreen_true_exclusive = 0;
    s.turbo_speed = 2;
    s.gun_offset_x2 = 6;
    s.gun_offset_y2 = 6;
    s.hide_searchbar = 1;
    s.state_slot = 0;
    s.fast_forward_index = 2;
    s.accent = 0;
    s.cursor_idle = 3;
    s.sample_rate = 48000;
    s.messages_shown = 2;
    for (int i = 0; i < SETTINGS_RECENT_FILES; i++) s.recent_files[i][0] = 0;
    s.disc32x_count = 0;
    s.disc_plain_count = 0;

    // The core's options live outside the record, so a complete set of defaults is built locally
    // and handed over in one call.
    CoreConfig c;
    core_config_set_defaults(&c);
    core_config_set(&c);
    input_slots.port_kind[0] = 1;
    input_slots.port_kind[1] = 1;
    settings_default_binding(0, &s.players[0]);
    settings_default_binding(1, &s.players[1]);
    // hotkey_keys has 96 elements, but only the first HOTKEY_ROWS, 65, are reset; the gamepad
    // arrays below have 24 and get 17.
    for (int row = 0; row < HOTKEY_ROWS; row++) s.hotkey_keys[row] = hotkey_default_of(row);
    for (int row = 0; row < PAD_HOTKEY_ROWS; row++) {
        s.pad_hotkey_buttons[row] =
            settings_host.pad_hotkey_default_button ? settings_host.pad_hotkey_default_button(row) : 0;
        s.pad_hotkey_buttons_di[row] = 0;
    }
}

int fm_chip_current(void)
{
    // The ym3438 flag is looked at first and overrides ym2612_core; nuked_ym2612 then chooses
    // between the two Nuked entries.
    if (core_config.ym3438) return app_settings.nuked_ym2612 ? CMD_FM_YM2612_NUKED : CMD_FM_YM3438_NUKED;
    // Cores 0 to 2 are added to the first command number, so those command ids must stay
    // consecutive and in core order. A value of 3 or more gives the enhanced entry.
    return core_config.ym2612_core >= 3 ? CMD_FM_YM3438_MAME_ENHANCED : CMD_FM_YM2612_MAME + core_config.ym2612_core;
}
