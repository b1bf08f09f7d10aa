// The test host: binds the library's entry points, answers its environment commands and
// runs the frames.
#include "kestrune_host.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include <libretro.h>

#include "headless_files.h"
#include "host_library.h"

namespace {

// The sizes of the fixed arrays below. MAX_TEXT counts the closing zero, so a key or a value has
// at most 63 characters; longer ones are refused or skipped rather than cut, because a cut key
// could match the wrong option.
enum : int {
    MAX_OPTIONS = 64,
    MAX_OPTION_VALUES = 64,
    MAX_TEXT = 64,
    MAX_SETS = 64,
    MAX_UNANSWERED = 32,
};

// The entry points of the program's binding, in its order: 19 required (the five state and
// memory ones only by runs that use states), 13 optional.
struct LibraryCalls {
    // Fields and names are matched by position alone: bind_library fills pointer i from name i,
    // the required names first and then the optional ones. Moving a field without moving its name
    // would bind a call to a function of another signature, and the compiler could not notice.
    void(RETRO_CALLCONV *set_environment)(retro_environment_t);
    void(RETRO_CALLCONV *set_video_refresh)(retro_video_refresh_t);
    void(RETRO_CALLCONV *set_audio_sample)(retro_audio_sample_t);
    void(RETRO_CALLCONV *set_audio_sample_batch)(retro_audio_sample_batch_t);
    void(RETRO_CALLCONV *set_input_poll)(retro_input_poll_t);
    void(RETRO_CALLCONV *set_input_state)(retro_input_state_t);
    void(RETRO_CALLCONV *init)(void);
    void(RETRO_CALLCONV *deinit)(void);
    void(RETRO_CALLCONV *set_controller_port_device)(unsigned, unsigned);
    void(RETRO_CALLCONV *reset)(void);
    void(RETRO_CALLCONV *run)(void);
    size_t(RETRO_CALLCONV *serialize_size)(void);
    bool(RETRO_CALLCONV *serialize)(void *, size_t);
    bool(RETRO_CALLCONV *unserialize)(const void *, size_t);
    bool(RETRO_CALLCONV *load_game)(const retro_game_info *);
    void(RETRO_CALLCONV *unload_game)(void);
    void(RETRO_CALLCONV *get_system_av_info)(retro_system_av_info *);
    void *(RETRO_CALLCONV *get_memory_data)(unsigned);
    size_t(RETRO_CALLCONV *get_memory_size)(unsigned);
    int(RETRO_CALLCONV *vtrl_version)(void);
    // Slots 20 to 31 of the record, bound but not called by the host. They keep the record at the
    // 32 pointers that bind_library asserts.
    void *vtrl_optional[12];
};

const char *const required_names[] = {
    "retro_set_environment",
    "retro_set_video_refresh",
    "retro_set_audio_sample",
    "retro_set_audio_sample_batch",
    "retro_set_input_poll",
    "retro_set_input_state",
    "retro_init",
    "retro_deinit",
    "retro_set_controller_port_device",
    "retro_reset",
    "retro_run",
    "retro_serialize_size",
    "retro_serialize",
    "retro_unserialize",
    "retro_load_game",
    "retro_unload_game",
    "retro_get_system_av_info",
    "retro_get_memory_data",
    "retro_get_memory_size",
};
const char *const optional_names[] = {
    "vtrl_version",  "vtrl_set_mute",     "vtrl_set_pwm",     "vtrl_set_levels", "vtrl_set_sound_log",
    "vtrl_memory",   "vtrl_set_cpu_hook", "vtrl_dasm_sh2",    "vtrl_regs",       "vtrl_vdp_reg",
    "vtrl_vdp_poke", "vtrl_pwm_state",    "vtrl_sound_state",
};
// bind_library uses 19 as the border between the two tables and 32 as their sum. A new name
// therefore needs a new field, these counts and the numbers there changed together.
static_assert(sizeof required_names / sizeof *required_names == 19, "the required entry points");
static_assert(sizeof optional_names / sizeof *optional_names == 13, "the optional entry points");

// A core option as the library registered it: its key, its values, the first the default.
struct HostOption {
    char key[MAX_TEXT];
    int value_count;
    char values[MAX_OPTION_VALUES][MAX_TEXT];
    // Stays 0 when the default is missing from the list. It means nothing while value_count is 0,
    // which option_value checks first.
    int chosen;  // index into values
};

// --set KEY=VALUE
struct HostSet {
    char key[MAX_TEXT];
    char value[MAX_TEXT];
};

// Everything of one run: the callbacks reach it through this record.
struct HostRun {
    // Borrowed from the caller, so it has to stay valid for the whole of kestrune_host_run.
    const KestruneHostSetup *setup;
    // Null outside the part of a run that has the library loaded or is about to load it; both log
    // functions then write nothing.
    FILE *log;
    int option_count;
    HostOption options[MAX_OPTIONS];
    int options_dropped;
    int set_count;
    HostSet sets[MAX_SETS];
    char system_dir[1024];
    // Its pointers lead into the three texts below and to the game's bytes, so the library may
    // read it only while the run lasts.
    retro_game_info_ext game_ext;
    char game_dir[1024];
    char game_name[256];
    char game_ext_text[32];
    // The library's own SET_SYSTEM_AV_INFO takes precedence here; otherwise run_library fills it
    // after the game is loaded.
    retro_system_av_info av;
    bool av_known;
    uint16_t pad;  // player 1, console layout
    uint16_t *picture;
    // Counted in pixels, not bytes; the buffer has twice as many bytes.
    size_t picture_capacity;
    // A view of picture, not a copy. Its pixels stay null until the library has shown a first
    // picture.
    HeadlessPicture shown;
    HeadlessWavFile wav;
    // Gates both audio callbacks: sound that arrives before the file is open is dropped.
    bool wav_open;
    int unanswered_count;
    uint32_t unanswered[MAX_UNANSWERED];
    retro_disk_control_callback disk;  // the library's disc control, when it gave one
    bool disk_known;
};

// libretro's callbacks carry no context argument, so the state has to be global, and one process
// can do one run at a time. kestrune_host_run resets it at the start of each run.
HostRun host;
// Kept outside HostRun, so resetting host does not clear it; kestrune_host_run sets its count to 0
// before a script may be loaded.
HeadlessInputScript input_script;

void copy_text(char *out, size_t size, const char *text) { std::snprintf(out, size, "%s", text ? text : ""); }

void host_log(const char *format, ...)
{
    if (!host.log) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(host.log, format, args);
    va_end(args);
    // Flushed after each message, so the log is complete up to that point even if the library
    // crashes in its next call.
    std::fflush(host.log);
}

void RETRO_CALLCONV library_log(enum retro_log_level level, const char *format, ...)
{
    static const char *const names[] = {"debug", "info", "warn", "error"};
    if (!host.log || !format) return;
    // The cast turns a negative level into a large number, so one comparison keeps every level
    // outside the table from indexing it.
    std::fprintf(host.log, "[%s] ", (unsigned)level < 4 ? names[level] : "?");
    va_list args;
    va_start(args, format);
    std::vfprintf(host.log, format, args);
    va_end(args);
    std::fflush(host.log);
}

bool refused(unsigned command)
{
    // The whole 32-bit id is compared, flag bits included. SET_MEMORY_MAPS, for example, is 36
    // with libretro's experimental bit 0x10000, so it is refused as 0x10024 and not as 36.
    for (int i = 0; i < host.setup->refused_count; i++)
        if (host.setup->refused[i] == command) return true;
    return false;
}

// Registers one option; a key given twice keeps its first list.
void add_option(const char *key, const char *const *values, int value_count, const char *default_value)
{
    if (!key || !*key) return;
    // Returning here also protects the choice made by --set: a library that registers its options
    // again later cannot put them back to the default.
    for (int i = 0; i < host.option_count; i++)
        if (std::strcmp(host.options[i].key, key) == 0) return;
    // Dropped options are counted instead of failing the call; run_library logs the count. A --set
    // for a dropped key then ends as an unknown option.
    if (host.option_count >= MAX_OPTIONS || std::strlen(key) >= MAX_TEXT) {
        host.options_dropped++;
        return;
    }
    HostOption *o = &host.options[host.option_count++];
    copy_text(o->key, sizeof o->key, key);
    o->value_count = 0;
    o->chosen = 0;
    for (int i = 0; i < value_count && o->value_count < MAX_OPTION_VALUES; i++) {
        // Skipped values leave no gap, since chosen is taken from value_count and not from i. With
        // a too long value followed by "on" and "off" and the default "off", the stored list is
        // "on", "off" and chosen is 1.
        if (!values[i] || std::strlen(values[i]) >= MAX_TEXT) continue;
        copy_text(o->values[o->value_count], MAX_TEXT, values[i]);
        if (default_value && std::strcmp(values[i], default_value) == 0) o->chosen = o->value_count;
        o->value_count++;
    }
}

// SET_VARIABLES: "Description; first|second|..." with the first value the default.
void add_variables(const retro_variable *vars)
{
    // The array ends at the entry whose key is null. For "Region; Auto|NTSC|PAL" the part up to
    // the semicolon and the blanks after it are passed over, and the values become "Auto", "NTSC"
    // and "PAL", with "Auto" chosen.
    for (; vars && vars->key; vars++) {
        const char *list = vars->value ? std::strchr(vars->value, ';') : nullptr;
        char values[MAX_OPTION_VALUES][MAX_TEXT];
        const char *pointers[MAX_OPTION_VALUES];
        int count = 0;
        // Without a semicolon the count stays 0. The option is still registered, but option_value
        // answers null for it and GET_VARIABLE returns false.
        if (list) {
            list++;
            while (*list == ' ') list++;
            while (*list && count < MAX_OPTION_VALUES) {
                const char *end = std::strchr(list, '|');
                size_t n = end ? (size_t)(end - list) : std::strlen(list);
                // A value that does not fit is passed over, so if the first one is too long the
                // next one that fits becomes the default.
                if (n < MAX_TEXT) {
                    std::memcpy(values[count], list, n);
                    values[count][n] = 0;
                    // The pointers lead into this turn's local array. That is enough because
                    // add_option copies the texts before it returns.
                    pointers[count] = values[count];
                    count++;
                }
                if (!end) break;
                list = end + 1;
            }
        }
        add_option(vars->key, pointers, count, nullptr);
    }
}

void add_option_values(const char *key, const retro_core_option_value *values, const char *default_value)
{
    const char *pointers[MAX_OPTION_VALUES];
    int count = 0;
    // The list ends at the first null value or at libretro's own array limit; the host keeps at
    // most its first 64 entries.
    for (int i = 0; i < RETRO_NUM_CORE_OPTION_VALUES_MAX && values[i].value && count < MAX_OPTION_VALUES; i++)
        pointers[count++] = values[i].value;
    add_option(key, pointers, count, default_value);
}

// The value the library reads for key: --set's, else the registered default.
const char *option_value(const char *key)
{
    for (int i = 0; i < host.option_count; i++) {
        const HostOption &o = host.options[i];
        // The returned text lies in host.options, where entries are added but not moved or removed
        // during a run, so the library may hold on to the pointer until the run ends.
        if (std::strcmp(o.key, key) == 0) return o.value_count ? o.values[o.chosen] : nullptr;
    }
    return nullptr;
}

void note_unanswered(unsigned command)
{
    // Logs a command the first time it comes, since a library may ask the same thing every frame.
    // Once 32 different ones are remembered, a further one is logged each time.
    for (int i = 0; i < host.unanswered_count; i++)
        if (host.unanswered[i] == command) return;
    if (host.unanswered_count < MAX_UNANSWERED) host.unanswered[host.unanswered_count++] = command;
    host_log("host: environment command %u (0x%x) is not answered\n", command, command);
}

// The library's one way to ask the host for something or to tell it something. False means "not
// supported", and the library is expected to fall back. Commands listed as refused are turned down
// before the switch, so a test can make the library take such a fallback.
bool RETRO_CALLCONV environment(unsigned command, void *data)
{
    if (refused(command)) return false;
    switch (command) {
    case RETRO_ENVIRONMENT_SET_MESSAGE: {
        const retro_message *m = static_cast<const retro_message *>(data);
        if (m && m->msg) host_log("host: message \"%s\" for %u frames\n", m->msg, m->frames);
        return true;
    }
    // The first seven calls of both records are the same.
    case RETRO_ENVIRONMENT_SET_DISK_CONTROL_INTERFACE:
    case RETRO_ENVIRONMENT_SET_DISK_CONTROL_EXT_INTERFACE:
        if (!data) return false;
        // Copying the size of the plain record is enough for the extended one too, whose
        // additional calls come after it and are not used. swap_disc works from this copy.
        std::memcpy(&host.disk, data, sizeof host.disk);
        host.disk_known = true;
        return true;
    // These are accepted so that the library goes on as usual, but their data is ignored. A new
    // geometry needs no handling, since video_refresh takes the size from each picture.
    case RETRO_ENVIRONMENT_SET_PERFORMANCE_LEVEL:
    case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS:
    case RETRO_ENVIRONMENT_SET_CONTROLLER_INFO:
    case RETRO_ENVIRONMENT_SET_GEOMETRY:
    case RETRO_ENVIRONMENT_SET_MINIMUM_AUDIO_LATENCY:
    case RETRO_ENVIRONMENT_SET_CONTENT_INFO_OVERRIDE:
    case RETRO_ENVIRONMENT_SET_MEMORY_MAPS: return true;
    // Taken, never called: the host has no output buffer whose fill it could report.
    case RETRO_ENVIRONMENT_SET_AUDIO_BUFFER_STATUS_CALLBACK: return true;
    case RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY:
        if (!data) return false;
        *static_cast<const char **>(data) = host.system_dir;
        return true;
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
        // RGB565 is the one format accepted, because video_refresh copies two bytes per pixel and
        // the PNG and CRC code gets its rows as they are.
        return data && *static_cast<const enum retro_pixel_format *>(data) == RETRO_PIXEL_FORMAT_RGB565;
    case RETRO_ENVIRONMENT_GET_VARIABLE: {
        retro_variable *v = static_cast<retro_variable *>(data);
        if (!v || !v->key) return false;
        // The value is written even when it is null, so the library never reads a leftover pointer
        // from its own record.
        v->value = option_value(v->key);
        return v->value != nullptr;
    }
    case RETRO_ENVIRONMENT_SET_VARIABLES: add_variables(static_cast<const retro_variable *>(data)); return true;
    case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE:
        // The options are fixed for the whole run.
        if (!data) return false;
        *static_cast<bool *>(data) = false;
        return true;
    case RETRO_ENVIRONMENT_GET_LOG_INTERFACE:
        if (!data) return false;
        static_cast<retro_log_callback *>(data)->log = library_log;
        return true;
    case RETRO_ENVIRONMENT_SET_SYSTEM_AV_INFO:
        if (!data) return false;
        // Can come while the game loads or in the middle of a run. An open WAV file keeps the rate
        // it was opened with; run_library logs a difference at the end.
        host.av = *static_cast<const retro_system_av_info *>(data);
        host.av_known = true;
        return true;
    case RETRO_ENVIRONMENT_GET_LANGUAGE:
        if (!data) return false;
        *static_cast<unsigned *>(data) = host.setup->language;
        return true;
    case RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION:
        // Decides which registration call the library should use. The two SET_CORE_OPTIONS cases
        // below check the same number, so a library that ignores the answer is refused there and
        // can still use SET_VARIABLES.
        if (!data) return false;
        *static_cast<unsigned *>(data) = host.setup->core_options_version;
        return true;
    case RETRO_ENVIRONMENT_SET_CORE_OPTIONS_INTL: {
        const retro_core_options_intl *intl = static_cast<const retro_core_options_intl *>(data);
        if (!intl || host.setup->core_options_version < 1) return false;
        // Only the US English table is read. It has the keys, values and defaults; a translation
        // would add nothing the host uses. The table ends at a null key.
        for (const retro_core_option_definition *d = intl->us; d && d->key; d++)
            add_option_values(d->key, d->values, d->default_value);
        return true;
    }
    case RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2_INTL: {
        const retro_core_options_v2_intl *intl = static_cast<const retro_core_options_v2_intl *>(data);
        if (!intl || host.setup->core_options_version < 2) return false;
        for (const retro_core_option_v2_definition *d = intl->us ? intl->us->definitions : nullptr; d && d->key; d++)
            add_option_values(d->key, d->values, d->default_value);
        return true;
    }
    case RETRO_ENVIRONMENT_GET_DISK_CONTROL_INTERFACE_VERSION:
        // Version 1 tells the library that it may hand over the extended disc control record.
        if (!data) return false;
        *static_cast<unsigned *>(data) = 1;
        return true;
    case RETRO_ENVIRONMENT_GET_GAME_INFO_EXT:
        // The address is valid at any time, but the record is empty until run_library fills it
        // just before load_game.
        if (!data) return false;
        *static_cast<const retro_game_info_ext **>(data) = &host.game_ext;
        return true;
    // True promises that input_state answers RETRO_DEVICE_ID_JOYPAD_MASK with all the buttons in
    // one word.
    case RETRO_ENVIRONMENT_GET_INPUT_BITMASKS: return true;
    // The library opens its files itself.
    case RETRO_ENVIRONMENT_GET_VFS_INTERFACE: return false;
    default: note_unanswered(command); return false;
    }
}

// Keeps a copy of the picture, since the library's pixels are not guaranteed to last beyond this
// call. Rows are packed without padding: a 320 by 224 picture with a pitch of 1024 is copied 640
// bytes at a time and shown with a pitch of 640. The limit of 4096 keeps the sizes well inside
// int32_t.
void RETRO_CALLCONV video_refresh(const void *pixels, unsigned width, unsigned height, size_t pitch)
{
    // NULL repeats the last picture.
    if (!pixels || width == 0 || height == 0 || width > 4096 || height > 4096 || pitch < width * 2) return;
    size_t need = (size_t)width * height;
    // The buffer grows but never shrinks during a run. If it cannot grow, the old buffer and the
    // last picture stay as they were.
    if (need > host.picture_capacity) {
        uint16_t *grown = static_cast<uint16_t *>(std::realloc(host.picture, need * 2));
        if (!grown) return;
        host.picture = grown;
        host.picture_capacity = need;
    }
    for (unsigned y = 0; y < height; y++)
        std::memcpy(host.picture + (size_t)y * width, static_cast<const uint8_t *>(pixels) + y * pitch, width * 2);
    host.shown = HeadlessPicture{host.picture, (int32_t)width, (int32_t)height, (int32_t)(width * 2)};
}

void RETRO_CALLCONV audio_sample(int16_t left, int16_t right)
{
    int16_t pair[2] = {left, right};
    // One frame is one left and right pair, so a single sample call counts as 1.
    if (host.wav_open) headless_wav_append(&host.wav, pair, 1);
}

size_t RETRO_CALLCONV audio_sample_batch(const int16_t *samples, size_t frames)
{
    if (host.wav_open && samples) headless_wav_append(&host.wav, samples, frames);
    // All frames are reported as taken even when no WAV file is open, so that the library does not
    // try to send them again.
    return frames;
}

// Nothing to do: run_library sets host.pad before each frame, and it stays the same until that
// frame is over.
void RETRO_CALLCONV input_poll(void) {}

// Console pad bits (Up Down Left Right B C A Start Z Y X Mode) by the libretro button id
// that the library maps onto each.
const uint16_t console_bit_of_id[12] = {0x0010, 0x0040, 0x0800, 0x0080, 0x0001, 0x0002,
                                        0x0004, 0x0008, 0x0020, 0x0200, 0x0400, 0x0100};

int16_t RETRO_CALLCONV input_state(unsigned port, unsigned device, unsigned index, unsigned id)
{
    // Only player 1 has a pad. Port 1 is also set up as a joypad in run_library, but reads as
    // nothing pressed.
    if (port != 0 || device != RETRO_DEVICE_JOYPAD || index != 0) return 0;
    if (id == RETRO_DEVICE_ID_JOYPAD_MASK) {
        int16_t word = 0;
        // Bit i of the answer stands for libretro button id i. A pad word of 0x0081 matches the
        // entries 3 (0x0080) and 4 (0x0001), so the answer is 0x0018.
        for (unsigned i = 0; i < 12; i++)
            if (host.pad & console_bit_of_id[i]) word |= (int16_t)(1 << i);
        return word;
    }
    // Ids from 12 on have no console button; the range check comes first because it guards the
    // table.
    return id < 12 && (host.pad & console_bit_of_id[id]) ? 1 : 0;
}

// Parses a non-negative decimal (or, with hex, 0x hexadecimal) number.
bool parse_number(const char *text, bool hex, unsigned long max, unsigned long *out)
{
    // strtoul would accept a sign or leading blanks, and would turn "-1" into a huge positive
    // number, so these are refused before it runs.
    if (!text || !*text || *text == '-' || *text == '+' || *text == ' ') return false;
    // Always base 10 without the 0x prefix, so "010" is ten and not an octal eight.
    int base = 10;
    if (hex && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
        if (!*text) return false;
    }
    errno = 0;
    char *end = nullptr;
    unsigned long v = std::strtoul(text, &end, base);
    // Refuses overflow (errno), trailing characters and values above max. *out is written only on
    // success, so the caller's value survives a bad text.
    if (errno || !end || *end || v > max) return false;
    *out = v;
    return true;
}

// Reads a whole file; the caller frees *data. A file of 1 GB or more is refused.
bool read_file(const char *path, uint8_t **data, size_t *size, char *error, size_t error_size)
{
    *data = nullptr;
    *size = 0;
    FILE *f = std::fopen(path, "rb");
    if (!f) {
        std::snprintf(error, error_size, "cannot open \"%s\": %s", path, std::strerror(errno));
        return false;
    }
    size_t capacity = 0;
    uint8_t *buffer = nullptr;
    bool ok = true;
    for (;;) {
        if (*size == capacity) {
            capacity = capacity ? capacity * 2 : 65536;
            // The buffer doubles from 64 KB, and the largest size allowed is 512 MB. The end of
            // the file is seen by a read that returns nothing, which needs free room, so a file
            // that fills those 512 MB fails here.
            uint8_t *grown = capacity < (1u << 30) ? static_cast<uint8_t *>(std::realloc(buffer, capacity)) : nullptr;
            if (!grown) {
                std::snprintf(error, error_size, "\"%s\" is too large", path);
                ok = false;
                break;
            }
            // The old buffer stays in place until realloc has succeeded; after a failure it is
            // still owned here and is freed below.
            buffer = grown;
        }
        size_t n = std::fread(buffer + *size, 1, capacity - *size, f);
        *size += n;
        // A short read is not taken as the end; only an empty one is, and ferror then tells a read
        // error from the end of the file. An empty file succeeds with a size of 0 and a buffer
        // that still has to be freed.
        if (n == 0) {
            if (std::ferror(f)) {
                std::snprintf(error, error_size, "cannot read \"%s\"", path);
                ok = false;
            }
            break;
        }
    }
    std::fclose(f);
    if (!ok) {
        // *data is still null on every failure, so a caller may free it without checking the
        // result.
        std::free(buffer);
        *size = 0;
        return false;
    }
    *data = buffer;
    return true;
}

// The game's folder, name without extension and lower-case extension.
void split_game_path(const char *path)
{
    // Both kinds of slash count on every platform. "roms/Space.Game.BIN" gives the folder "roms",
    // the name "Space.Game" and the extension "bin"; a path without a slash gives the folder ".".
    const char *slash = nullptr;
    for (const char *p = path; *p; p++)
        if (*p == '/' || *p == '\\') slash = p;
    const char *base = slash ? slash + 1 : path;
    if (slash) std::snprintf(host.game_dir, sizeof host.game_dir, "%.*s", (int)(slash - path), path);
    else copy_text(host.game_dir, sizeof host.game_dir, ".");
    const char *dot = std::strrchr(base, '.');
    // A dot at the very start belongs to the name, so ".game" is a name without an extension.
    size_t name_len = dot && dot != base ? (size_t)(dot - base) : std::strlen(base);
    std::snprintf(host.game_name, sizeof host.game_name, "%.*s", (int)name_len, base);
    copy_text(host.game_ext_text, sizeof host.game_ext_text, dot && dot != base ? dot + 1 : "");
    for (char *p = host.game_ext_text; *p; p++)
        if (*p >= 'A' && *p <= 'Z') *p = (char)(*p - 'A' + 'a');
}

// Hands back the status it was given, so a caller can report an error and leave in one return
// statement. Steps that return a status use -1 for "go on" and anything from 0 up as the exit
// status.
int message(int status, const char *format, ...)
{
    FILE *err = host.setup->err;
    if (err) {
        std::fputs("kestrune_host: ", err);
        va_list args;
        va_start(args, format);
        std::vfprintf(err, format, args);
        va_end(args);
        std::fputc('\n', err);
        std::fflush(err);
    }
    return status;
}

const char usage_text[] =
    "usage: kestrune_host LIBRARY GAME FRAMES [--png OUT.png] [--wav OUT.wav] [--input SCRIPT]\n"
    "                     [--set KEY=VALUE]... [--system DIR] [--save-state N FILE] [--load-state FILE]\n"
    "                     [--ram OUT.bin] [--swap-disc N FILE]\n"
    "  Runs GAME in the core library LIBRARY for FRAMES frames and prints the CRC-32 of each\n"
    "  frame's picture.\n"
    "  --png         the last frame's picture\n"
    "  --wav         the sound of all frames (16-bit stereo at the library's rate)\n"
    "  --input       pad script of player 1, as vantrel_headless reads it\n"
    "  --set         a core option the library registered, e.g. kestrune_region=Auto\n"
    "  --system      the system folder the library asks for (default: the game's folder)\n"
    "  --save-state  the state after frame N (1 to FRAMES)\n"
    "  --load-state  a state loaded before the first frame\n"
    "  --ram         the work RAM after the last frame, as the library holds it\n"
    "  --swap-disc   after frame N, the tray opened, FILE put in as a new disc and the tray\n"
    "                closed, through the library's disc control\n"
    "Environment: KESTRUNE_HOST_REFUSE=ID,... environment commands answered false;\n"
    "  KESTRUNE_HOST_OPTIONS_VERSION (2) and KESTRUNE_HOST_LANGUAGE (0) the answers to those\n"
    "  commands; KESTRUNE_HOST_LOG=FILE the library's log (default: standard error).\n"
    "Exit status: 0 done, 1 bad arguments or files, 2 the game or a state was refused,\n"
    "3 an output file could not be written, 4 the library cannot be loaded or lacks an entry point.\n";

// The format may use at most one %s, which a fills. The usage text follows the message.
int usage(const char *format, const char *a = "")
{
    FILE *err = host.setup->err;
    if (err) {
        std::fputs("kestrune_host: ", err);
        std::fprintf(err, format, a);
        std::fputc('\n', err);
        std::fputs(usage_text, err);
    }
    return KESTRUNE_HOST_BAD_ARGUMENTS;
}

struct Arguments {
    const char *library;
    const char *game;
    unsigned long frames;
    const char *png;
    const char *wav;
    const char *input;
    const char *system;
    unsigned long save_frame;
    const char *save_path;
    const char *load_path;
    const char *ram;
    unsigned long swap_frame;
    const char *swap_path;
};

// The frame (1 on) and the file after the option at argv[*i], which moves past them.
// Returns -1, or the exit status.
int frame_and_file(int argc, const char *const *argv, int *i, unsigned long *frame, const char **path)
{
    // One of the two option names matched by parse_arguments. It is short enough for text and has
    // no percent sign, which matters because text serves as a format below.
    const char *option = argv[*i];
    char text[80];
    // With the option at argv[4], argv[5] and argv[6] are needed, so argc has to be at least 7.
    if (*i + 2 >= argc) {
        std::snprintf(text, sizeof text, "%s needs a frame and a file", option);
        return usage("%s", text);
    }
    if (!parse_number(argv[*i + 1], false, 10000000ul, frame) || *frame == 0) {
        // Formatted in two steps: %%s becomes %s here, and usage then puts the user's text in its
        // place. The user's text is thus never part of a format.
        std::snprintf(text, sizeof text, "%s wants a frame from 1 on, not \"%%s\"", option);
        return usage(text, argv[*i + 1]);
    }
    *path = argv[*i + 2];
    *i += 2;
    return -1;
}

// Returns -1 when the arguments are good, else the exit status.
int parse_arguments(int argc, const char *const *argv, Arguments *a)
{
    // The three texts without an option are taken in order, wherever they stand among the options.
    // FRAMES is kept as text, since it is the last of them and its presence proves the other two.
    const char *frames_text = nullptr;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        const char **target = nullptr;
        if (std::strcmp(arg, "--png") == 0) target = &a->png;
        else if (std::strcmp(arg, "--wav") == 0) target = &a->wav;
        else if (std::strcmp(arg, "--input") == 0) target = &a->input;
        else if (std::strcmp(arg, "--system") == 0) target = &a->system;
        else if (std::strcmp(arg, "--load-state") == 0) target = &a->load_path;
        else if (std::strcmp(arg, "--ram") == 0) target = &a->ram;
        if (target || std::strcmp(arg, "--set") == 0) {
            // The next argument is taken as the value whatever it looks like, even when it starts
            // with two dashes. If an option is repeated, the last value counts.
            if (i + 1 >= argc) return usage("%s needs a value", arg);
            const char *value = argv[++i];
            if (target) {
                *target = value;
                continue;
            }
            const char *eq = std::strchr(value, '=');
            // Split at the first equals sign, so a value may contain more of them and may also be
            // empty, but a key may not. Whether the library knows the key is checked later, in
            // apply_sets.
            if (!eq || eq == value || (size_t)(eq - value) >= MAX_TEXT || std::strlen(eq + 1) >= MAX_TEXT)
                return usage("--set wants KEY=VALUE (each shorter than 64 characters), not \"%s\"", value);
            if (host.set_count >= MAX_SETS) return usage("%s", "too many --set options");
            HostSet *s = &host.sets[host.set_count++];
            std::snprintf(s->key, sizeof s->key, "%.*s", (int)(eq - value), value);
            copy_text(s->value, sizeof s->value, eq + 1);
            continue;
        }
        const bool save = std::strcmp(arg, "--save-state") == 0;
        if (save || std::strcmp(arg, "--swap-disc") == 0) {
            const int bad = frame_and_file(argc, argv, &i, save ? &a->save_frame : &a->swap_frame,
                                           save ? &a->save_path : &a->swap_path);
            if (bad >= 0) return bad;
            continue;
        }
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            if (host.setup->out) std::fputs(usage_text, host.setup->out);
            // Also ends the run: done is a status from 0 up, and kestrune_host_run leaves on any
            // of those.
            return KESTRUNE_HOST_DONE;
        }
        // Two dashes are needed to count as an option, so a text with a single dash, other than
        // -h, is taken as one of the three required texts.
        if (arg[0] == '-' && arg[1] == '-') return usage("unknown option %s", arg);
        if (!a->library) a->library = arg;
        else if (!a->game) a->game = arg;
        else if (!frames_text) frames_text = arg;
        else return usage("%s", "too many arguments");
    }
    if (!frames_text) return usage("%s", "LIBRARY, GAME and FRAMES are required");
    if (!parse_number(frames_text, false, 10000000ul, &a->frames) || a->frames == 0)
        return usage("%s", "FRAMES must be a whole number from 1 to 10000000");
    // Checked after the loop because FRAMES may come after the option that names a frame.
    if (a->save_path && a->save_frame > a->frames) return usage("%s", "--save-state names a frame after the last");
    if (a->swap_path && a->swap_frame > a->frames) return usage("%s", "--swap-disc names a frame after the last");
    return -1;
}

// Applies --set to the registered options. Returns -1, or the exit status.
int apply_sets(void)
{
    // Works through the list in order, so when a key is set twice the later value wins. Keys and
    // values have to match exactly, upper and lower case included.
    for (int i = 0; i < host.set_count; i++) {
        const HostSet &s = host.sets[i];
        HostOption *o = nullptr;
        for (int k = 0; k < host.option_count && !o; k++)
            if (std::strcmp(host.options[k].key, s.key) == 0) o = &host.options[k];
        if (!o) return message(KESTRUNE_HOST_BAD_ARGUMENTS, "the library has no core option \"%s\"", s.key);
        int found = -1;
        for (int v = 0; v < o->value_count && found < 0; v++)
            if (std::strcmp(o->values[v], s.value) == 0) found = v;
        if (found < 0)
            return message(KESTRUNE_HOST_BAD_ARGUMENTS, "\"%s\" is not a value of the core option \"%s\"", s.value,
                           s.key);
        o->chosen = found;
    }
    return -1;
}

// The state and memory entry points: a library without them still runs games, and only a
// run that saves or loads a state fails.
bool is_state_entry(const char *name)
{
    static const char *const names[] = {"retro_serialize_size", "retro_serialize", "retro_unserialize",
                                        "retro_get_memory_data", "retro_get_memory_size"};
    for (const char *n : names)
        if (std::strcmp(n, name) == 0) return true;
    return false;
}

// Binds the entry points. Returns -1, or the exit status with the message given.
int bind_library(void *library, const char *path, LibraryCalls *calls)
{
    // The record is 32 pointers in the binding's order; each is copied in as bytes.
    static_assert(sizeof(LibraryCalls) == 32 * sizeof(void *), "one pointer per entry point");
    char *slots = reinterpret_cast<char *>(calls);
    // Indexes 0 to 18 take the required names and 19 to 31 the optional ones. A missing optional
    // entry is stored as null without a message, so each use has to test for it.
    for (int i = 0; i < 32; i++) {
        const char *name = i < 19 ? required_names[i] : optional_names[i - 19];
        void *entry = host_library_symbol(library, name);
        if (!entry && i < 19 && !is_state_entry(name))
            return message(KESTRUNE_HOST_LIBRARY_FAILED, "%s lacks the entry point %s", path, name);
        // The entry stays null. write_state, write_ram, the loading of a state and the frame loop
        // each test for that before they call it.
        if (!entry && i < 19) host_log("host: %s lacks %s; states and memory are not available\n", path, name);
        // Copied as bytes because C++ has no portable cast from an object pointer to a function
        // pointer; the size check above makes sure that both fit the same slot.
        std::memcpy(slots + i * sizeof(void *), &entry, sizeof entry);
    }
    return -1;
}

int write_state(const LibraryCalls &calls, const char *path)
{
    char error[600];
    if (!calls.serialize_size || !calls.serialize)
        return message(KESTRUNE_HOST_REFUSED, "the library has no save states");
    size_t size = calls.serialize_size();
    // Cleared memory, so bytes the library leaves unwritten are zero in the file and equal states
    // give equal files. A size of 0 counts as no state.
    uint8_t *data = size ? static_cast<uint8_t *>(std::calloc(size, 1)) : nullptr;
    if (!data || !calls.serialize(data, size)) {
        std::free(data);
        return message(KESTRUNE_HOST_REFUSED, "the library gave no state");
    }
    int ok = headless_write_raw(path, data, size, error, sizeof error);
    std::free(data);
    return ok ? -1 : message(KESTRUNE_HOST_OUTPUT_FAILED, "%s", error);
}

// A disc change as the program makes it: the tray opened, the file added as a new disc
// and chosen, the tray closed. Returns -1, or the exit status.
int swap_disc(const char *path)
{
    const retro_disk_control_callback &d = host.disk;
    // A library may leave some of its calls null, so each one used below is tested before the tray
    // is touched.
    if (!host.disk_known || !d.set_eject_state || !d.get_num_images || !d.add_image_index || !d.replace_image_index ||
        !d.set_image_index)
        return message(KESTRUNE_HOST_REFUSED, "the library has no disc control");
    // Only the path is given, without data, so the library has to open the disc file itself.
    retro_game_info info{path, nullptr, 0, nullptr};
    // Read before the image is added: with one disc present the count is 1, which becomes the
    // index of the new one.
    const unsigned index = d.get_num_images();
    // The order matters: a disc may be exchanged only while the tray is open, and the new slot has
    // to exist before a file is put in it. The chain stops at the first call that fails.
    if (!d.set_eject_state(true) || !d.add_image_index() || !d.replace_image_index(index, &info) ||
        !d.set_image_index(index) || !d.set_eject_state(false))
        return message(KESTRUNE_HOST_REFUSED, "the library refused the disc \"%s\"", path);
    host_log("host: disc %u is %s\n", index, path);
    return -1;
}

// The work RAM as the library holds it. Returns -1, or the exit status.
int write_ram(const LibraryCalls &calls, const char *path)
{
    char error[600];
    void *ram = calls.get_memory_data ? calls.get_memory_data(RETRO_MEMORY_SYSTEM_RAM) : nullptr;
    // Asked for only when there is a pointer, so a size of 0 covers a missing entry point, a null
    // pointer and an empty memory alike.
    const size_t size = ram && calls.get_memory_size ? calls.get_memory_size(RETRO_MEMORY_SYSTEM_RAM) : 0;
    if (!size) return message(KESTRUNE_HOST_REFUSED, "the library shows no work RAM");
    return headless_write_raw(path, static_cast<const uint8_t *>(ram), size, error, sizeof error)
               ? -1
               : message(KESTRUNE_HOST_OUTPUT_FAILED, "%s", error);
}

// The run once the library is bound. Returns the exit status.
int run_library(const Arguments &a, const LibraryCalls &calls, const uint8_t *game_data, size_t game_size)
{
    char error[600];
    // Comes first because the library registers its options during this call, and apply_sets needs
    // that list right after it.
    calls.set_environment(environment);
    calls.set_video_refresh(video_refresh);
    calls.set_audio_sample(audio_sample);
    calls.set_audio_sample_batch(audio_sample_batch);
    calls.set_input_poll(input_poll);
    calls.set_input_state(input_state);
    if (host.options_dropped)
        host_log("host: %d core options were not taken (more than %d, or a key too long)\n", host.options_dropped,
                 (int)MAX_OPTIONS);
    // Done before init, so the library finds the chosen values when it reads its options from
    // there on; it is told later that they do not change. A wrong --set leaves without deinit, as
    // init has not run yet.
    int status = apply_sets();
    if (status >= 0) return status;
    calls.init();
    if (calls.vtrl_version) host_log("host: library version %d\n", calls.vtrl_version());

    retro_game_info info{a.game, game_data, game_size, nullptr};
    // Has to be complete before load_game, during which the library may ask for it with
    // GET_GAME_INFO_EXT. The data is the host's and stays in memory until the library is closed.
    host.game_ext = retro_game_info_ext{};
    host.game_ext.full_path = a.game;
    host.game_ext.dir = host.game_dir;
    host.game_ext.name = host.game_name;
    host.game_ext.ext = host.game_ext_text;
    host.game_ext.data = game_data;
    host.game_ext.size = game_size;
    if (!calls.load_game(&info)) {
        // No unload_game here, because no game was loaded; init still has to be matched by deinit.
        calls.deinit();
        return message(KESTRUNE_HOST_REFUSED, "the library refused the game \"%s\"", a.game);
    }
    calls.set_controller_port_device(0, RETRO_DEVICE_JOYPAD);
    calls.set_controller_port_device(1, RETRO_DEVICE_JOYPAD);
    retro_system_av_info av{};
    calls.get_system_av_info(&av);
    // Values that the library sent itself through the environment are kept.
    if (!host.av_known) host.av = av;

    // A state can be taken back only once the game is loaded. It comes before the WAV file is
    // opened, so a refused state leaves no sound file behind.
    if (a.load_path) {
        uint8_t *state = nullptr;
        size_t state_size = 0;
        if (!read_file(a.load_path, &state, &state_size, error, sizeof error))
            status = message(KESTRUNE_HOST_BAD_ARGUMENTS, "%s", error);
        else if (!calls.unserialize) status = message(KESTRUNE_HOST_REFUSED, "the library has no save states");
        else if (!calls.unserialize(state, state_size))
            status = message(KESTRUNE_HOST_REFUSED, "the library refused the state \"%s\"", a.load_path);
        std::free(state);
    }
    if (status < 0 && a.wav) {
        double rate = av.timing.sample_rate;
        // Written as a negated range so that a NaN, for which every comparison is false, is
        // refused as well.
        if (!(rate >= 1000.0 && rate <= 400000.0))
            status = message(KESTRUNE_HOST_REFUSED, "the library gave no usable sample rate");
        else if (!headless_wav_open(&host.wav, a.wav, (int32_t)(rate + 0.5), error, sizeof error))
            status = message(KESTRUNE_HOST_OUTPUT_FAILED, "%s", error);
        else host.wav_open = true;
    }
    // f counts from 0, while the frames on the command line count from 1, hence the f + 1 below.
    // Any status from 0 up ends the loop, and the clean-up after it still runs.
    for (unsigned long f = 0; status < 0 && f < a.frames; f++) {
        host.pad = headless_input_at(input_script, (uint32_t)f);
        calls.run();
        // A frame for which the library sends no new picture prints the CRC of the last one again,
        // so there is one line for each frame run.
        if (host.setup->out) std::fprintf(host.setup->out, "%08x\n", (unsigned)headless_crc_of_picture(host.shown));
        if (host.setup->frame_done) {
            // Asked for again after every frame, since the library may move its memory between
            // frames.
            void *ram = calls.get_memory_data ? calls.get_memory_data(RETRO_MEMORY_SYSTEM_RAM) : nullptr;
            const size_t size = ram && calls.get_memory_size ? calls.get_memory_size(RETRO_MEMORY_SYSTEM_RAM) : 0;
            // A false answer ends the run early but not as an error: the RAM, WAV and PNG files
            // are still written. A state or a disc change due after this same frame is skipped.
            if (!host.setup->frame_done(host.setup->frame_context, (uint32_t)f, host.shown,
                                        static_cast<const uint8_t *>(ram), size))
                break;
        }
        // When both name the same frame, the state is saved before the disc is changed, so it
        // still has the old disc. A failed save prevents the change.
        if (a.save_path && f + 1 == a.save_frame) status = write_state(calls, a.save_path);
        if (status < 0 && a.swap_path && f + 1 == a.swap_frame) status = swap_disc(a.swap_path);
    }
    // Has to come before unload_game, after which the library's memory may be gone.
    if (status < 0 && a.ram) status = write_ram(calls, a.ram);
    if (host.setup->out) std::fflush(host.setup->out);
    if (host.av_known && host.wav_open && (int32_t)(host.av.timing.sample_rate + 0.5) != host.wav.rate)
        host_log("host: the sample rate changed during the run; the WAV file keeps %d Hz\n", (int)host.wav.rate);
    calls.unload_game();
    calls.deinit();

    // Closed after deinit, so sound sent while the library shuts down is still recorded. The flag
    // is cleared first, so that nothing is added to a file being closed.
    if (host.wav_open) {
        host.wav_open = false;
        // The close stands first in the condition and so runs after every outcome; its failure is
        // reported only if nothing failed before it.
        if (!headless_wav_close(&host.wav, error, sizeof error) && status < 0)
            status = message(KESTRUNE_HOST_OUTPUT_FAILED, "%s", error);
    }
    // Still possible after deinit, since the picture is the host's own copy. After a failed run no
    // PNG is written.
    if (status < 0 && a.png) {
        if (!host.shown.pixels)
            status = message(KESTRUNE_HOST_OUTPUT_FAILED, "the library showed no picture for %s", a.png);
        else if (!headless_write_png(a.png, host.shown, error, sizeof error))
            status = message(KESTRUNE_HOST_OUTPUT_FAILED, "%s", error);
    }
    return status < 0 ? KESTRUNE_HOST_DONE : status;
}

}  // namespace

void kestrune_host_setup_defaults(KestruneHostSetup *setup)
{
    *setup = KestruneHostSetup{};
    // The zeroed rest means no refused commands, language 0, no frame_done call and no log file,
    // so that the log goes to err.
    setup->out = stdout;
    setup->err = stderr;
    setup->core_options_version = 2;
}

int kestrune_host_refuse(KestruneHostSetup *setup, const char *text, char *error, size_t error_size)
{
    // The list is taken whole or not at all.
    if (!text || !*text) return 1;
    // Works on a copy that starts with the commands already refused, so several calls add up, and
    // an error in the last item leaves the caller's setup unchanged.
    KestruneHostSetup taken = *setup;
    for (const char *item = text;;) {
        const char *end = std::strchr(item, ',');
        size_t n = end ? (size_t)(end - item) : std::strlen(item);
        char number[24];
        unsigned long id = 0;
        // An empty item is an error, so "9," and "9,,10" are refused, as is an item that does not
        // fit number with its closing zero.
        if (n == 0 || n >= sizeof number) {
            std::snprintf(error, error_size, "bad environment command list \"%s\"", text);
            return 0;
        }
        std::memcpy(number, item, n);
        number[n] = 0;
        if (!parse_number(number, true, 0xFFFFFFFFul, &id)) {
            std::snprintf(error, error_size, "bad environment command \"%s\"", number);
            return 0;
        }
        if (taken.refused_count >= KESTRUNE_HOST_MAX_REFUSED) {
            std::snprintf(error, error_size, "more than %d refused environment commands", KESTRUNE_HOST_MAX_REFUSED);
            return 0;
        }
        // Decimal and 0x numbers may be mixed: "65,0x10024" adds 65 and 65572.
        taken.refused[taken.refused_count++] = (uint32_t)id;
        if (!end) break;
        item = end + 1;
    }
    *setup = taken;
    return 1;
}

int kestrune_host_setup_from_environment(KestruneHostSetup *setup, char *error, size_t error_size)
{
    const char *refuse = std::getenv("KESTRUNE_HOST_REFUSE");
    // An unset or empty list changes nothing. An accepted one stays in the setup even if a number
    // below turns out to be bad.
    if (refuse && !kestrune_host_refuse(setup, refuse, error, error_size)) return 0;
    const char *names[2] = {"KESTRUNE_HOST_OPTIONS_VERSION", "KESTRUNE_HOST_LANGUAGE"};
    uint32_t *fields[2] = {&setup->core_options_version, &setup->language};
    for (int i = 0; i < 2; i++) {
        const char *text = std::getenv(names[i]);
        unsigned long v = 0;
        if (!text) continue;
        // Unlike the list and the log, a variable that is set but empty is an error here, since
        // parse_number refuses an empty text.
        if (!parse_number(text, false, 1000ul, &v)) {
            std::snprintf(error, error_size, "%s wants a number, not \"%s\"", names[i], text);
            return 0;
        }
        *fields[i] = (uint32_t)v;
    }
    const char *log = std::getenv("KESTRUNE_HOST_LOG");
    // The text is not copied; it belongs to the environment, which must not be changed before the
    // run is over.
    if (log && *log) setup->log_path = log;
    return 1;
}

int kestrune_host_run(int argc, const char *const *argv, const KestruneHostSetup *setup)
{
    std::free(host.picture);
    host = HostRun{};
    // Set before the arguments are read, because usage, message and the --set list all work
    // through host.
    host.setup = setup;
    input_script.count = 0;

    Arguments a{};
    int status = parse_arguments(argc, argv, &a);
    if (status >= 0) return status;
    char error[600];
    if (a.input && !headless_load_input(a.input, &input_script, error, sizeof error))
        return message(KESTRUNE_HOST_BAD_ARGUMENTS, "%s", error);
    split_game_path(a.game);
    // Copied after split_game_path, which fills the folder used as the default.
    copy_text(host.system_dir, sizeof host.system_dir, a.system ? a.system : host.game_dir);

    uint8_t *game_data = nullptr;
    size_t game_size = 0;
    // The whole file is read before the library is loaded, so a wrong path is reported without
    // running any library code.
    if (!read_file(a.game, &game_data, &game_size, error, sizeof error))
        return message(KESTRUNE_HOST_BAD_ARGUMENTS, "%s", error);

    host.log = setup->err;
    FILE *own_log = nullptr;
    if (setup->log_path) {
        own_log = std::fopen(setup->log_path, "wb");
        if (!own_log) {
            std::free(game_data);
            return message(KESTRUNE_HOST_OUTPUT_FAILED, "cannot create the log \"%s\": %s", setup->log_path,
                           std::strerror(errno));
        }
        host.log = own_log;
    }
    // From here on the library's code may run. It is closed only after run_library has returned,
    // since the bound calls and the disc control point into it.
    void *library = host_library_open(a.library, error, sizeof error);
    if (!library) {
        status = message(KESTRUNE_HOST_LIBRARY_FAILED, "cannot load %s: %s", a.library, error);
    } else {
        LibraryCalls calls{};
        status = bind_library(library, a.library, &calls);
        if (status < 0) status = run_library(a, calls, game_data, game_size);
        host_library_close(library);
    }
    // Freed after the library is closed, because the game records given to it point at these
    // bytes.
    std::free(game_data);
    if (own_log) std::fclose(own_log);
    // The log file may just have been closed, so a late message has to find no log rather than a
    // dead one.
    host.log = nullptr;
    std::free(host.picture);
    // The pointer, the capacity and the shown picture are cleared together. The next run frees
    // host.picture at its start, so a pointer left here would be freed twice.
    host.picture = nullptr;
    host.picture_capacity = 0;
    host.shown = HeadlessPicture{};
    return status;
}
