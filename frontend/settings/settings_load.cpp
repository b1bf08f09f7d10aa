// Reading vantrel.ini into the settings record, the core's options, the bindings and the
// hotkey tables, with the range checks and the migrations of older files.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/app_settings.h"
#include "base/whole_files.h"
#include "core/config.h"
#include "devices/input_devices.h"
#include "base/file_layer.h"
#include "base/log.h"
#include "base/paths.h"
#include "settings_file.h"
#include "settings_ini.h"
#include "base/settings_keys.h"

#pragma GCC diagnostic ignored "-Wformat-truncation"

namespace {

const char *const button_names[BINDING_ROWS] = {"up", "down", "left", "right", "a", "b",
                                                "c", "x", "y", "z", "start", "mode"};

int32_t clamp(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

struct Reader {
    const IniFile *ini;
    int32_t get(const char *section, const char *key, int32_t fallback) const
    {
        return ini_int(ini, section, key, fallback);
    }
    bool has(const char *section, const char *key) const { return ini_find(ini, section, key) != nullptr; }
    void text(const char *section, const char *key, char *out, size_t size) const
    {
        const char *v = ini_find(ini, section, key);
        if (v)
            std::snprintf(out, size, "%s", v);
    }
    uint64_t u64(const char *section, const char *key, uint64_t fallback) const
    {
        const char *v = ini_find(ini, section, key);
        if (!v || !v[0])
            return fallback;
        char t[40];
        std::snprintf(t, sizeof(t), "%s", v);
        return parse_integer_text(t, nullptr);
    }
};

int core_key_reader(void *context, const char *section, const char *key, long *value)
{
    const Reader *r = (const Reader *)context;
    if (!r->has(section, key))
        return 0;
    *value = r->get(section, key, 0);
    return 1;
}

int default_key(int row)
{
    return settings_host.hotkey_default_key ? settings_host.hotkey_default_key(row) : 0;
}

int hotkey_row_named(const char *name)
{
    for (int row = 0; row < HOTKEY_ROWS; row++) {
        const char *n = settings_host.hotkey_name ? settings_host.hotkey_name(row) : nullptr;
        if (n && !std::strcmp(n, name))
            return row;
    }
    return -1;
}

bool key_held_by_any_row(int key)
{
    for (int row = 0; row < HOTKEY_ROWS; row++)
        if (app_settings.hotkey_keys[row] == key)
            return true;
    return false;
}

// A row gets its default key only when it has none and no row holds that key.
void give_default(int row)
{
    if (row < 0)
        return;
    int def = default_key(row);
    if (app_settings.hotkey_keys[row] == 0 && def && !key_held_by_any_row(def))
        app_settings.hotkey_keys[row] = def;
}

void give_default_named(const char *name)
{
    give_default(hotkey_row_named(name));
}

void migrate_hotkeys(const Reader &r)
{
    int32_t *keys = app_settings.hotkey_keys;
    int rev = r.get("hotkeys", "rev", 0);
    int prev = hotkey_row_named("Sega Pico Storyware: Previous Page");
    int next = hotkey_row_named("Sega Pico Storyware: Next Page");
    if (prev >= 0 && keys[prev] == 219)
        keys[prev] = 0, give_default(prev);
    if (next >= 0 && keys[next] == 221)
        keys[next] = 0, give_default(next);
    if (rev <= 4) {
        int ff = hotkey_row_named("Fast Forward (Hold)");
        int rw = hotkey_row_named("Rewind (Hold)");
        if (ff >= 0)
            keys[ff] = r.get("input", "key_fast_forward", default_key(ff));
        if (rw >= 0)
            keys[rw] = r.get("input", "key_rewind", default_key(rw));
    }
    if (rev <= 6)
        give_default_named("Record Animated GIF");
    if (rev <= 8) {
        static const struct { const char *name; int key; } mutes[] = {
            {"Mute DAC Sound", 0x10044}, {"Mute PWM Sound", 0x10050}, {"Mute CD Audio", 0x1004B}};
        int cleared[3];
        for (int i = 0; i < 3; i++) {
            cleared[i] = -1;
            int row = hotkey_row_named(mutes[i].name);
            if (row >= 0 && keys[row] == mutes[i].key) {
                keys[row] = 0;
                cleared[i] = row;
            }
        }
        for (int i = 0; i < 3; i++)
            give_default(cleared[i]);
    }
    if (rev <= 9)
        give_default_named("Pause Menu");
    if (rev <= 7)
        give_default_named("Mute CD Audio");
    if (rev <= 3) {
        static const char *const rows[] = {"Reset", "Hard Reset", "Game Folder", "Mute FM Sound",
                                           "Mute PSG Sound", "Show / Hide the Search Bar",
                                           "Undo Load State", "Undo Save State"};
        for (const char *name : rows) {
            int row = hotkey_row_named(name);
            if (row < 0)
                continue;
            int def = default_key(row);
            keys[row] = def;
            for (int other = 0; other < HOTKEY_ROWS; other++)
                if (other != row && def && keys[other] == def)
                    keys[other] = 0;
        }
    }
    if (rev < 2)
        give_default_named("Mute");
}

void migrate_player1_layout(PadBinding &b)
{
    static const int32_t arrows[4] = {38, 40, 37, 39};
    static const int32_t oldest[8] = {65, 83, 68, 81, 87, 69, 13, 161};
    static const int32_t zxc[6] = {90, 88, 67, 65, 83, 68};
    static const int32_t wsad[4] = {87, 83, 65, 68};
    for (int i = 0; i < 4; i++)
        if (b.keys[i] != arrows[i])
            return;
    bool is_oldest = true;
    for (int i = 0; i < 8; i++)
        is_oldest = is_oldest && b.keys[4 + i] == oldest[i];
    if (is_oldest)
        for (int i = 0; i < 6; i++)
            b.keys[4 + i] = zxc[i];

    bool previous_default = b.keys[10] == 13 && b.keys[11] == 161;
    for (int i = 0; i < 6; i++)
        previous_default = previous_default && b.keys[4 + i] == zxc[i];
    for (int i = 0; i < 4; i++)
        previous_default = previous_default && (b.keys2[i] == 0 || b.keys2[i] == wsad[i]);
    for (int i = 4; i < BINDING_ROWS; i++)
        previous_default = previous_default && b.keys2[i] == 0;
    if (!previous_default)
        return;
    for (int i = 0; i < 6; i++)
        b.keys[4 + i] = 97 + i;
    for (int i = 0; i < 4; i++)
        b.keys2[i] = wsad[i];
}

void clear_duplicate_second_keys(PadBinding &b)
{
    for (int i = 0; i < BINDING_ROWS; i++) {
        if (!b.keys2[i])
            continue;
        bool duplicate = false;
        for (int j = 0; j < BINDING_ROWS && !duplicate; j++)
            duplicate = (j != i && b.keys[j] == b.keys2[i]) || (j < i && b.keys2[j] == b.keys2[i]);
        if (duplicate)
            b.keys2[i] = 0;
    }
}

void read_player(const Reader &r, int player, int skip)
{
    const char *sec = player == 0 ? "player1" : "player2";
    PadBinding &b = app_settings.players[player];
    b.device_index = clamp(r.get(sec, "device", b.device_index), -1, 11);
    char name[512] = "";
    std::snprintf(name, sizeof(name), "%s", b.joystick_name);
    r.text(sec, "joy_name", name, sizeof(name));
    std::snprintf(b.joystick_name, sizeof(b.joystick_name), "%s", name);
    b.device_index = input_find_joystick(b.device_index, b.joystick_name, skip);
    char key[24];
    for (int i = 0; i < BINDING_ROWS; i++) {
        std::snprintf(key, sizeof(key), "key_%s", button_names[i]);
        b.keys[i] = r.get(sec, key, b.keys[i]);
        std::snprintf(key, sizeof(key), "btn_%s", button_names[i]);
        b.buttons[i] = r.u64(sec, key, b.buttons[i]);
        std::snprintf(key, sizeof(key), "key2_%s", button_names[i]);
        b.keys2[i] = r.get(sec, key, b.keys2[i]);
        std::snprintf(key, sizeof(key), "btn2_%s", button_names[i]);
        b.buttons2[i] = r.u64(sec, key, b.buttons2[i]);
    }
    b.turbo_mask = (uint32_t)r.get(sec, "turbo", (int32_t)b.turbo_mask) & 0x3F0u;
    input_adapt_pad_defaults(&b);
    if (player == 0) {
        migrate_player1_layout(b);
        clear_duplicate_second_keys(b);
    }
}

bool valid_column_order(const char *text, int32_t out[7])
{
    int n = 0;
    unsigned seen = 0;
    const char *p = text;
    while (*p) {
        if (*p < '0' || *p > '9' || n >= 7)
            return false;
        int v = 0;
        while (*p >= '0' && *p <= '9') {
            v = v * 10 + (*p++ - '0');
            if (v > 6)
                return false;
        }
        if (seen & (1u << v))
            return false;
        seen |= 1u << v;
        out[n++] = v;
        if (*p == ',') {
            p++;
            if (!*p)
                return false;
        } else if (*p) {
            return false;
        }
    }
    return n == 7;
}

int nearest_ratio_index(int32_t ratio)
{
    ratio = clamp(ratio, 2, 16);
    int best = 0;
    for (int i = 1; i < 7; i++) {
        int d = ratio - fast_forward_ratios[i];
        int db = ratio - fast_forward_ratios[best];
        if ((d < 0 ? -d : d) < (db < 0 ? -db : db))
            best = i;
    }
    return best;
}

int32_t migrate_accent(int32_t accent, int rev)
{
    static const int32_t map[19] = {0, 16, 5, 13, 12, 14, 11, 4, 6, 15, 7, 3, 8, 1, 18, 2, 17, 9, 10};
    accent = clamp(accent, 0, 20);
    if (rev <= 1 && accent == 14)
        accent = 20;
    else if (rev <= 2) {
        if (accent <= 18)
            accent = map[accent];
        if (accent)
            accent++;
    } else if (rev == 3 && accent) {
        accent++;
    }
    return clamp(accent, 0, 20);
}

void read_table(const Reader &r)
{
    unsigned char *base = (unsigned char *)&app_settings;
    for (int i = 0; i < setting_key_count; i++) {
        const SettingKey &k = setting_keys[i];
        int32_t v;
        uint64_t v64;
        switch (k.kind) {
        case SETTING_INT:
            std::memcpy(&v, base + k.offset, sizeof(v));
            v = clamp(r.get(k.section, k.key, v), k.lo, k.hi);
            std::memcpy(base + k.offset, &v, sizeof(v));
            break;
        case SETTING_INT_ZERO:
            std::memcpy(&v, base + k.offset, sizeof(v));
            v = r.get(k.section, k.key, v);
            if (v < k.lo || v > k.hi)
                v = 0;
            std::memcpy(base + k.offset, &v, sizeof(v));
            break;
        case SETTING_AS_READ:
            std::memcpy(&v, base + k.offset, sizeof(v));
            v = r.get(k.section, k.key, v);
            std::memcpy(base + k.offset, &v, sizeof(v));
            break;
        case SETTING_FLAG:
            std::memcpy(&v, base + k.offset, sizeof(v));
            v = r.get(k.section, k.key, v) != 0;
            std::memcpy(base + k.offset, &v, sizeof(v));
            break;
        case SETTING_TEXT:
            r.text(k.section, k.key, (char *)(base + k.offset), k.size);
            break;
        case SETTING_U64:
            std::memcpy(&v64, base + k.offset, sizeof(v64));
            v64 = r.u64(k.section, k.key, v64);
            std::memcpy(base + k.offset, &v64, sizeof(v64));
            break;
        default:
            break;
        }
    }
}

void read_special(const Reader &r)
{
    AppSettings &s = app_settings;
    int defaults_rev = r.get("general", "defaults_rev", 0);

    // [video]
    settings_scale_in_file = r.get("video", "scale", -1) >= 0;
    s.scale = clamp(r.get("video", "scale", s.scale), 1, 10);
    s.scaling_filter = clamp(r.get("video", "scaling_filter", -1), -1, 4);
    if (s.scaling_filter < 0) {
        int smooth = r.get("video", "smooth", 0);
        s.scaling_filter = smooth == 1 ? 2 : smooth == 2 ? 1 : smooth >= 3 ? 4 : 0;
    }
    int hidden_border = r.get("video", "sms_hide_side_border", 0);
    s.sms_show_side_border = r.get("video", "sms_show_side_border", hidden_border ? 0 : s.sms_show_side_border) != 0;
    if (defaults_rev < 3)
        s.sms_show_side_border = 0;

    int deinterlacing = r.get("video", "deinterlacing", -1);
    if (deinterlacing == -1 && !r.has("video", "deinterlacing")) {
        s.deinterlacing = 1;
        s.deinterlacing_saved_mode = r.get("video", "interlaced_double_height", 0) != 0;
    } else {
        s.deinterlacing = deinterlacing != 0;
    }
    if (s.deinterlacing)
        core_config.interlaced_double_height = 1;

    if (defaults_rev <= 4 && s.recording_size == 0)
        s.recording_size = 1;
    // Crash reports became the default at revision 6; older files hold the old default.
    if (defaults_rev <= 5)
        s.crash_report = 1;

    s.browser_col_extra = r.get("video", "browser_col_extra", s.browser_col_extra) & 0xF;
    s.browser_sort_column = r.get("video", "browser_sort_column", s.browser_sort_column);
    if (r.get("video", "browser_layout_rev", 0) < 2) {
        int old = s.browser_col_hidden;
        s.browser_col_hidden = ((old >> 2) & 4) | (old & 2);
        int c = s.browser_sort_column;
        s.browser_sort_column = (c == 0 || c == 1) ? c : c == 4 ? 2 : c == 5 ? 3 : 0;
        s.browser_col0_pct = 64;
        s.browser_col1_pct = 36;
    } else if ((uint32_t)s.browser_sort_column > 6) {
        s.browser_sort_column = 0;
    }
    s.browser_sort2_column = r.get("video", "browser_sort2_column", -1);
    s.browser_sort3_column = r.get("video", "browser_sort3_column", -1);
    if ((uint32_t)s.browser_sort2_column > 6 || s.browser_sort2_column == s.browser_sort_column)
        s.browser_sort2_column = -1;
    if ((uint32_t)s.browser_sort3_column > 6 || s.browser_sort3_column == s.browser_sort_column ||
        s.browser_sort3_column == s.browser_sort2_column || s.browser_sort2_column < 0)
        s.browser_sort3_column = -1;

    char order[64] = "";
    r.text("video", "browser_col_order", order, sizeof(order));
    if (r.has("video", "browser_col_order") && !valid_column_order(order, s.browser_col_order))
        s.browser_col_order[0] = -1;

    if (r.has("video", "renderer")) {
        s.renderer = clamp(r.get("video", "renderer", s.renderer), 0, 3);
    } else {
        int hw = r.get("video", "hw_accel", s.renderer != 0 ? 1 : 0);
        s.renderer = hw ? 1 : 0;
    }
    s.theme_mode = clamp(r.get("video", "theme_mode", s.theme_mode), 0, 9);
    s.ui_style = clamp(r.get("video", "ui_style", s.ui_style), 0, 1);
    r.text("video", "render_filter", s.render_filter, sizeof(s.render_filter));
    if (!s.render_filter[0])
        r.text("video", "rpi_filter", s.render_filter, sizeof(s.render_filter));
    s.enhanced_vscroll_limit = clamp(r.get("video", "enhanced_vscroll_limit", s.enhanced_vscroll_limit), 0, 7);
    core_config.enhanced_vscroll_step = (uint8_t)(s.enhanced_vscroll_limit * 2 + 2);
    s.fullscreen_exclusive = r.get("video", "fullscreen_exclusive", 0) != 0;
    s.fullscreen_true_exclusive = r.get("video", "fullscreen_true_exclusive", 0) != 0;
    s.fullscreen_mode = !s.fullscreen_exclusive ? 0 : s.fullscreen_true_exclusive ? 2 : 1;

    // [input]
    char name[64];
    for (int row = 0; row < PAD_HOTKEY_ROWS; row++) {
        name[0] = 0;
        if (settings_host.pad_hotkey_ini_key)
            settings_host.pad_hotkey_ini_key(row, name);
        if (!name[0])
            continue;
        s.pad_hotkey_buttons[row] = r.u64("input", name, s.pad_hotkey_buttons[row]);
        std::strncat(name, "_di", sizeof(name) - std::strlen(name) - 1);
        s.pad_hotkey_buttons_di[row] = r.u64("input", name, s.pad_hotkey_buttons_di[row]);
    }
    // Files before the options revision had the cursor flags cleared before the key is read.
    int cursor = core_config.gun_cursor;
    if (r.get("system", "options_rev", 0) < 1)
        cursor = 0;
    cursor = r.get("input", "gun_cursor", cursor) != 0;
    core_config.gun_cursor = core_config.gun_cursor_2 = (uint8_t)cursor;
    static const char *const ports[2] = {"port_a", "port_b"};
    for (int i = 0; i < 2; i++) {
        input_slots.port_kind[i] = (uint8_t)clamp(r.get("input", ports[i], input_slots.port_kind[i]), 0, 14);
        configured_port_kinds[i] = input_slots.port_kind[i];
    }
    int turbo_default = s.turbo_speed;
    if (r.has("input", "turbo_rate")) {
        turbo_default = r.get("input", "turbo_rate", 0);
        if (turbo_default == 3)
            turbo_default = 4;
    }
    s.turbo_speed = clamp(r.get("input", "turbo_speed", turbo_default), 0, 4);
    s.gun_offset_x2 = clamp(r.get("input", "gun_offset_x2", 2 * r.get("input", "gun_offset_x", 3)), 0, 12);
    s.gun_offset_y2 = clamp(r.get("input", "gun_offset_y2", 2 * r.get("input", "gun_offset_y", 3)), 0, 12);

    // [general]
    s.hide_searchbar = r.get("general", "hide_searchbar", s.hide_searchbar) != 0;
    if (r.get("general", "searchbar_rev", 0) < 1)
        s.hide_searchbar = 1;
    s.state_slot = 0;
    s.fast_forward_index = nearest_ratio_index(r.get("general", "fast_forward_ratio", 4));
    s.accent = migrate_accent(r.get("general", "accent", s.accent), r.get("general", "accent_rev", 0));
    s.cursor_idle = clamp(r.get("general", "cursor_idle", s.cursor_idle), 0, 5);
    if (r.get("general", "cursor_idle_rev", 0) == 0 && s.cursor_idle)
        s.cursor_idle = clamp(s.cursor_idle + 1, 0, 5);

    // [audio]
    int rate = r.get("audio", "sample_rate", s.sample_rate);
    s.sample_rate = (rate == 22050 || rate == 44100 || rate == 48000) ? rate : 48000;

    // [hotkeys]
    for (int row = 0; row < HOTKEY_ROWS; row++) {
        name[0] = 0;
        if (settings_host.hotkey_ini_key)
            settings_host.hotkey_ini_key(row, name, sizeof(name));
        if (name[0])
            s.hotkey_keys[row] = r.get("hotkeys", name, s.hotkey_keys[row]);
    }
    migrate_hotkeys(r);

    // [osd]
    s.messages_shown = clamp(r.get("osd", "messages_shown", s.messages_shown + 1) - 1, 0, 6);

    // [folders]
    s.game_folder_count = clamp(r.get("folders", "count", s.game_folder_count), 0, SETTINGS_GAME_FOLDERS);
    for (int i = 0; i < s.game_folder_count; i++) {
        std::snprintf(name, sizeof(name), "dir%d", i);
        r.text("folders", name, s.game_folders[i], sizeof(s.game_folders[i]));
    }
    s.excluded_folder_count = clamp(r.get("folders", "exclude_count", s.excluded_folder_count), 0, SETTINGS_GAME_FOLDERS);
    for (int i = 0; i < s.excluded_folder_count; i++) {
        std::snprintf(name, sizeof(name), "exclude%d", i);
        r.text("folders", name, s.excluded_folders[i], sizeof(s.excluded_folders[i]));
    }

    // Players: joystick names are matched against the controllers present now.
    if (settings_host.input_enumerate_controllers)
        settings_host.input_enumerate_controllers();
    read_player(r, 0, -1);
    read_player(r, 1, s.players[0].device_index);

    // Lists.
    for (int i = 0; i < SETTINGS_RECENT_FILES; i++) {
        std::snprintf(name, sizeof(name), "file%d", i);
        r.text("recent", name, s.recent_files[i], sizeof(s.recent_files[i]));
    }
    s.disc32x_count = clamp(r.get("cd32x", "count", 0), 0, SETTINGS_DISC32X_MAX);
    for (int i = 0; i < s.disc32x_count; i++) {
        char text[24] = "";
        std::snprintf(name, sizeof(name), "disc%d", i);
        r.text("cd32x", name, text, sizeof(text));
        s.disc32x_list[i] = (uint32_t)std::strtoul(text, nullptr, 16);
    }
    s.disc_plain_count = clamp(r.get("cd32x", "plain_count", 0), 0, SETTINGS_DISC_PLAIN_MAX);
    for (int i = 0; i < s.disc_plain_count; i++) {
        char text[24] = "";
        std::snprintf(name, sizeof(name), "plain%d", i);
        r.text("cd32x", name, text, sizeof(text));
        s.disc_plain_list[i] = (uint32_t)std::strtoul(text, nullptr, 16);
    }
    while (favorites_count() > 0)
        favorites_set(favorites_item(0), 0);
    int favorites = r.get("favorites", "count", 0);
    for (int i = 0; i < favorites && i < FAVORITES_MAX; i++) {
        char path[512] = "";
        std::snprintf(name, sizeof(name), "game%d", i);
        r.text("favorites", name, path, sizeof(path));
        if (path[0])
            favorites_set(path, 1);
    }
}

char load_problem[700];

// A file that holds no section or is cut short is copied whole to "<file>.bak" before
// defaults or a new save replace what could not be read; so is one in UTF-16 without its
// byte-order mark, which is read as such but could have been meant otherwise.
void settings_keep_damaged(const char *path, const IniFile &ini)
{
    size_t size = 0;
    uint8_t *bytes = file_read_all(path, &size);
    if (!bytes)
        return;
    bool whole = ini_lists_whole(&ini) && !ini.sections.empty();
    if (whole && !ini.unmarked_utf16) {
        std::free(bytes);
        return;
    }
    char backup[600];
    std::snprintf(backup, sizeof backup, "%s.bak", path);
    int kept = file_write_atomic(backup, bytes, size);
    std::free(bytes);
    if (whole && kept)
        std::snprintf(load_problem, sizeof load_problem,
                      "The settings file is in UTF-16 without the mark that tells its encoding. It was read as "
                      "such, and a copy of it is kept as %s.",
                      backup);
    else if (whole)
        std::snprintf(load_problem, sizeof load_problem,
                      "The settings file is in UTF-16 without the mark that tells its encoding. It was read as "
                      "such, but no copy of it could be kept.");
    else if (kept)
        std::snprintf(load_problem, sizeof load_problem,
                      "The settings file could not be read whole; a copy of it is kept as %s. Settings it did not "
                      "hold are back to their defaults.",
                      backup);
    else
        std::snprintf(load_problem, sizeof load_problem,
                      "The settings file could not be read whole, and no copy of it could be kept. Settings it did "
                      "not hold are back to their defaults.");
    log_printf("%s", load_problem);
}

}  // namespace

const char *settings_load_problem(void)
{
    return load_problem;
}

void settings_load_problem_forget(void)
{
    load_problem[0] = 0;
}

void settings_load(void)
{
    load_problem[0] = 0;
    settings_defaults();
    const char *path = settings_ini_path();
    if (!platform_file_exists(path)) {
        if (!factory_reset_pending)
            settings_queue_all();
        return;
    }
    IniFile ini;
    ini_load(&ini, path);
    settings_keep_damaged(path, ini);
    Reader r{&ini};
    read_table(r);
    core_config_read(&core_config, core_key_reader, &r);
    core_config.clock_override = 0;
    read_special(r);
}

int settings_load_history(void)
{
    IniFile ini;
    if (!ini_load(&ini, settings_ini_path()))
        return 0;
    int count = ini_int(&ini, "history", "count", 0);
    int added = 0;
    for (int i = 0; i < count && i < 1000; i++) {
        char key[24];
        std::snprintf(key, sizeof(key), "game%d", i);
        const char *v = ini_find(&ini, "history", key);
        if (!v)
            continue;
        char text[512];
        std::snprintf(text, sizeof(text), "%s", v);
        char *bar = std::strchr(text, '|');
        if (!bar || !bar[1])
            continue;
        *bar = 0;
        uint32_t time = (uint32_t)std::strtoul(text, nullptr, 10);
        if (!time)
            continue;
        if (settings_host.history_add_loaded)
            settings_host.history_add_loaded(bar + 1, time);
        added++;
    }
    return added;
}
