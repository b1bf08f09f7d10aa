// vantrel.ini: the settings path, the queue handed to the background writer and the file
// layout; the plain keys are queued by the key table, the others by their codecs
// (settings_codecs.cpp).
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
#include "settings_codecs.h"
#include "base/settings_keys.h"
#include "base/text_nocase.h"

// Paths and values are cut to their buffers on purpose.
#pragma GCC diagnostic ignored "-Wformat-truncation"


int factory_reset_pending;
// Optional; called with the temporary file's path once its data is flushed but before it is closed
// and moved. A return of 0 ends the write there, leaving the temporary file on disk and the old
// settings file untouched.
int (*settings_write_hook)(const char *) = nullptr;


namespace {

// An empty string means no path has been chosen yet. settings_write_file and log_changes use it
// directly, so it must be set before a list reaches them.
char ini_path[512];
int command_argc;
const char *const *command_argv;

// Non-null only while settings_queue_all collects entries; afterwards the array belongs to
// hand_over and then to the writer.
SettingsQueueEntry *queue;
int queue_count;
// Whether the writer logs changed settings, taken from [general] log at each save so the
// writer thread never reads the record.
std::atomic<int> writer_logs_changes;

// Writer hand-over: one list being written, at most one pending (the newest).
std::mutex writer_lock;
std::condition_variable writer_done;
// Guarded by writer_lock, as are the pending list and count. It stays true while the writer moves
// from one list to the next.
bool writer_running;
SettingsQueueEntry *pending_list;
int pending_count;

// Only supplies headings; the order of sections in the file comes from the queued entries, not
// from this table.
const struct {
    const char *section, *title;
} section_titles[] = {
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

}  // namespace

// The theme, style and accent the user chose (High Contrast may force others).
int settings_user_theme_mode(void)
{
    // The host hook is optional; without it the value in the settings record is the user's choice.
    return settings_host.user_theme_mode ? settings_host.user_theme_mode() : app_settings.theme_mode;
}
int settings_user_ui_style(void)
{
    return settings_host.user_ui_style ? settings_host.user_ui_style() : app_settings.ui_style;
}
int settings_user_accent(void) { return settings_host.user_accent ? settings_host.user_accent() : app_settings.accent; }

namespace {

const char *section_title(const char *section)
{
    for (const auto &t : section_titles)
        if (same_nocase(t.section, section)) return t.title;
    // A section without a title is still written, just without the comment block above it.
    return nullptr;
}

void copy_text(char *out, size_t size, const char *text) { std::snprintf(out, size, "%s", text ? text : ""); }

void append_block(std::string &out, const char *title)
{
    out += ";---------------------------------\r\n; ";
    out += title;
    out += "\r\n;---------------------------------\r\n";
}

// Groups entries by section, in order of first appearance, so rows of one section need not be
// adjacent. Queued as video/a, audio/b, video/c, they come out as [video] with a and c, then
// [audio] with b.
std::string format_text(const SettingsQueueEntry *entries, int count)
{
    std::string out;
    append_block(out, "Vantrel Configuration File");
    out += "\r\n";
    bool first = true;
    for (int i = 0; i < count; i++) {
        const char *section = entries[i].section;
        bool seen = false;
        // Exact comparison, here and in the inner loop below: two spellings of a section that
        // differ in case would become two sections.
        for (int j = 0; j < i && !seen; j++) seen = std::strcmp(entries[j].section, section) == 0;
        if (seen) continue;
        if (!first) out += "\r\n";
        first = false;
        if (const char *title = section_title(section)) append_block(out, title);
        out += "[";
        out += section;
        out += "]\r\n";
        for (int j = i; j < count; j++) {
            if (std::strcmp(entries[j].section, section) != 0) continue;
            out += entries[j].key;
            out += "=";
            out += entries[j].value;
            out += "\r\n";
        }
    }
    return out;
}

// Compares the new entries with the file still on disk, so it must run before that file is
// replaced. Keys that are in the old file but not in the list are not reported.
void log_changes(const SettingsQueueEntry *entries, int count)
{
    IniFile old;
    ini_load(&old, ini_path);
    int logged = 0, more = 0;
    for (int i = 0; i < count; i++) {
        const SettingsQueueEntry &e = entries[i];
        // These lists are left out of the log altogether, and do not count towards the total of
        // further changes.
        if (same_nocase(e.section, "history") || same_nocase(e.section, "recent") ||
            same_nocase(e.section, "favorites"))
            continue;
        const char *was = ini_find(&old, e.section, e.key);
        if (was && (std::strlen(was) > 598 || std::strcmp(was, e.value) == 0)) continue;
        // With 85 changes, 80 get their own line and the last line says "and 5 more".
        if (logged < 80) {
            log_printf("Setting changed: [%s] %s: %s -> %s", e.section, e.key, was ? was : "(not there)", e.value);
            logged++;
        } else {
            more++;
        }
    }
    if (more) log_printf("Setting changed: and %d more", more);
}

// Owns each list it is given and frees it after writing, then takes the pending one, until none is
// left.
void writer_thread(SettingsQueueEntry *list, int count)
{
    for (;;) {
        settings_write_file(list, count);
        delete[] list;
        std::unique_lock<std::mutex> hold(writer_lock);
        // The check for a pending list and the clearing of writer_running happen under one lock.
        // Otherwise hand_over could leave a list just as the thread ends, and it would never be
        // written.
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

// Takes ownership of the list. At most one writer thread runs, so two saves never write the file
// at once, and a burst of saves costs only the current write and the newest list.
void hand_over(SettingsQueueEntry *list, int count)
{
    std::unique_lock<std::mutex> hold(writer_lock);
    if (writer_running) {
        delete[] pending_list;  // an older pending list is never written
        pending_list = list;
        pending_count = count;
        return;
    }
    writer_running = true;
    hold.unlock();
    std::thread(writer_thread, list, count).detach();
}

}  // namespace


void settings_set_command_line(int argc, const char *const *argv)
{
    command_argc = argc;
    command_argv = argv;
}

void settings_set_ini_path(const char *path) { copy_text(ini_path, sizeof(ini_path), path); }

// Returns 1 and sets the path from the first usable option, else 0 with the path unchanged.
int settings_config_from_command_line(void)
{
    int argc = command_argc;
    const char *const *argv = command_argv;
    if (!argv) argc = platform_command_line(&argv);
    // Starts after the program name and stops one short of the end, so an option without a value
    // after it is ignored.
    for (int i = 1; i + 1 < argc; i++) {
        const char *a = argv[i];
        if (!a || !(same_nocase(a, "-config") || same_nocase(a, "--config"))) continue;
        const char *value = argv[i + 1];
        if (!value || !value[0] || std::strlen(value) > 511) continue;
        char full[512];
        if (platform_full_path(value, full, sizeof(full))) {
            copy_text(ini_path, sizeof(ini_path), full);
            return 1;
        }
    }
    return 0;
}

// A path that is already set wins, then the command line, then vantrel.ini as path_resolve places
// it. Later calls change nothing.
void settings_ini_path_init(void)
{
    if (ini_path[0]) return;
    if (settings_config_from_command_line()) return;
    copy_text(ini_path, sizeof(ini_path), path_resolve("vantrel.ini"));
}

const char *settings_ini_path(void)
{
    settings_ini_path_init();
    return ini_path;
}

void settings_queue_int(const char *section, const char *key, long value)
{
    char text[24];
    // The value is narrowed to int, so wider numbers must go through settings_queue_u64.
    std::snprintf(text, sizeof(text), "%d", (int)value);
    settings_queue_entry(section, key, text);
}

void settings_queue_u64(const char *section, const char *key, uint64_t value)
{
    char text[24];
    format_u64_decimal(value, text);
    settings_queue_entry(section, key, text);
}

// Returns 1 when the entry was added. It returns 0 outside settings_queue_all, where no queue
// exists, or when the queue is full. Texts are copied, so the caller's buffers may be reused at
// once.
int settings_queue_entry(const char *section, const char *key, const char *value)
{
    if (!queue) return 0;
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

// Returns the size needed, and copies only if all of it fits, so a caller can ask for the size
// first with a null out. No terminating zero is added.
size_t settings_format_file(const SettingsQueueEntry *entries, int count, char *out, size_t size)
{
    std::string text = format_text(entries, count);
    if (out && text.size() <= size) std::memcpy(out, text.data(), text.size());
    return text.size();
}

void settings_write_file(const SettingsQueueEntry *entries, int count)
{
    // Checked here as well as in settings_save, since a reset may be requested after a list was
    // handed over.
    if (factory_reset_pending) return;
    if (writer_logs_changes.load()) log_changes(entries, count);

    // The temporary name carries the process id, so two copies never share it; the
    // finished file replaces the old one in one move, so the old stays whole until then.
    char temporary[600];
    std::snprintf(temporary, sizeof(temporary), "%s.%lu.tmp", ini_path, platform_process_id());
    FILE *f = file_open(temporary, "wb");
    if (!f) return;
    std::string text = format_text(entries, count);
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // The flushes come before ok in the expression, so they are tried even after a short write.
    ok = std::fflush(f) == 0 && platform_file_flush(f) && ok;
    if (settings_write_hook && !settings_write_hook(temporary)) {
        file_close(f);
        return;
    }
    ok = file_close(f) == 0 && ok;
    if (!ok || !platform_move_replace(temporary, ini_path)) platform_delete_file(temporary);
}

void settings_queue_all(void)
{
    if (settings_host.browser_store_column_order) settings_host.browser_store_column_order();
    // The path is settled on this thread before the writer can need it.
    settings_ini_path_init();
    if (!queue) queue = new (std::nothrow) SettingsQueueEntry[SETTINGS_QUEUE_MAX];
    if (!queue) return;
    queue_count = 0;
    // Must be set before hand_over, as the writer may start at once.
    writer_logs_changes = app_settings.log;

    const unsigned char *base = (const unsigned char *)&app_settings;
    const unsigned char *core = (const unsigned char *)&core_config;
    // Counts the SETTING_SPECIAL rows met so far: the third such row uses setting_codecs[2]. The
    // two tables must therefore keep the same order.
    int codec = 0;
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
            // Offsets count from app_settings for these kinds and from core_config for the core
            // kinds; the field's width must match the kind.
            std::memcpy(&v32, base + k.offset, sizeof(v32));
            settings_queue_int(k.section, k.key, v32);
            break;
        case SETTING_TEXT: settings_queue_entry(k.section, k.key, (const char *)(base + k.offset)); break;
        case SETTING_U64:
            std::memcpy(&v64, base + k.offset, sizeof(v64));
            settings_queue_u64(k.section, k.key, v64);
            break;
        case SETTING_CORE8: settings_queue_int(k.section, k.key, core[k.offset]); break;
        case SETTING_CORE16:
            std::memcpy(&v16, core + k.offset, sizeof(v16));
            settings_queue_int(k.section, k.key, v16);
            break;
        // Writes the constant from the key table, not a field of the record.
        case SETTING_REVISION: settings_queue_int(k.section, k.key, k.def); break;
        case SETTING_SPECIAL:
            if (codec < setting_codec_count) setting_codecs[codec].write(k);
            codec++;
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
    if (!factory_reset_pending) settings_queue_all();
}

// Returns after ten seconds even if the writer is still busy, and does not tell the caller which
// happened.
void settings_wait_writer(void)
{
    std::unique_lock<std::mutex> hold(writer_lock);
    writer_done.wait_for(hold, std::chrono::milliseconds(10000), [] { return !writer_running; });
}

// Loads the file from disk on each call, so a save still waiting in the writer is not seen. A
// missing or empty value gives the fallback.
uint64_t settings_read_u64(const char *section, const char *key, uint64_t fallback)
{
    IniFile ini;
    ini_load(&ini, settings_ini_path());
    const char *v = ini_find(&ini, section, key);
    if (!v || !v[0]) return fallback;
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
