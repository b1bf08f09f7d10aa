// Reading vantrel.ini into the settings record: the plain keys by the key table, the
// core's options, then the keys with codecs of their own (settings_codecs.cpp); the damaged file's
// copy and the play history.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/app_settings.h"
#include "base/whole_files.h"
#include "core/core.h"
#include "devices/input_devices.h"
#include "base/file_layer.h"
#include "base/log.h"
#include "base/paths.h"
#include "settings_file.h"
#include "settings_ini.h"
#include "settings_codecs.h"
#include "base/settings_keys.h"

#pragma GCC diagnostic ignored "-Wformat-truncation"

namespace {

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Callback for core_config_read; context is the SettingsReader. Presence is tested first because a
// fallback of 0 could not be told from a stored 0, and a missing key leaves *value alone.
int core_key_reader(void *context, const char *section, const char *key, long *value)
{
    const SettingsReader *r = (const SettingsReader *)context;
    if (!r->has(section, key)) return 0;
    *value = r->get(section, key, 0);
    return 1;
}

// Each table row names a key and the byte offset of its field in app_settings. The value already
// in the field serves as the fallback, so settings_defaults must have run before. The fields are
// copied with memcpy because they are reached through a plain byte pointer.
void read_table(const SettingsReader &r)
{
    unsigned char *base = (unsigned char *)&app_settings;
    for (int i = 0; i < setting_key_count; i++) {
        const SettingKey &k = setting_keys[i];
        int32_t v;
        uint64_t v64;
        switch (k.kind) {
        case SETTING_INT:
            std::memcpy(&v, base + k.offset, sizeof(v));
            // Out-of-range numbers move to the nearer limit: with limits 0 and 10, a stored 15
            // becomes 10.
            v = clamp(r.get(k.section, k.key, v), k.lo, k.hi);
            std::memcpy(base + k.offset, &v, sizeof(v));
            break;
        case SETTING_INT_ZERO:
            std::memcpy(&v, base + k.offset, sizeof(v));
            v = r.get(k.section, k.key, v);
            // Here a number outside the limits becomes 0 instead, even when 0 itself lies outside:
            // with limits 1 and 5, a stored 9 gives 0.
            if (v < k.lo || v > k.hi) v = 0;
            std::memcpy(base + k.offset, &v, sizeof(v));
            break;
        case SETTING_AS_READ:
            std::memcpy(&v, base + k.offset, sizeof(v));
            v = r.get(k.section, k.key, v);
            std::memcpy(base + k.offset, &v, sizeof(v));
            break;
        case SETTING_FLAG:
            std::memcpy(&v, base + k.offset, sizeof(v));
            // Stored as exactly 0 or 1, so a 2 in the file reads as 1.
            v = r.get(k.section, k.key, v) != 0;
            std::memcpy(base + k.offset, &v, sizeof(v));
            break;
        case SETTING_TEXT: r.text(k.section, k.key, (char *)(base + k.offset), k.size); break;
        case SETTING_U64:
            std::memcpy(&v64, base + k.offset, sizeof(v64));
            v64 = r.u64(k.section, k.key, v64);
            std::memcpy(base + k.offset, &v64, sizeof(v64));
            break;
        default: break;
        }
    }
}

char load_problem[700];

// A file that opens and holds no byte at all.
bool file_holds_nothing(const char *path)
{
    FILE *f = file_open(path, "rb");
    if (!f) return false;
    uint8_t first;
    // The size and an actual read must both say that nothing is there, so a failing seek is not
    // taken for an empty file.
    bool nothing = file_seek(f, 0, SEEK_END) == 0 && file_tell(f) == 0 && file_read(&first, 1, 1, f) == 0;
    file_close(f);
    return nothing;
}

// A file that is empty, holds no section or is cut short is copied whole to "<file>.bak"
// before defaults or a new save replace what could not be read; so is one in UTF-16
// without its byte-order mark, which is read as such but could have been meant otherwise.
void settings_keep_damaged(const char *path, const IniFile &ini)
{
    size_t size = 0;
    uint8_t *bytes = file_read_all(path, &size);
    // A NULL result alone does not tell an empty file from one that could not be read, hence the
    // second look. A file that could not be read leaves no copy and no message.
    bool empty = !bytes && file_holds_nothing(path);
    if (!bytes && !empty) return;
    // The section test is needed besides ini_lists_whole, which finds nothing wrong in a file
    // without sections or title.
    bool whole = !empty && ini_lists_whole(&ini) && !ini.sections.empty();
    if (whole && !ini.unmarked_utf16) {
        std::free(bytes);
        return;
    }
    char backup[600];
    std::snprintf(backup, sizeof backup, "%s.bak", path);
    // Writes the bytes as they were read, not the decoded text, so the copy keeps its encoding.
    int kept = file_write_atomic(backup, bytes, size);
    std::free(bytes);
    // The order of the cases matters: emptiness is settled first, and a whole file gets this far
    // only for its missing UTF-16 mark.
    if (empty && kept)
        std::snprintf(load_problem, sizeof load_problem,
                      "The settings file was empty; a copy of it is kept as %s. Every setting is back to its "
                      "default.",
                      backup);
    else if (empty)
        std::snprintf(load_problem, sizeof load_problem,
                      "The settings file was empty, and no copy of it could be kept. Every setting is back to its "
                      "default.");
    else if (whole && kept)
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

int32_t SettingsReader::get(const char *section, const char *key, int32_t fallback) const
{
    return ini_int(ini, section, key, fallback);
}

bool SettingsReader::has(const char *section, const char *key) const { return ini_find(ini, section, key) != nullptr; }

// A missing key leaves out untouched, so the default already there stands. A longer value is cut
// to size - 1 bytes.
void SettingsReader::text(const char *section, const char *key, char *out, size_t size) const
{
    const char *v = ini_find(ini, section, key);
    if (v) std::snprintf(out, size, "%s", v);
}

// An empty value counts as missing here, unlike get, which reads it as 0. The 39 characters kept
// are ample for the 20 digits of the largest 64-bit number.
uint64_t SettingsReader::u64(const char *section, const char *key, uint64_t fallback) const
{
    const char *v = ini_find(ini, section, key);
    if (!v || !v[0]) return fallback;
    char t[40];
    std::snprintf(t, sizeof(t), "%s", v);
    return parse_integer_text(t, nullptr);
}

const char *settings_load_problem(void) { return load_problem; }

void settings_load_problem_forget(void) { load_problem[0] = 0; }

// Defaults come first, since the readers after them only replace what the file holds. The table is
// read next, then the core's options, and the keys with codecs last.
void settings_load(void)
{
    load_problem[0] = 0;
    settings_defaults();
    const char *path = settings_ini_path();
    if (!platform_file_exists(path)) {
        // During a pending factory reset the defaults are not queued, so the load does not ask for
        // the deleted file to be written again.
        if (!factory_reset_pending) settings_queue_all();
        return;
    }
    IniFile ini;
    ini_load(&ini, path);
    // Must come before any save, which would replace the damaged file before it is copied.
    settings_keep_damaged(path, ini);
    SettingsReader r{&ini};
    read_table(r);
    CoreConfig c;
    core_config_read(&c, core_key_reader, &r);
    // Set to zero whatever core_config_read gave, so a clock override never comes from the file.
    c.clock_override = 0;
    core_config_set(&c);
    settings_read_codec_keys(r);
}

// Reads the file afresh, apart from settings_load. Returns how many entries were valid, which are
// counted even when the host has no callback for them.
int settings_load_history(void)
{
    IniFile ini;
    if (!ini_load(&ini, settings_ini_path())) return 0;
    int count = ini_int(&ini, "history", "count", 0);
    int added = 0;
    // The limit of 1000 bounds the loop against a damaged count. A missing number is skipped and
    // does not end the list.
    for (int i = 0; i < count && i < 1000; i++) {
        char key[24];
        std::snprintf(key, sizeof(key), "game%d", i);
        const char *v = ini_find(&ini, "history", key);
        if (!v) continue;
        char text[512];
        std::snprintf(text, sizeof(text), "%s", v);
        char *bar = std::strchr(text, '|');
        // An entry is a time, a bar and a path: "1200|D:\a.cue" gives time 1200 and the path after
        // the bar. Only the first bar splits, and an entry without a path is skipped.
        if (!bar || !bar[1]) continue;
        *bar = 0;
        uint32_t time = (uint32_t)std::strtoul(text, nullptr, 10);
        // Zero also stands for text that does not start with a number, so such entries are left
        // out.
        if (!time) continue;
        if (settings_host.history_add_loaded) settings_host.history_add_loaded(bar + 1, time);
        added++;
    }
    return added;
}
