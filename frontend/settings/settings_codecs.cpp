// The codecs of vantrel.ini, keys each read and written side by side: the values kept in
// another form than the file's, the fallbacks to older keys, the migrations of older files
// and the lists held in sections of their own.
#include "settings_codecs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/app_settings.h"
#include "base/settings_keys.h"
#include "core/core.h"
#include "devices/input_devices.h"
#include "settings_file.h"

#pragma GCC diagnostic ignored "-Wformat-truncation"

namespace {

// The row order of a PadBinding's arrays, and the tail of its file keys: row 4 is stored as key_a,
// btn_a, key2_a and btn2_a. Renaming an entry loses the saved bindings under the old name; moving
// one without the arrays' other users attaches them to the wrong button.
const char *const button_names[BINDING_ROWS] = {"up", "down", "left", "right", "a",     "b",
                                                "c",  "x",    "y",    "z",     "start", "mode"};

// Expects lo <= hi. Used on numbers from the file before they serve as an index or a count.
int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Writes eight digits with leading zeros, so 0x1A2B becomes "00001a2b"; read_hashes parses it back
// in base 16.
void queue_hex(const char *section, const char *key, uint32_t value)
{
    char text[12];
    std::snprintf(text, sizeof(text), "%08x", value);
    settings_queue_entry(section, key, text);
}

// The key of a row of the pad's hotkeys ("" when the row has none).
void pad_hotkey_key(int row, char name[64])
{
    // Emptied first, so the name is a valid empty string even when the host has no such hook.
    // Callers skip a row with an empty name.
    name[0] = 0;
    if (settings_host.pad_hotkey_ini_key) settings_host.pad_hotkey_ini_key(row, name);
}

// The keyboard counterpart of pad_hotkey_key, with the same rule: an empty name means the row is
// neither read nor written.
void hotkey_key(int row, char name[64])
{
    name[0] = 0;
    if (settings_host.hotkey_ini_key) settings_host.hotkey_ini_key(row, name, 64);
}

// 0 stands for no default, also when the host offers no hook; give_default then leaves the row
// alone.
int default_key(int row) { return settings_host.hotkey_default_key ? settings_host.hotkey_default_key(row) : 0; }

// Migrations find rows by their display name, so they do not depend on row numbers. A changed name
// gives -1 here, and the migration for that row silently stops applying.
int hotkey_row_named(const char *name)
{
    for (int row = 0; row < HOTKEY_ROWS; row++) {
        const char *n = settings_host.hotkey_name ? settings_host.hotkey_name(row) : nullptr;
        if (n && !std::strcmp(n, name)) return row;
    }
    return -1;
}

// Looks at the keys as they are now, so its answer depends on which rows a migration has already
// cleared or filled.
bool key_held_by_any_row(int key)
{
    for (int row = 0; row < HOTKEY_ROWS; row++)
        if (app_settings.hotkey_keys[row] == key) return true;
    return false;
}

// A row gets its default key only when it has none and no row holds that key.
void give_default(int row)
{
    // Accepts the -1 of hotkey_row_named and of an uncleared mute row, so callers need not check.
    if (row < 0) return;
    int def = default_key(row);
    if (app_settings.hotkey_keys[row] == 0 && def && !key_held_by_any_row(def)) app_settings.hotkey_keys[row] = def;
}

// Does nothing for an unknown name, since give_default ignores a row of -1.
void give_default_named(const char *name) { give_default(hotkey_row_named(name)); }

// Brings hotkeys of older files up to date, going by [hotkeys] rev. A missing rev counts as 0 and
// passes through all the steps. It must run after the rows are loaded, because the steps compare
// keys between rows, and their order matters: a default given early can keep a later row from
// getting the same key.
void migrate_hotkeys(const SettingsReader &r)
{
    int32_t *keys = app_settings.hotkey_keys;
    int rev = r.get("hotkeys", "rev", 0);
    int prev = hotkey_row_named("Sega Pico Storyware: Previous Page");
    int next = hotkey_row_named("Sega Pico Storyware: Next Page");
    // Not tied to a revision: a row still holding this code is emptied and then gets its present
    // default, if no other row uses that. Should the default be taken, the row stays without a
    // key.
    if (prev >= 0 && keys[prev] == 219) keys[prev] = 0, give_default(prev);
    if (next >= 0 && keys[next] == 221) keys[next] = 0, give_default(next);
    // These two keys lived in [input] up to revision 4. The value found there, or the default when
    // there is none, replaces what the row loaded from [hotkeys].
    if (rev <= 4) {
        int ff = hotkey_row_named("Fast Forward (Hold)");
        int rw = hotkey_row_named("Rewind (Hold)");
        if (ff >= 0) keys[ff] = r.get("input", "key_fast_forward", default_key(ff));
        if (rw >= 0) keys[rw] = r.get("input", "key_rewind", default_key(rw));
    }
    if (rev <= 6) give_default_named("Record Animated GIF");
    if (rev <= 8) {
        // The keys these rows are checked against. A row the user has set to something else does
        // not match and is left alone.
        static const struct {
            const char *name;
            int key;
        } mutes[] = {{"Mute DAC Sound", 0x10044}, {"Mute PWM Sound", 0x10050}, {"Mute CD Audio", 0x1004B}};
        int cleared[3];
        // Clearing and refilling are two passes on purpose. In a single pass a mute row not yet
        // cleared could still hold the key that is another one's new default, and give_default
        // would refuse it.
        for (int i = 0; i < 3; i++) {
            cleared[i] = -1;
            int row = hotkey_row_named(mutes[i].name);
            if (row >= 0 && keys[row] == mutes[i].key) {
                keys[row] = 0;
                cleared[i] = row;
            }
        }
        for (int i = 0; i < 3; i++) give_default(cleared[i]);
    }
    // From here on gaps are filled with defaults without touching a row that already has a key.
    if (rev <= 9) give_default_named("Pause Menu");
    if (rev <= 7) give_default_named("Mute CD Audio");
    if (rev <= 3) {
        static const char *const rows[] = {"Reset",           "Hard Reset",     "Game Folder",
                                           "Mute FM Sound",   "Mute PSG Sound", "Show / Hide the Search Bar",
                                           "Undo Load State", "Undo Save State"};
        for (const char *name : rows) {
            int row = hotkey_row_named(name);
            if (row < 0) continue;
            int def = default_key(row);
            // Stronger than give_default: these rows take their default even over a key the user
            // chose, and the loop below removes that key from the other rows, so it ends up with
            // one owner. A default of 0 empties the row and takes nothing from the others.
            keys[row] = def;
            for (int other = 0; other < HOTKEY_ROWS; other++)
                if (other != row && def && keys[other] == def) keys[other] = 0;
        }
    }
    if (rev < 2) give_default_named("Mute");
}

// Moves player 1 from an earlier default layout to the present one, but only if the whole layout
// still matches; one key changed by the user leaves everything alone. The steps chain: the oldest
// layout is first turned into the zxc one, which the second check then recognises and moves on.
void migrate_player1_layout(PadBinding &b)
{
    static const int32_t arrows[4] = {38, 40, 37, 39};
    static const int32_t oldest[8] = {65, 83, 68, 81, 87, 69, 13, 161};
    static const int32_t zxc[6] = {90, 88, 67, 65, 83, 68};
    static const int32_t wsad[4] = {87, 83, 65, 68};
    // Each known layout has the arrows in rows 0 to 3, so other directions mean a layout of the
    // user's own.
    for (int i = 0; i < 4; i++)
        if (b.keys[i] != arrows[i]) return;
    bool is_oldest = true;
    // Compares rows 4 to 11. Only rows 4 to 9 are replaced afterwards; rows 10 and 11 already hold
    // 13 and 161, which the next check asks for.
    for (int i = 0; i < 8; i++) is_oldest = is_oldest && b.keys[4 + i] == oldest[i];
    if (is_oldest)
        for (int i = 0; i < 6; i++) b.keys[4 + i] = zxc[i];

    bool previous_default = b.keys[10] == 13 && b.keys[11] == 161;
    for (int i = 0; i < 6; i++) previous_default = previous_default && b.keys[4 + i] == zxc[i];
    // The second keys may be unset or already the wsad ones in rows 0 to 3, and must be unset from
    // row 4 on.
    for (int i = 0; i < 4; i++) previous_default = previous_default && (b.keys2[i] == 0 || b.keys2[i] == wsad[i]);
    for (int i = 4; i < BINDING_ROWS; i++) previous_default = previous_default && b.keys2[i] == 0;
    if (!previous_default) return;
    // Rows 4 to 9 get the codes 97 to 102. This frees 65, 83 and 68, which the zxc layout used for
    // rows 7 to 9 and the next line gives to the directions as second keys.
    for (int i = 0; i < 6; i++) b.keys[4 + i] = 97 + i;
    for (int i = 0; i < 4; i++) b.keys2[i] = wsad[i];
}

// Keeps one key from working two rows. A second key is dropped when another row has it as first
// key, or an earlier row as second, so first keys win and then the lower row. With 65 as the first
// key of row 4 and the second key of row 2, row 2 loses it. A second key equal to its own row's
// first key is left.
void clear_duplicate_second_keys(PadBinding &b)
{
    for (int i = 0; i < BINDING_ROWS; i++) {
        if (!b.keys2[i]) continue;
        bool duplicate = false;
        for (int j = 0; j < BINDING_ROWS && !duplicate; j++)
            duplicate = (j != i && b.keys[j] == b.keys2[i]) || (j < i && b.keys2[j] == b.keys2[i]);
        if (duplicate) b.keys2[i] = 0;
    }
}

// A player's section; skip is the controller the other player already holds.
void read_player(const SettingsReader &r, const char *sec, int player, int skip)
{
    // Values already in the record serve as the defaults for missing keys, so the defaults must be
    // in place before the file is read.
    PadBinding &b = app_settings.players[player];
    b.device_index = clamp(r.get(sec, "device", b.device_index), -1, 11);
    // Read into a roomy buffer that starts with the present name, then copied with a bound, so a
    // longer name in the file is cut to fit the record.
    char name[512] = "";
    std::snprintf(name, sizeof(name), "%s", b.joystick_name);
    r.text(sec, "joy_name", name, sizeof(name));
    std::snprintf(b.joystick_name, sizeof(b.joystick_name), "%s", name);
    // The stored index alone may point at another controller after one is plugged in or out, so it
    // is looked up again together with the name, and the result replaces it.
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
    // Keeps bits 4 to 9 of the number and drops the rest, whatever the file holds.
    b.turbo_mask = (uint32_t)r.get(sec, "turbo", (int32_t)b.turbo_mask) & 0x3F0u;
    // Comes after the loop, since it works on the binding as loaded from the file.
    input_adapt_pad_defaults(&b);
    if (player == 0) {
        // The migration puts second keys on the directions, so duplicates are cleared after it.
        // Player 2 gets neither step.
        migrate_player1_layout(b);
        clear_duplicate_second_keys(b);
    }
}

// Writes the keys read_player reads, plus pad_type, which comes from core_config and not from the
// binding; read_player does not read that one.
void queue_binding(const char *section, int player)
{
    const PadBinding &b = app_settings.players[player];
    settings_queue_int(section, "device", b.device_index);
    settings_queue_entry(section, "joy_name", b.joystick_name);
    settings_queue_int(section, "pad_type", core_config.pad_type[player]);
    char key[24];
    for (int i = 0; i < BINDING_ROWS; i++) {
        std::snprintf(key, sizeof(key), "key_%s", button_names[i]);
        settings_queue_int(section, key, b.keys[i]);
        std::snprintf(key, sizeof(key), "btn_%s", button_names[i]);
        settings_queue_u64(section, key, b.buttons[i]);
        std::snprintf(key, sizeof(key), "key2_%s", button_names[i]);
        settings_queue_int(section, key, b.keys2[i]);
        std::snprintf(key, sizeof(key), "btn2_%s", button_names[i]);
        settings_queue_u64(section, key, b.buttons2[i]);
    }
    settings_queue_int(section, "turbo", (long)b.turbo_mask);
}

// Accepts exactly seven different numbers from 0 to 6 with single commas between them.
// "3,0,1,2,4,5,6" passes; "0,1,1" fails on the repeat, "0,1," on the trailing comma, and an empty
// text because n stays 0. A refusal can leave out partly filled, so the caller has to mark the
// order as unset.
bool valid_column_order(const char *text, int32_t out[7])
{
    int n = 0;
    unsigned seen = 0;
    const char *p = text;
    while (*p) {
        if (*p < '0' || *p > '9' || n >= 7) return false;
        int v = 0;
        while (*p >= '0' && *p <= '9') {
            v = v * 10 + (*p++ - '0');
            // Stopping at the first value above 6 also keeps a long run of digits from overflowing
            // v and keeps the shift below within range.
            if (v > 6) return false;
        }
        // One bit per column number already met.
        if (seen & (1u << v)) return false;
        seen |= 1u << v;
        out[n++] = v;
        if (*p == ',') {
            p++;
            if (!*p) return false;
        } else if (*p) {
            return false;
        }
    }
    return n == 7;
}

// Turns a ratio from the file into an index from 0 to 6 of fast_forward_ratios by the smallest
// distance. On a tie the lower index stays, because the comparison is strict.
int nearest_ratio_index(int32_t ratio)
{
    ratio = clamp(ratio, 2, 16);
    int best = 0;
    for (int i = 1; i < 7; i++) {
        int d = ratio - fast_forward_ratios[i];
        int db = ratio - fast_forward_ratios[best];
        if ((d < 0 ? -d : d) < (db < 0 ? -db : db)) best = i;
    }
    return best;
}

// Translates an accent number from the numbering of its accent_rev to the present one. At revision
// 2, accent 1 goes through the map to 16 and then up to 17; at revision 3, accent 5 just becomes
// 6. Revision 4 and later are only clamped. 0 stays 0 throughout.
int32_t migrate_accent(int32_t accent, int rev)
{
    static const int32_t map[19] = {0, 16, 5, 13, 12, 14, 11, 4, 6, 15, 7, 3, 8, 1, 18, 2, 17, 9, 10};
    accent = clamp(accent, 0, 20);
    // Taken before the general map, which would send 14 elsewhere. Other accents of revisions 0
    // and 1 go through the same map as revision 2.
    if (rev <= 1 && accent == 14) accent = 20;
    else if (rev <= 2) {
        // The map has entries for 0 to 18; 19 and 20 skip it, are raised by one, and the final
        // clamp holds them at 20.
        if (accent <= 18) accent = map[accent];
        if (accent) accent++;
    } else if (rev == 3 && accent) {
        accent++;
    }
    return clamp(accent, 0, 20);
}

// Lists of paths kept as "<prefix>0".. after a count key.
void read_list(const SettingsReader &r, const char *sec, const char *prefix, int count, char (*items)[512])
{
    // The count must already be limited to the size of items, since it is not checked here. items
    // points to rows of 512 characters, so sizeof(items[i]) is the size of a whole row.
    char name[64];
    for (int i = 0; i < count; i++) {
        std::snprintf(name, sizeof(name), "%s%d", prefix, i);
        r.text(sec, name, items[i], sizeof(items[i]));
    }
}

// The mirror of read_list; the caller queues the count key itself, if the list has one.
void write_list(const char *sec, const char *prefix, int count, const char (*items)[512])
{
    char name[64];
    for (int i = 0; i < count; i++) {
        std::snprintf(name, sizeof(name), "%s%d", prefix, i);
        settings_queue_entry(sec, name, items[i]);
    }
}

// Lists of disc hashes, written as eight hex digits.
int read_hashes(const SettingsReader &r, const char *sec, const char *count_key, const char *prefix, int max,
                uint32_t *list)
{
    // The clamp protects the fixed array from a count in the file that is too large or negative.
    int count = clamp(r.get(sec, count_key, 0), 0, max);
    char name[64];
    for (int i = 0; i < count; i++) {
        // Emptied for each entry, so a missing one reads as hash 0 and does not repeat the entry
        // before it; strtoul also gives 0 for text that is not hexadecimal.
        char text[24] = "";
        std::snprintf(name, sizeof(name), "%s%d", prefix, i);
        r.text(sec, name, text, sizeof(text));
        list[i] = (uint32_t)std::strtoul(text, nullptr, 16);
    }
    return count;
}

// Queues the clamped count, so the number in the file agrees with the entries written after it.
void write_hashes(const char *sec, const char *count_key, const char *prefix, int count, int max, const uint32_t *list)
{
    int n = clamp(count, 0, max);
    settings_queue_int(sec, count_key, n);
    char name[64];
    for (int i = 0; i < n; i++) {
        std::snprintf(name, sizeof(name), "%s%d", prefix, i);
        queue_hex(sec, name, list[i]);
    }
}

// [video]

void read_scale(const SettingsReader &r, const SettingKey &k)
{
    // The default of -1 tells a missing key from a stored one, which the value clamped below can
    // no longer show.
    settings_scale_in_file = r.get(k.section, k.key, -1) >= 0;
    app_settings.scale = clamp(r.get(k.section, k.key, app_settings.scale), 1, 10);
}
void write_scale(const SettingKey &k) { settings_queue_int(k.section, k.key, app_settings.scale); }

// Older files chose the filter with "smooth".
void read_scaling_filter(const SettingsReader &r, const SettingKey &k)
{
    AppSettings &s = app_settings;
    s.scaling_filter = clamp(r.get(k.section, k.key, -1), -1, 4);
    // -1 means the key is absent or holds a negative value. The old numbers had another order:
    // smooth 1 becomes filter 2, 2 becomes 1, 3 and up become 4, and the rest 0.
    if (s.scaling_filter < 0) {
        int smooth = r.get(k.section, "smooth", 0);
        s.scaling_filter = smooth == 1 ? 2 : smooth == 2 ? 1 : smooth >= 3 ? 4 : 0;
    }
}
void write_scaling_filter(const SettingKey &k) { settings_queue_int(k.section, k.key, app_settings.scaling_filter); }

// Files without the key had the double height on its own; it is kept to come back to.
void read_deinterlacing(const SettingsReader &r, const SettingKey &k)
{
    AppSettings &s = app_settings;
    int deinterlacing = r.get(k.section, k.key, -1);
    // Both tests are needed: -1 is also what an absent key returns, and a -1 really stored in the
    // file counts as on, like other non-zero values.
    if (deinterlacing == -1 && !r.has(k.section, k.key)) {
        s.deinterlacing = 1;
        s.deinterlacing_saved_mode = r.get(k.section, "interlaced_double_height", 0) != 0;
    } else {
        s.deinterlacing = deinterlacing != 0;
    }
    if (s.deinterlacing) {
        // Deinterlacing needs the double height, so it is switched on in the core as well. The
        // change goes through a copy and core_config_set, not into core_config directly.
        CoreConfig c = core_config;
        c.interlaced_double_height = 1;
        core_config_set(&c);
    }
}
void write_deinterlacing(const SettingKey &k) { settings_queue_int(k.section, k.key, app_settings.deinterlacing); }

void read_sms_show_side_border(const SettingsReader &r, const SettingKey &k)
{
    AppSettings &s = app_settings;
    int hidden_border = r.get(k.section, "sms_hide_side_border", 0);
    // The older key has the opposite sense and merely supplies the default: hidden there means not
    // shown here, and the present key wins when it exists.
    s.sms_show_side_border = r.get(k.section, k.key, hidden_border ? 0 : s.sms_show_side_border) != 0;
    // Files below defaults revision 3 get the border switched off, even where the key says
    // otherwise.
    if (r.get("general", "defaults_rev", 0) < 3) s.sms_show_side_border = 0;
}
void write_sms_show_side_border(const SettingKey &k)
{
    settings_queue_int(k.section, k.key, app_settings.sms_show_side_border);
}

void read_browser_col_extra(const SettingsReader &r, const SettingKey &k)
{
    // The setting is a set of four flags, so higher bits are masked off; a clamp would turn a
    // stray bit into 15 and set all four.
    app_settings.browser_col_extra = r.get(k.section, k.key, app_settings.browser_col_extra) & 0xF;
}
void write_browser_col_extra(const SettingKey &k)
{
    settings_queue_int(k.section, k.key, app_settings.browser_col_extra);
}

// Before layout revision 2 the list had other columns: the hidden ones and the sort
// column are carried over and the widths start again.
void read_browser_sort_column(const SettingsReader &r, const SettingKey &k)
{
    // Works on browser_col_hidden as well, so that value has to be loaded before this codec runs.
    // The codecs for the second and third sort columns in turn compare with the result left here.
    AppSettings &s = app_settings;
    s.browser_sort_column = r.get(k.section, k.key, s.browser_sort_column);
    if (r.get(k.section, "browser_layout_rev", 0) < 2) {
        int old = s.browser_col_hidden;
        // Moves bit 4 of the old flags to bit 2, keeps bit 1 and drops the others: 0x12 becomes 4
        // | 2 = 6.
        s.browser_col_hidden = ((old >> 2) & 4) | (old & 2);
        int c = s.browser_sort_column;
        // Old columns 0 and 1 keep their numbers, 4 becomes 2 and 5 becomes 3; sorting by a column
        // that is gone falls back to 0.
        s.browser_sort_column = (c == 0 || c == 1) ? c : c == 4 ? 2 : c == 5 ? 3 : 0;
        s.browser_col0_pct = 64;
        s.browser_col1_pct = 36;
    } else if ((uint32_t)s.browser_sort_column > 6) {
        s.browser_sort_column = 0;
    }
}
void write_browser_sort_column(const SettingKey &k)
{
    settings_queue_int(k.section, k.key, app_settings.browser_sort_column);
}

void read_browser_sort2_column(const SettingsReader &r, const SettingKey &k)
{
    AppSettings &s = app_settings;
    s.browser_sort2_column = r.get(k.section, k.key, -1);
    // Sorting again by the first column would decide nothing, so a repeat is turned into -1, none,
    // as is a number outside 0 to 6. The first sort column must be settled by then.
    if ((uint32_t)s.browser_sort2_column > 6 || s.browser_sort2_column == s.browser_sort_column)
        s.browser_sort2_column = -1;
}
void write_browser_sort2_column(const SettingKey &k)
{
    settings_queue_int(k.section, k.key, app_settings.browser_sort2_column);
}

void read_browser_sort3_column(const SettingsReader &r, const SettingKey &k)
{
    AppSettings &s = app_settings;
    s.browser_sort3_column = r.get(k.section, k.key, -1);
    // Has to differ from both earlier columns, and is dropped when there is no second one, so the
    // chain of sort columns has no gap.
    if ((uint32_t)s.browser_sort3_column > 6 || s.browser_sort3_column == s.browser_sort_column ||
        s.browser_sort3_column == s.browser_sort2_column || s.browser_sort2_column < 0)
        s.browser_sort3_column = -1;
}
void write_browser_sort3_column(const SettingKey &k)
{
    settings_queue_int(k.section, k.key, app_settings.browser_sort3_column);
}

// Older files had only "hw_accel", on or off.
void read_renderer(const SettingsReader &r, const SettingKey &k)
{
    AppSettings &s = app_settings;
    // The presence of the key is tested, not its value, because 0 is a valid renderer and must not
    // bring the old switch back into play.
    if (r.has(k.section, k.key)) {
        s.renderer = clamp(r.get(k.section, k.key, s.renderer), 0, 3);
    } else {
        // An old file with hw_accel on becomes renderer 1. Without that key too, the present
        // default decides, reduced to 0 or 1.
        int hw = r.get(k.section, "hw_accel", s.renderer != 0 ? 1 : 0);
        s.renderer = hw ? 1 : 0;
    }
}
void write_renderer(const SettingKey &k) { settings_queue_int(k.section, k.key, app_settings.renderer); }

// The theme, style and accent are written as the user chose them (High Contrast may
// force others while it is on).
void read_theme_mode(const SettingsReader &r, const SettingKey &k)
{
    app_settings.theme_mode = clamp(r.get(k.section, k.key, app_settings.theme_mode), 0, 9);
}
// Not app_settings.theme_mode, which may hold a forced theme at the time of saving; that would
// then replace the user's choice for good.
void write_theme_mode(const SettingKey &k) { settings_queue_int(k.section, k.key, settings_user_theme_mode()); }

void read_ui_style(const SettingsReader &r, const SettingKey &k)
{
    app_settings.ui_style = clamp(r.get(k.section, k.key, app_settings.ui_style), 0, 1);
}
void write_ui_style(const SettingKey &k) { settings_queue_int(k.section, k.key, settings_user_ui_style()); }

void read_render_filter(const SettingsReader &r, const SettingKey &k)
{
    AppSettings &s = app_settings;
    r.text(k.section, k.key, s.render_filter, sizeof(s.render_filter));
    // An empty name falls back to the older key, so clearing the present key in a file that still
    // has rpi_filter brings the older choice back.
    if (!s.render_filter[0]) r.text(k.section, "rpi_filter", s.render_filter, sizeof(s.render_filter));
}
void write_render_filter(const SettingKey &k) { settings_queue_entry(k.section, k.key, app_settings.render_filter); }

void read_enhanced_vscroll_limit(const SettingsReader &r, const SettingKey &k)
{
    AppSettings &s = app_settings;
    s.enhanced_vscroll_limit = clamp(r.get(k.section, k.key, s.enhanced_vscroll_limit), 0, 7);
    CoreConfig c = core_config;
    // The core wants the step, not the index: 0 gives 2, 3 gives 8 and 7 gives 16. The clamp above
    // keeps the result well inside eight bits.
    c.enhanced_vscroll_step = (uint8_t)(s.enhanced_vscroll_limit * 2 + 2);
    core_config_set(&c);
}
void write_enhanced_vscroll_limit(const SettingKey &k)
{
    settings_queue_int(k.section, k.key, app_settings.enhanced_vscroll_limit);
}

// Seven column numbers, each once ("" for the list's own order).
void read_browser_col_order(const SettingsReader &r, const SettingKey &k)
{
    AppSettings &s = app_settings;
    char order[64] = "";
    r.text(k.section, k.key, order, sizeof(order));
    // An absent key leaves the order as it was. A key with empty or invalid text sets the first
    // entry to -1, the mark for the list's own order, which also covers a half-filled array.
    if (r.has(k.section, k.key) && !valid_column_order(order, s.browser_col_order)) s.browser_col_order[0] = -1;
}
void write_browser_col_order(const SettingKey &k)
{
    const AppSettings &s = app_settings;
    char text[64] = "";
    // Writes the empty text for the list's own order, which reads back as the -1 mark.
    if (s.browser_col_order[0] >= 0) {
        int n = std::snprintf(text, sizeof(text), "%d", s.browser_col_order[0]);
        for (int i = 1; i < 7; i++)
            n += std::snprintf(text + n, sizeof(text) - (size_t)n, ",%d", s.browser_col_order[i]);
    }
    settings_queue_entry(k.section, k.key, text);
}

// The full-screen mode (window, borderless exclusive, true exclusive) is kept as two flags.
void read_fullscreen_exclusive(const SettingsReader &r, const SettingKey &k)
{
    // The first half of a pair: the mode itself is worked out by read_fullscreen_true_exclusive,
    // which has to run after this.
    app_settings.fullscreen_exclusive = r.get(k.section, k.key, 0) != 0;
}
void write_fullscreen_exclusive(const SettingKey &k)
{
    // Both writers go by fullscreen_mode, not by the two flags as read: mode 1 is written as 1 and
    // 0, mode 2 as 1 and 1.
    settings_queue_int(k.section, k.key, app_settings.fullscreen_mode > 0);
}

void read_fullscreen_true_exclusive(const SettingsReader &r, const SettingKey &k)
{
    AppSettings &s = app_settings;
    s.fullscreen_true_exclusive = r.get(k.section, k.key, 0) != 0;
    // The first flag rules: with it off the mode is 0, even if the second is on.
    s.fullscreen_mode = !s.fullscreen_exclusive ? 0 : s.fullscreen_true_exclusive ? 2 : 1;
}
void write_fullscreen_true_exclusive(const SettingKey &k)
{
    settings_queue_int(k.section, k.key, app_settings.fullscreen_mode == 2);
}

// [input]

// Each pad hotkey has its buttons for XInput and, under "<key>_di", for DirectInput.
void read_pad_hotkeys(const SettingsReader &r, const SettingKey &k)
{
    AppSettings &s = app_settings;
    char name[64];
    for (int row = 0; row < PAD_HOTKEY_ROWS; row++) {
        pad_hotkey_key(row, name);
        if (!name[0]) continue;
        s.pad_hotkey_buttons[row] = r.u64(k.section, name, s.pad_hotkey_buttons[row]);
        // The suffix is appended to the same buffer, so the XInput key must be used before this
        // line. pad_hotkey_key fills the name afresh for the next row.
        std::strncat(name, "_di", sizeof(name) - std::strlen(name) - 1);
        s.pad_hotkey_buttons_di[row] = r.u64(k.section, name, s.pad_hotkey_buttons_di[row]);
    }
}
void write_pad_hotkeys(const SettingKey &k)
{
    // Queues the same two keys per row in the same order; a row without a key name is left out of
    // the file.
    const AppSettings &s = app_settings;
    char name[64];
    for (int row = 0; row < PAD_HOTKEY_ROWS; row++) {
        pad_hotkey_key(row, name);
        if (!name[0]) continue;
        settings_queue_u64(k.section, name, s.pad_hotkey_buttons[row]);
        std::strncat(name, "_di", sizeof(name) - std::strlen(name) - 1);
        settings_queue_u64(k.section, name, s.pad_hotkey_buttons_di[row]);
    }
}

// One flag for both guns' cursors. Files before the options revision had the cursor
// flags cleared before the key is read.
void read_gun_cursor(const SettingsReader &r, const SettingKey &k)
{
    int cursor = core_config.gun_cursor;
    if (r.get("system", "options_rev", 0) < 1) cursor = 0;
    cursor = r.get(k.section, k.key, cursor) != 0;
    CoreConfig c = core_config;
    // Both guns are set from the one key, so the writer can save the first alone and lose nothing.
    c.gun_cursor = c.gun_cursor_2 = (uint8_t)cursor;
    core_config_set(&c);
}
void write_gun_cursor(const SettingKey &k) { settings_queue_int(k.section, k.key, core_config.gun_cursor ? 1 : 0); }

// The device chosen for a port; what the port holds now may differ while a game runs.
void read_port(const SettingsReader &r, const SettingKey &k, int port)
{
    // port_kind takes the value for now and configured_port_kinds keeps it as the user's choice.
    // The writers save the second, so a device put into the port for a running game does not reach
    // the file.
    input_slots.port_kind[port] = (uint8_t)clamp(r.get(k.section, k.key, input_slots.port_kind[port]), 0, 14);
    configured_port_kinds[port] = input_slots.port_kind[port];
}
void read_port_a(const SettingsReader &r, const SettingKey &k) { read_port(r, k, 0); }
void write_port_a(const SettingKey &k) { settings_queue_int(k.section, k.key, configured_port_kinds[0]); }
void read_port_b(const SettingsReader &r, const SettingKey &k) { read_port(r, k, 1); }
void write_port_b(const SettingKey &k) { settings_queue_int(k.section, k.key, configured_port_kinds[1]); }

// Older files had "turbo_rate", whose 3 is the speed 4.
void read_turbo_speed(const SettingsReader &r, const SettingKey &k)
{
    AppSettings &s = app_settings;
    int turbo_default = s.turbo_speed;
    // The old key merely supplies the default, so turbo_speed wins when a file has both. An old
    // rate of 3 becomes 4; the others keep their number.
    if (r.has(k.section, "turbo_rate")) {
        turbo_default = r.get(k.section, "turbo_rate", 0);
        if (turbo_default == 3) turbo_default = 4;
    }
    s.turbo_speed = clamp(r.get(k.section, k.key, turbo_default), 0, 4);
}
void write_turbo_speed(const SettingKey &k) { settings_queue_int(k.section, k.key, app_settings.turbo_speed); }

// The gun offsets are kept in half pixels; older files held whole ones without the "2".
void read_gun_offset_x2(const SettingsReader &r, const SettingKey &k)
{
    // An old offset of 5 becomes 10 half pixels, and 7 would be 14 but is held at 12. With neither
    // key the result is 2 * 3 = 6.
    app_settings.gun_offset_x2 = clamp(r.get(k.section, k.key, 2 * r.get(k.section, "gun_offset_x", 3)), 0, 12);
}
void write_gun_offset_x2(const SettingKey &k) { settings_queue_int(k.section, k.key, app_settings.gun_offset_x2); }

void read_gun_offset_y2(const SettingsReader &r, const SettingKey &k)
{
    app_settings.gun_offset_y2 = clamp(r.get(k.section, k.key, 2 * r.get(k.section, "gun_offset_y", 3)), 0, 12);
}
void write_gun_offset_y2(const SettingKey &k) { settings_queue_int(k.section, k.key, app_settings.gun_offset_y2); }

// [general]

void read_hide_searchbar(const SettingsReader &r, const SettingKey &k)
{
    AppSettings &s = app_settings;
    s.hide_searchbar = r.get(k.section, k.key, s.hide_searchbar) != 0;
    // Before searchbar revision 1 the bar is hidden whatever the key says; from then on the stored
    // choice holds.
    if (r.get(k.section, "searchbar_rev", 0) < 1) s.hide_searchbar = 1;
}
void write_hide_searchbar(const SettingKey &k) { settings_queue_int(k.section, k.key, app_settings.hide_searchbar); }

// Every start begins at the first slot; the key is written but never read.
void read_state_slot(const SettingsReader &, const SettingKey &) { app_settings.state_slot = 0; }
void write_state_slot(const SettingKey &k) { settings_queue_int(k.section, k.key, app_settings.state_slot); }

// The file holds the ratio, the record the index of the nearest one offered.
void read_fast_forward_ratio(const SettingsReader &r, const SettingKey &k)
{
    // A ratio that is no longer offered moves to the nearest one, and a file without the key asks
    // for 4.
    app_settings.fast_forward_index = nearest_ratio_index(r.get(k.section, k.key, 4));
}
void write_fast_forward_ratio(const SettingKey &k)
{
    // The index is clamped because it goes straight into the table of seven ratios.
    settings_queue_int(k.section, k.key, fast_forward_ratios[clamp(app_settings.fast_forward_index, 0, 6)]);
}

void read_accent(const SettingsReader &r, const SettingKey &k)
{
    // accent_rev has to be saved along with the accent, or a number already in the present
    // numbering would be shifted again at the next start.
    app_settings.accent =
        migrate_accent(r.get(k.section, k.key, app_settings.accent), r.get(k.section, "accent_rev", 0));
}
void write_accent(const SettingKey &k) { settings_queue_int(k.section, k.key, settings_user_accent()); }

// A choice was added before the others at revision 1.
void read_cursor_idle(const SettingsReader &r, const SettingKey &k)
{
    AppSettings &s = app_settings;
    s.cursor_idle = clamp(r.get(k.section, k.key, s.cursor_idle), 0, 5);
    // Under the old numbering 2 becomes 3 and 4 becomes 5, a 5 stays at the top, and 0 keeps its
    // meaning.
    if (r.get(k.section, "cursor_idle_rev", 0) == 0 && s.cursor_idle) s.cursor_idle = clamp(s.cursor_idle + 1, 0, 5);
}
void write_cursor_idle(const SettingKey &k) { settings_queue_int(k.section, k.key, app_settings.cursor_idle); }

// [audio]

void read_sample_rate(const SettingsReader &r, const SettingKey &k)
{
    int rate = r.get(k.section, k.key, app_settings.sample_rate);
    // Just these three rates are accepted. Another number, such as 32000, becomes 48000 and not
    // the nearest one.
    app_settings.sample_rate = (rate == 22050 || rate == 44100 || rate == 48000) ? rate : 48000;
}
void write_sample_rate(const SettingKey &k) { settings_queue_int(k.section, k.key, app_settings.sample_rate); }

// The low-pass, YM2413 and lock-up keys are read by the core's options reader.
void write_lowpass_percent(const SettingKey &k)
{
    // The factor is fixed point with 65536 for 100 percent. Adding 32768 before the shift rounds
    // to the nearest percent: 39322 gives 3964968 >> 16 = 60.
    settings_queue_int(k.section, k.key, (long)(((uint64_t)core_config.lowpass_factor * 100 + 32768) >> 16));
}

void write_ym2413_mode(const SettingKey &k)
{
    // Bit 1 outranks bit 0, so a mode of 3 is saved as 2 and the file holds 0, 1 or 2.
    settings_queue_int(k.section, k.key, (core_config.ym2413_mode & 2) ? 2 : (core_config.ym2413_mode & 1));
}

// [hotkeys]

void read_hotkey_rows(const SettingsReader &r, const SettingKey &k)
{
    AppSettings &s = app_settings;
    char name[64];
    for (int row = 0; row < HOTKEY_ROWS; row++) {
        hotkey_key(row, name);
        if (name[0]) s.hotkey_keys[row] = r.get(k.section, name, s.hotkey_keys[row]);
    }
    // Runs after the whole loop, because the migrations ask which keys other rows hold; a row not
    // yet loaded would still show its old key.
    migrate_hotkeys(r);
}
void write_hotkey_rows(const SettingKey &k)
{
    char name[64];
    for (int row = 0; row < HOTKEY_ROWS; row++) {
        hotkey_key(row, name);
        if (name[0]) settings_queue_int(k.section, name, app_settings.hotkey_keys[row]);
    }
}

// [system]

void write_lock_ups(const SettingKey &k) { settings_queue_int(k.section, k.key, core_config.no_lock_ups ? 0 : 1); }

// [osd]

// The file counts the choices from 1.
void read_messages_shown(const SettingsReader &r, const SettingKey &k)
{
    // The file's 1 to 7 become 0 to 6. One is added to the default so that the subtraction gives
    // back the present value when the key is missing.
    app_settings.messages_shown = clamp(r.get(k.section, k.key, app_settings.messages_shown + 1) - 1, 0, 6);
}
void write_messages_shown(const SettingKey &k)
{
    settings_queue_int(k.section, k.key, app_settings.messages_shown + 1);
}

// The lists.

void read_folders_list(const SettingsReader &r, const SettingKey &k)
{
    AppSettings &s = app_settings;
    // Each count is limited before its list is read, since read_list relies on it to stay inside
    // the array.
    s.game_folder_count = clamp(r.get(k.section, "count", s.game_folder_count), 0, SETTINGS_GAME_FOLDERS);
    read_list(r, k.section, "dir", s.game_folder_count, s.game_folders);
    s.excluded_folder_count =
        clamp(r.get(k.section, "exclude_count", s.excluded_folder_count), 0, SETTINGS_GAME_FOLDERS);
    read_list(r, k.section, "exclude", s.excluded_folder_count, s.excluded_folders);
}
void write_folders_list(const SettingKey &k)
{
    const AppSettings &s = app_settings;
    // The same clamped number goes into the count key and the loop, so they cannot disagree.
    int n = clamp(s.game_folder_count, 0, SETTINGS_GAME_FOLDERS);
    settings_queue_int(k.section, "count", n);
    write_list(k.section, "dir", n, s.game_folders);
    n = clamp(s.excluded_folder_count, 0, SETTINGS_GAME_FOLDERS);
    settings_queue_int(k.section, "exclude_count", n);
    write_list(k.section, "exclude", n, s.excluded_folders);
}

// Joystick names are matched against the controllers present now; the second player
// does not take the first one's.
void read_player1_list(const SettingsReader &r, const SettingKey &k)
{
    // The controllers have to be listed before the names are looked up in read_player. This
    // happens once, for both players, so player 1's codec must come before player 2's.
    if (settings_host.input_enumerate_controllers) settings_host.input_enumerate_controllers();
    read_player(r, k.section, 0, -1);
}
void write_player1_list(const SettingKey &k) { queue_binding(k.section, 0); }

void read_player2_list(const SettingsReader &r, const SettingKey &k)
{
    // Player 1's index is already the one found by name, not the one in the file. Were player 2
    // read first, it would be told to skip an outdated controller.
    read_player(r, k.section, 1, app_settings.players[0].device_index);
}
void write_player2_list(const SettingKey &k) { queue_binding(k.section, 1); }

void read_recent_list(const SettingsReader &r, const SettingKey &k)
{
    // There is no count key: the full number of entries is read, and likewise written, empty ones
    // included.
    read_list(r, k.section, "file", SETTINGS_RECENT_FILES, app_settings.recent_files);
}
void write_recent_list(const SettingKey &k)
{
    write_list(k.section, "file", SETTINGS_RECENT_FILES, app_settings.recent_files);
}

void read_cd32x_list(const SettingsReader &r, const SettingKey &k)
{
    AppSettings &s = app_settings;
    // Two independent lists share the section, kept apart by their count keys and prefixes, each
    // with its own limit.
    s.disc32x_count = read_hashes(r, k.section, "count", "disc", SETTINGS_DISC32X_MAX, s.disc32x_list);
    s.disc_plain_count = read_hashes(r, k.section, "plain_count", "plain", SETTINGS_DISC_PLAIN_MAX, s.disc_plain_list);
}
void write_cd32x_list(const SettingKey &k)
{
    const AppSettings &s = app_settings;
    write_hashes(k.section, "count", "disc", s.disc32x_count, SETTINGS_DISC32X_MAX, s.disc32x_list);
    write_hashes(k.section, "plain_count", "plain", s.disc_plain_count, SETTINGS_DISC_PLAIN_MAX, s.disc_plain_list);
}

// Replaces the list instead of adding to it: the present favorites are removed from the front
// until none is left. Entries with an empty path are skipped, and a count in the file above
// FAVORITES_MAX is cut off by the loop.
void read_favorites_list(const SettingsReader &r, const SettingKey &k)
{
    while (favorites_count() > 0) favorites_set(favorites_item(0), 0);
    int favorites = r.get(k.section, "count", 0);
    char name[64];
    for (int i = 0; i < favorites && i < FAVORITES_MAX; i++) {
        char path[512] = "";
        std::snprintf(name, sizeof(name), "game%d", i);
        r.text(k.section, name, path, sizeof(path));
        if (path[0]) favorites_set(path, 1);
    }
}
void write_favorites_list(const SettingKey &k)
{
    // Entries are numbered afresh from 0, so gaps skipped while reading disappear at the next
    // save.
    int n = favorites_count();
    settings_queue_int(k.section, "count", n);
    char name[64];
    for (int i = 0; i < n; i++) {
        std::snprintf(name, sizeof(name), "game%d", i);
        settings_queue_entry(k.section, name, favorites_item(i));
    }
}

// The play history is read on its own (settings_load_history), after the window is up.
void write_history_list(const SettingKey &k)
{
    // Without the count hook n is 0, so the loop does not run and history_item is not called; a
    // host that supplies the first must supply the second.
    int n = settings_host.history_count ? settings_host.history_count() : 0;
    settings_queue_int(k.section, "count", n);
    char name[64];
    for (int i = 0; i < n; i++) {
        const char *path = "";
        uint32_t time = 0;
        settings_host.history_item(i, &path, &time);
        char value[512];
        // The time stands first, in decimal and ended by the bar, so a reader can split at the
        // first bar whatever the path contains. The buffer limits the whole value to 511
        // characters.
        std::snprintf(value, sizeof(value), "%lu|%s", (unsigned long)time, path ? path : "");
        std::snprintf(name, sizeof(name), "game%d", i);
        settings_queue_entry(k.section, name, value);
    }
}

}  // namespace

// Matched by position, not by name: row n serves the nth SETTING_SPECIAL key of setting_keys. A
// row added, removed or moved in one table needs the same change in the other, or later keys go to
// the wrong codec. The order also counts for reading: sort columns 1, 2 and 3, the two full-screen
// flags, and player 1 before player 2. A null reader still holds its place.
const SettingCodec setting_codecs[] = {
    {read_scale, write_scale},
    {read_scaling_filter, write_scaling_filter},
    {read_deinterlacing, write_deinterlacing},
    {read_sms_show_side_border, write_sms_show_side_border},
    {read_browser_col_extra, write_browser_col_extra},
    {read_browser_sort_column, write_browser_sort_column},
    {read_browser_sort2_column, write_browser_sort2_column},
    {read_browser_sort3_column, write_browser_sort3_column},
    {read_renderer, write_renderer},
    {read_theme_mode, write_theme_mode},
    {read_ui_style, write_ui_style},
    {read_render_filter, write_render_filter},
    {read_enhanced_vscroll_limit, write_enhanced_vscroll_limit},
    {read_browser_col_order, write_browser_col_order},
    {read_fullscreen_exclusive, write_fullscreen_exclusive},
    {read_fullscreen_true_exclusive, write_fullscreen_true_exclusive},
    {read_pad_hotkeys, write_pad_hotkeys},
    {read_gun_cursor, write_gun_cursor},
    {read_port_a, write_port_a},
    {read_port_b, write_port_b},
    {read_turbo_speed, write_turbo_speed},
    {read_gun_offset_x2, write_gun_offset_x2},
    {read_gun_offset_y2, write_gun_offset_y2},
    {read_hide_searchbar, write_hide_searchbar},
    {read_state_slot, write_state_slot},
    {read_fast_forward_ratio, write_fast_forward_ratio},
    {read_accent, write_accent},
    {read_cursor_idle, write_cursor_idle},
    {read_sample_rate, write_sample_rate},
    {nullptr, write_lowpass_percent},
    {nullptr, write_ym2413_mode},
    {read_hotkey_rows, write_hotkey_rows},
    {nullptr, write_lock_ups},
    {read_messages_shown, write_messages_shown},
    {read_folders_list, write_folders_list},
    {read_player1_list, write_player1_list},
    {read_player2_list, write_player2_list},
    {read_recent_list, write_recent_list},
    {read_cd32x_list, write_cd32x_list},
    {read_favorites_list, write_favorites_list},
    {nullptr, write_history_list},
};

// Taken from the table, so it follows when rows are added; it bounds the lookup in
// settings_read_codec_keys.
const int setting_codec_count = (int)(sizeof(setting_codecs) / sizeof(setting_codecs[0]));

// Walks setting_keys in order and hands each special key to the next codec row, then applies
// corrections for older files. The corrections come last because they change values that must
// already be loaded, and recording_size has to be in place before the call or be read by it.
void settings_read_codec_keys(const SettingsReader &r)
{
    int codec = 0;
    for (int i = 0; i < setting_key_count; i++) {
        const SettingKey &k = setting_keys[i];
        if (k.kind != SETTING_SPECIAL) continue;
        if (codec < setting_codec_count && setting_codecs[codec].read) setting_codecs[codec].read(r, k);
        // Advances for a null reader too; skipping it there would shift the rows that follow by
        // one key.
        codec++;
    }

    AppSettings &s = app_settings;
    int defaults_rev = r.get("general", "defaults_rev", 0);
    // Up to defaults revision 4 a recording size of 0 is raised to 1; from revision 5 on a stored
    // 0 is kept as chosen.
    if (defaults_rev <= 4 && s.recording_size == 0) s.recording_size = 1;
    // Crash reports became the default at revision 6; older files hold the old default.
    if (defaults_rev <= 5) s.crash_report = 1;
}
