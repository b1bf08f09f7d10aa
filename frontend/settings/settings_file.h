// vantrel.ini: where it is, the queue of entries written whole by a background writer,
// the reader with its migrations of older files, the lists kept in their own sections
// and the factory reset.
#pragma once

#include <cstdint>
#include <cstdio>

struct SettingsQueueEntry {
    char section[24];
    char key[40];
    char value[1024];
};

constexpr int SETTINGS_QUEUE_MAX = 4000;
constexpr int FAVORITES_MAX = 400;

// The settings path, computed on first use.
const char *settings_ini_path(void);
void settings_ini_path_init(void);
// Takes the path from "-config"/"--config" on the command line; 1 when found.
int settings_config_from_command_line(void);
// Sets the command line the path is looked for in (argv style, argv[0] the program);
// without it the program's own command line is used.
void settings_set_command_line(int argc, const char *const *argv);
// Replaces the settings path (tests, or a caller that knows it already); NULL clears it.
void settings_set_ini_path(const char *path);

// Defaults, then the whole file; a missing file is written with the defaults.
void settings_load(void);
// What the user must hear about the file the last load read ("" nothing): one that could
// not be read whole is kept as "<file>.bak" first. Told once, then forgotten.
const char *settings_load_problem(void);
void settings_load_problem_forget(void);
// Queues every setting and hands the list to the writer, unless a factory reset is pending.
void settings_save(void);
void settings_queue_all(void);
// Appends one entry to the queue being built; NULL value means empty. 0 when full or no queue.
int settings_queue_entry(const char *section, const char *key, const char *value);
// The same for a number, written in decimal.
void settings_queue_int(const char *section, const char *key, long value);
void settings_queue_u64(const char *section, const char *key, uint64_t value);
// Writes the file from one list (writer thread or caller): "%s.tmp", then moved over the file.
void settings_write_file(const SettingsQueueEntry *entries, int count);
// Waits up to 10 s for the writer to finish.
void settings_wait_writer(void);

// Builds the file's text from a list (CR LF lines); returns its length, or the size needed
// when out is too small (nothing is written then).
size_t settings_format_file(const SettingsQueueEntry *entries, int count, char *out, size_t size);

uint64_t settings_read_u64(const char *section, const char *key, uint64_t fallback);
void format_u64_decimal(uint64_t value, char *out);
uint64_t parse_integer_text(const char *text, const char **end);
int file_printf(FILE *file, const char *format, ...);

// Lists.
int settings_load_history(void);
void recent_files_push(const char *path);
int favorites_contains(const char *path);
int favorites_set(const char *path, int add);
int favorites_count(void);
const char *favorites_item(int index);
int disc32x_list_contains(const char *path);
int disc_plain_list_contains(const char *path);
void disc32x_list_add(const char *path);
void disc_plain_list_add(const char *path);
void disc32x_list_remove(const char *path);
// FNV-1a of the path, A-Z lower-cased and '/' taken as '\'.
uint32_t disc_path_hash(const char *path);

// Factory reset: deletes the settings files; 0 when the settings file could not be deleted.
int settings_factory_reset_files(void);
extern int factory_reset_pending;

// The play history comes and goes through settings_host (app_settings.h).
int settings_user_theme_mode(void);
int settings_user_ui_style(void);
int settings_user_accent(void);

// Test hook: when set, called by the writer after the temporary file is written and
// before it replaces the settings file; a return of 0 abandons the write there,
// as a crash would (the temporary file is left behind).
extern int (*settings_write_hook)(const char *temporary_path);
