// vantrel.ini: the settings path, the queue handed to the background writer, the file
// layout, and the reader with the migrations of files of older revisions.
#include "settings_file.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "base/app_settings.h"
#include "core/core.h"
#include "devices/input_devices.h"
#include "base/file_layer.h"
#include "base/log.h"
#include "ops/settings_file_ops.h"
#include "base/paths.h"
#include "settings_ini.h"
#include "base/settings_keys.h"
#include "base/text_nocase.h"

// Paths and values are cut to their buffers on purpose.
#pragma GCC diagnostic ignored "-Wformat-truncation"


int factory_reset_pending;
int (*settings_write_hook)(const char *) = nullptr;


namespace {

char ini_path[512];
int command_argc;
const char *const *command_argv;

SettingsQueueEntry *queue;
int queue_count;
// Whether the writer logs changed settings, taken from [general] log at each save so the
// writer thread never reads the record.
std::atomic<int> writer_logs_changes;

// Writer hand-over: one list being written, at most one pending (the newest).
std::mutex writer_lock;
std::condition_variable writer_done;
bool writer_running;
SettingsQueueEntry *pending_list;
int pending_count;

const struct { const char *section, *title; } section_titles[] = {
    {"video", "Video Settings"},
    {"general", "General Settings"},
    {"audio", "Audio Settings"},
    {"input", "Controls and Input Settings"},
    {"system", "Console, Region and BIOS Settings"},
    {"osd", "On-Screen Display Settings"},
    {"netplay", "Netplay Settings"},
    {"directories", "Directories"},
    {"folders", "Game Folders"},
    {"window", "Window Position and Size"},
    {"hotkeys", "Keyboard Shortcuts"},
    {"history", "Play History"},
    {"favorites", "Favorites"},
    {"recent", "File History"},
};

const char *const button_names[BINDING_ROWS] = {"up", "down", "left", "right", "a", "b",
                                                "c", "x", "y", "z", "start", "mode"};

}  // namespace

// The theme, style and accent the user chose (High Contrast may force others).
int settings_user_theme_mode(void)
{
    return settings_host.user_theme_mode ? settings_host.user_theme_mode() : app_settings.theme_mode;
}
int settings_user_ui_style(void)
{
    return settings_host.user_ui_style ? settings_host.user_ui_style() : app_settings.ui_style;
}
int settings_user_accent(void)
{
    return settings_host.user_accent ? settings_host.user_accent() : app_settings.accent;
}

namespace {

const char *section_title(const char *section)
{
    for (const auto &t : section_titles)
        if (same_nocase(t.section, section))
            return t.title;
    return nullptr;
}

void copy_text(char *out, size_t size, const char *text)
{
    std::snprintf(out, size, "%s", text ? text : "");
}

int32_t clamp(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

void append_block(std::string &out, const char *title)
{
    out += ";---------------------------------\r\n; ";
    out += title;
    out += "\r\n;---------------------------------\r\n";
}

std::string format_text(const SettingsQueueEntry *entries, int count)
{
    std::string out;
    append_block(out, "Vantrel Configuration File");
    out += "\r\n";
    bool first = true;
    for (int i = 0; i < count; i++) {
        const char *section = entries[i].section;
        bool seen = false;
        for (int j = 0; j < i && !seen; j++)
            seen = std::strcmp(entries[j].section, section) == 0;
        if (seen)
            continue;
        if (!first)
            out += "\r\n";
        first = false;
        if (const char *title = section_title(section))
            append_block(out, title);
        out += "[";
        out += section;
        out += "]\r\n";
        for (int j = i; j < count; j++) {
            if (std::strcmp(entries[j].section, section) != 0)
                continue;
            out += entries[j].key;
            out += "=";
            out += entries[j].value;
            out += "\r\n";
        }
    }
    return out;
}

void log_changes(const SettingsQueueEntry *entries, int count)
{
    IniFile old;
    ini_load(&old, ini_path);
    int logged = 0, more = 0;
    for (int i = 0; i < count; i++) {
        const SettingsQueueEntry &e = entries[i];
        if (same_nocase(e.section, "history") || same_nocase(e.section, "recent") ||
            same_nocase(e.section, "favorites"))
            continue;
        const char *was = ini_find(&old, e.section, e.key);
        if (was && (std::strlen(was) > 598 || std::strcmp(was, e.value) == 0))
            continue;
        if (logged < 80) {
            log_printf("Setting changed: [%s] %s: %s -> %s", e.section, e.key, was ? was : "(not there)", e.value);
            logged++;
        } else {
            more++;
        }
    }
    if (more)
        log_printf("Setting changed: and %d more", more);
}

void writer_thread(SettingsQueueEntry *list, int count)
{
    for (;;) {
        settings_write_file(list, count);
        delete[] list;
        std::unique_lock<std::mutex> hold(writer_lock);
        if (!pending_list) {
            writer_running = false;
            writer_done.notify_all();
            return;
        }
        list = pending_list;
        count = pending_count;
        pending_list = nullptr;
        pending_count = 0;
    }
}

void hand_over(SettingsQueueEntry *list, int count)
{
    std::unique_lock<std::mutex> hold(writer_lock);
    if (writer_running) {
        delete[] pending_list;   // an older pending list is never written
        pending_list = list;
        pending_count = count;
        return;
    }
    writer_running = true;
    hold.unlock();
    std::thread(writer_thread, list, count).detach();
}

// Queueing helpers.
void queue_int(const char *section, const char *key, long value)
{
    char text[24];
    std::snprintf(text, sizeof(text), "%d", (int)value);
    settings_queue_entry(section, key, text);
}

void queue_u64(const char *section, const char *key, uint64_t value)
{
    char text[24];
    format_u64_decimal(value, text);
    settings_queue_entry(section, key, text);
}

void queue_hex(const char *section, const char *key, uint32_t value)
{
    char text[12];
    std::snprintf(text, sizeof(text), "%08x", value);
    settings_queue_entry(section, key, text);
}

void queue_binding(const char *section, int player)
{
    const PadBinding &b = app_settings.players[player];
    queue_int(section, "device", b.device_index);
    settings_queue_entry(section, "joy_name", b.joystick_name);
    queue_int(section, "pad_type", core_config.pad_type[player]);
    char key[24];
    for (int i = 0; i < BINDING_ROWS; i++) {
        std::snprintf(key, sizeof(key), "key_%s", button_names[i]);
        queue_int(section, key, b.keys[i]);
        std::snprintf(key, sizeof(key), "btn_%s", button_names[i]);
        queue_u64(section, key, b.buttons[i]);
        std::snprintf(key, sizeof(key), "key2_%s", button_names[i]);
        queue_int(section, key, b.keys2[i]);
        std::snprintf(key, sizeof(key), "btn2_%s", button_names[i]);
        queue_u64(section, key, b.buttons2[i]);
    }
    queue_int(section, "turbo", (long)b.turbo_mask);
}

void queue_special(const SettingKey &k)
{
    AppSettings &s = app_settings;
    const char *sec = k.section;
    const char *key = k.key;
    char name[64];
    if (!std::strcmp(key, "scale")) queue_int(sec, key, s.scale);
    else if (!std::strcmp(key, "scaling_filter")) queue_int(sec, key, s.scaling_filter);
    else if (!std::strcmp(key, "deinterlacing")) queue_int(sec, key, s.deinterlacing);
    else if (!std::strcmp(key, "sms_show_side_border")) queue_int(sec, key, s.sms_show_side_border);
    else if (!std::strcmp(key, "browser_col_extra")) queue_int(sec, key, s.browser_col_extra);
    else if (!std::strcmp(key, "browser_sort_column")) queue_int(sec, key, s.browser_sort_column);
    else if (!std::strcmp(key, "browser_sort2_column")) queue_int(sec, key, s.browser_sort2_column);
    else if (!std::strcmp(key, "browser_sort3_column")) queue_int(sec, key, s.browser_sort3_column);
    else if (!std::strcmp(key, "renderer")) queue_int(sec, key, s.renderer);
    else if (!std::strcmp(key, "theme_mode")) queue_int(sec, key, settings_user_theme_mode());
    else if (!std::strcmp(key, "ui_style")) queue_int(sec, key, settings_user_ui_style());
    else if (!std::strcmp(key, "render_filter")) settings_queue_entry(sec, key, s.render_filter);
    else if (!std::strcmp(key, "enhanced_vscroll_limit")) queue_int(sec, key, s.enhanced_vscroll_limit);
    else if (!std::strcmp(key, "browser_col_order")) {
        char text[64] = "";
        if (s.browser_col_order[0] >= 0) {
            int n = std::snprintf(text, sizeof(text), "%d", s.browser_col_order[0]);
            for (int i = 1; i < 7; i++)
                n += std::snprintf(text + n, sizeof(text) - (size_t)n, ",%d", s.browser_col_order[i]);
        }
        settings_queue_entry(sec, key, text);
    }
    else if (!std::strcmp(key, "fullscreen_exclusive")) queue_int(sec, key, s.fullscreen_mode > 0);
    else if (!std::strcmp(key, "fullscreen_true_exclusive")) queue_int(sec, key, s.fullscreen_mode == 2);
    else if (!std::strcmp(key, "pad_hotkeys")) {
        for (int row = 0; row < PAD_HOTKEY_ROWS; row++) {
            name[0] = 0;
            if (settings_host.pad_hotkey_ini_key)
                settings_host.pad_hotkey_ini_key(row, name);
            if (!name[0])
                continue;
            queue_u64(sec, name, s.pad_hotkey_buttons[row]);
            std::strncat(name, "_di", sizeof(name) - std::strlen(name) - 1);
            queue_u64(sec, name, s.pad_hotkey_buttons_di[row]);
        }
    }
    else if (!std::strcmp(key, "gun_cursor")) queue_int(sec, key, core_config.gun_cursor ? 1 : 0);
    else if (!std::strcmp(key, "port_a")) queue_int(sec, key, configured_port_kinds[0]);
    else if (!std::strcmp(key, "port_b")) queue_int(sec, key, configured_port_kinds[1]);
    else if (!std::strcmp(key, "turbo_speed")) queue_int(sec, key, s.turbo_speed);
    else if (!std::strcmp(key, "gun_offset_x2")) queue_int(sec, key, s.gun_offset_x2);
    else if (!std::strcmp(key, "gun_offset_y2")) queue_int(sec, key, s.gun_offset_y2);
    else if (!std::strcmp(key, "hide_searchbar")) queue_int(sec, key, s.hide_searchbar);
    else if (!std::strcmp(key, "state_slot")) queue_int(sec, key, s.state_slot);
    else if (!std::strcmp(key, "fast_forward_ratio"))
        queue_int(sec, key, fast_forward_ratios[clamp(s.fast_forward_index, 0, 6)]);
    else if (!std::strcmp(key, "accent")) queue_int(sec, key, settings_user_accent());
    else if (!std::strcmp(key, "cursor_idle")) queue_int(sec, key, s.cursor_idle);
    else if (!std::strcmp(key, "sample_rate")) queue_int(sec, key, s.sample_rate);
    else if (!std::strcmp(key, "lowpass_percent"))
        queue_int(sec, key, (long)(((uint64_t)core_config.lowpass_factor * 100 + 32768) >> 16));
    else if (!std::strcmp(key, "ym2413_mode"))
        queue_int(sec, key, (core_config.ym2413_mode & 2) ? 2 : (core_config.ym2413_mode & 1));
    else if (!std::strcmp(key, "hotkey_rows")) {
        for (int row = 0; row < HOTKEY_ROWS; row++) {
            name[0] = 0;
            if (settings_host.hotkey_ini_key)
                settings_host.hotkey_ini_key(row, name, sizeof(name));
            if (name[0])
                queue_int(sec, name, s.hotkey_keys[row]);
        }
    }
    else if (!std::strcmp(key, "lock_ups")) queue_int(sec, key, core_config.no_lock_ups ? 0 : 1);
    else if (!std::strcmp(key, "messages_shown")) queue_int(sec, key, s.messages_shown + 1);
    else if (!std::strcmp(key, "folders_list")) {
        int n = clamp(s.game_folder_count, 0, SETTINGS_GAME_FOLDERS);
        queue_int(sec, "count", n);
        for (int i = 0; i < n; i++) {
            std::snprintf(name, sizeof(name), "dir%d", i);
            settings_queue_entry(sec, name, s.game_folders[i]);
        }
        n = clamp(s.excluded_folder_count, 0, SETTINGS_GAME_FOLDERS);
        queue_int(sec, "exclude_count", n);
        for (int i = 0; i < n; i++) {
            std::snprintf(name, sizeof(name), "exclude%d", i);
            settings_queue_entry(sec, name, s.excluded_folders[i]);
        }
    }
    else if (!std::strcmp(key, "player1_list")) queue_binding(sec, 0);
    else if (!std::strcmp(key, "player2_list")) queue_binding(sec, 1);
    else if (!std::strcmp(key, "recent_list")) {
        for (int i = 0; i < SETTINGS_RECENT_FILES; i++) {
            std::snprintf(name, sizeof(name), "file%d", i);
            settings_queue_entry(sec, name, s.recent_files[i]);
        }
    }
    else if (!std::strcmp(key, "cd32x_list")) {
        int n = clamp(s.disc32x_count, 0, SETTINGS_DISC32X_MAX);
        queue_int(sec, "count", n);
        for (int i = 0; i < n; i++) {
            std::snprintf(name, sizeof(name), "disc%d", i);
            queue_hex(sec, name, s.disc32x_list[i]);
        }
        n = clamp(s.disc_plain_count, 0, SETTINGS_DISC_PLAIN_MAX);
        queue_int(sec, "plain_count", n);
        for (int i = 0; i < n; i++) {
            std::snprintf(name, sizeof(name), "plain%d", i);
            queue_hex(sec, name, s.disc_plain_list[i]);
        }
    }
    else if (!std::strcmp(key, "favorites_list")) {
        int n = favorites_count();
        queue_int(sec, "count", n);
        for (int i = 0; i < n; i++) {
            std::snprintf(name, sizeof(name), "game%d", i);
            settings_queue_entry(sec, name, favorites_item(i));
        }
    }
    else if (!std::strcmp(key, "history_list")) {
        int n = settings_host.history_count ? settings_host.history_count() : 0;
        queue_int(sec, "count", n);
        for (int i = 0; i < n; i++) {
            const char *path = "";
            uint32_t time = 0;
            settings_host.history_item(i, &path, &time);
            char value[512];
            std::snprintf(value, sizeof(value), "%lu|%s", (unsigned long)time, path ? path : "");
            std::snprintf(name, sizeof(name), "game%d", i);
            settings_queue_entry(sec, name, value);
        }
    }
}

}  // namespace


void settings_set_command_line(int argc, const char *const *argv)
{
    command_argc = argc;
    command_argv = argv;
}

void settings_set_ini_path(const char *path)
{
    copy_text(ini_path, sizeof(ini_path), path);
}

int settings_config_from_command_line(void)
{
    int argc = command_argc;
    const char *const *argv = command_argv;
    if (!argv)
        argc = platform_command_line(&argv);
    for (int i = 1; i + 1 < argc; i++) {
        const char *a = argv[i];
        if (!a || !(same_nocase(a, "-config") || same_nocase(a, "--config")))
            continue;
        const char *value = argv[i + 1];
        if (!value || !value[0] || std::strlen(value) > 511)
            continue;
        char full[512];
        if (platform_full_path(value, full, sizeof(full))) {
            copy_text(ini_path, sizeof(ini_path), full);
            return 1;
        }
    }
    return 0;
}

void settings_ini_path_init(void)
{
    if (ini_path[0])
        return;
    if (settings_config_from_command_line())
        return;
    copy_text(ini_path, sizeof(ini_path), path_resolve("vantrel.ini"));
}

const char *settings_ini_path(void)
{
    settings_ini_path_init();
    return ini_path;
}

int settings_queue_entry(const char *section, const char *key, const char *value)
{
    if (!queue)
        return 0;
    if (queue_count >= SETTINGS_QUEUE_MAX) {
        log_printf("Settings file is full: %s/%s was not saved", section, key);
        return 0;
    }
    SettingsQueueEntry &e = queue[queue_count++];
    copy_text(e.section, sizeof(e.section), section);
    copy_text(e.key, sizeof(e.key), key);
    copy_text(e.value, sizeof(e.value), value);
    return 1;
}

size_t settings_format_file(const SettingsQueueEntry *entries, int count, char *out, size_t size)
{
    std::string text = format_text(entries, count);
    if (out && text.size() <= size)
        std::memcpy(out, text.data(), text.size());
    return text.size();
}

void settings_write_file(const SettingsQueueEntry *entries, int count)
{
    if (factory_reset_pending)
        return;
    if (writer_logs_changes.load())
        log_changes(entries, count);

    // The temporary name carries the process id, so two copies never share it; the
    // finished file replaces the old one in one move, so the old stays whole until then.
    char temporary[600];
    std::snprintf(temporary, sizeof(temporary), "%s.%lu.tmp", ini_path, platform_process_id());
    FILE *f = file_open(temporary, "wb");
    if (!f)
        return;
    std::string text = format_text(entries, count);
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fflush(f) == 0 && platform_file_flush(f) && ok;
    if (settings_write_hook && !settings_write_hook(temporary)) {
        file_close(f);
        return;
    }
    ok = file_close(f) == 0 && ok;
    if (!ok || !platform_move_replace(temporary, ini_path))
        platform_delete_file(temporary);
}

void settings_queue_all(void)
{
    if (settings_host.browser_store_column_order)
        settings_host.browser_store_column_order();
    settings_ini_path_init();
    if (!queue)
        queue = new (std::nothrow) SettingsQueueEntry[SETTINGS_QUEUE_MAX];
    if (!queue)
        return;
    queue_count = 0;
    writer_logs_changes = app_settings.log;

    const unsigned char *base = (const unsigned char *)&app_settings;
    const unsigned char *core = (const unsigned char *)&core_config;
    for (int i = 0; i < setting_key_count; i++) {
        const SettingKey &k = setting_keys[i];
        int32_t v32;
        int16_t v16;
        uint64_t v64;
        switch (k.kind) {
        case SETTING_INT:
        case SETTING_INT_ZERO:
        case SETTING_AS_READ:
        case SETTING_FLAG:
            std::memcpy(&v32, base + k.offset, sizeof(v32));
            queue_int(k.section, k.key, v32);
            break;
        case SETTING_TEXT:
            settings_queue_entry(k.section, k.key, (const char *)(base + k.offset));
            break;
        case SETTING_U64:
            std::memcpy(&v64, base + k.offset, sizeof(v64));
            queue_u64(k.section, k.key, v64);
            break;
        case SETTING_CORE8:
            queue_int(k.section, k.key, core[k.offset]);
            break;
        case SETTING_CORE16:
            std::memcpy(&v16, core + k.offset, sizeof(v16));
            queue_int(k.section, k.key, v16);
            break;
        case SETTING_REVISION:
            queue_int(k.section, k.key, k.def);
            break;
        case SETTING_SPECIAL:
            queue_special(k);
            break;
        }
    }
    SettingsQueueEntry *list = queue;
    int count = queue_count;
    queue = nullptr;
    queue_count = 0;
    hand_over(list, count);
}

void settings_save(void)
{
    if (!factory_reset_pending)
        settings_queue_all();
}

void settings_wait_writer(void)
{
    std::unique_lock<std::mutex> hold(writer_lock);
    writer_done.wait_for(hold, std::chrono::milliseconds(10000), [] { return !writer_running; });
}

uint64_t settings_read_u64(const char *section, const char *key, uint64_t fallback)
{
    IniFile ini;
    ini_load(&ini, settings_ini_path());
    const char *v = ini_find(&ini, section, key);
    if (!v || !v[0])
        return fallback;
    char text[40];
    copy_text(text, sizeof(text), v);
    return parse_integer_text(text, nullptr);
}

// The shell's hook group for the settings file.
void settings_file_ops_bind(void)
{
    settings_file_ops.save = settings_save;
    settings_file_ops.recent_files_push = recent_files_push;
}
