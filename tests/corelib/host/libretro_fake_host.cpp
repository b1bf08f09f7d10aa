/*
 * Plays the host's side of the libretro interface, so that the library can be run without a real
 * frontend. The callbacks record what the library sends in one FakeHost and answer its requests
 * from that object's fields. A test sets the fields, calls fake_host_start, loads a game and ends
 * with fake_host_stop. Only one host can be active at a time, because all callbacks reach it
 * through a single global pointer.
 */
#include "libretro_fake_host.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// The libretro callbacks carry no user pointer, so they find the test's object here. It is not
// owned: the test must keep the host alive until fake_host_stop sets this back to null.
FakeHost *fake_host;

// libretro.h only declares this type, so it is defined at global scope, outside the unnamed
// namespace, to complete that same type.
struct retro_vfs_file_handle {
    FILE *f;
};

namespace {

retro_vfs_file_handle *RETRO_CALLCONV fake_vfs_open(const char *path, unsigned, unsigned)
{
    // Recorded before the open, so attempts on missing files count too.
    if (fake_host) fake_host->vfs_opened.push_back(path);
    // The mode arguments are ignored: files are opened for reading only.
    FILE *f = std::fopen(path, "rb");
    return f ? new retro_vfs_file_handle{f} : nullptr;
}
int RETRO_CALLCONV fake_vfs_close(retro_vfs_file_handle *h)
{
    std::fclose(h->f);
    delete h;
    return 0;
}
int64_t RETRO_CALLCONV fake_vfs_tell(retro_vfs_file_handle *h) { return std::ftell(h->f); }
int64_t RETRO_CALLCONV fake_vfs_seek(retro_vfs_file_handle *h, int64_t offset, int position)
{
    // Indexed by libretro's seek positions: 0 start, 1 current, 2 end.
    static const int whence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (position < 0 || position > 2 || std::fseek(h->f, (long)offset, whence[position]) != 0) return -1;
    // Gives the new position after a seek, where fseek would give 0.
    return std::ftell(h->f);
}
int64_t RETRO_CALLCONV fake_vfs_read(retro_vfs_file_handle *h, void *s, uint64_t len)
{
    return (int64_t)std::fread(s, 1, (size_t)len, h->f);
}

// The table is static because the library may keep the pointer long after the request. Entries not
// filled here stay null.
retro_vfs_interface *fake_vfs_table(void)
{
    static retro_vfs_interface table{};
    table.open = fake_vfs_open;
    table.close = fake_vfs_close;
    table.tell = fake_vfs_tell;
    table.seek = fake_vfs_seek;
    table.read = fake_vfs_read;
    return &table;
}

void RETRO_CALLCONV fake_log(enum retro_log_level, const char *format, ...)
{
    char text[2048];
    va_list ap;
    va_start(ap, format);
    // Longer lines are cut at 2047 characters.
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (fake_host) fake_host->log.push_back(text);
}

// Answers one request of the library; false means the host does not support it.
bool RETRO_CALLCONV fake_environment(unsigned command, void *data)
{
    FakeHost *h = fake_host;
    if (!h) return false;
    h->commands.push_back(command);
    // Checked after the command is recorded, so sent() also reports requests that were refused.
    if (h->refused.count(command)) return false;
    switch (command) {
    case RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION: *static_cast<unsigned *>(data) = h->options_version; return true;
    case RETRO_ENVIRONMENT_GET_LANGUAGE: *static_cast<unsigned *>(data) = h->language; return true;
    case RETRO_ENVIRONMENT_SET_VARIABLES:
        // The list has no length and ends at the entry with a null key, as do the option lists
        // below.
        for (const retro_variable *v = static_cast<const retro_variable *>(data); v->key; v++) {
            h->v0_texts.push_back(std::string(v->key) + "=" + v->value);
        }
        return true;
    case RETRO_ENVIRONMENT_SET_CORE_OPTIONS_INTL: {
        const retro_core_options_intl *intl = static_cast<const retro_core_options_intl *>(data);
        for (const retro_core_option_definition *d = intl->us; d && d->key; d++)
            h->v1_keys.push_back(std::string(d->key) + "=" + d->default_value);
        for (const retro_core_option_definition *d = intl->local; d && d->key; d++)
            h->v1_local_keys.push_back(std::string(d->key) + "=" + d->desc);
        return true;
    }
    case RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2_INTL: {
        const retro_core_options_v2_intl *intl = static_cast<const retro_core_options_v2_intl *>(data);
        for (const retro_core_option_v2_definition *d = intl->us->definitions; d->key; d++)
            h->v2_keys.push_back(std::string(d->key) + "=" + d->default_value + "@" +
                                 (d->category_key ? d->category_key : ""));
        for (const retro_core_option_v2_category *c = intl->us->categories; c->key; c++)
            h->v2_categories.push_back(c->key);
        // The translated options are optional and null when the language has none.
        if (intl->local)
            for (const retro_core_option_v2_definition *d = intl->local->definitions; d->key; d++)
                h->v2_local_keys.push_back(std::string(d->key) + "=" + d->desc);
        return true;
    }
    case RETRO_ENVIRONMENT_GET_VARIABLE: {
        retro_variable *v = static_cast<retro_variable *>(data);
        auto it = h->values.find(v->key);
        if (it == h->values.end()) return false;
        // Points into the host's own map, so the text stays valid only while that entry is
        // unchanged.
        v->value = it->second.c_str();
        return true;
    }
    case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE:
        *static_cast<bool *>(data) = h->variables_changed;
        // Asking clears the flag, so one change is reported once.
        h->variables_changed = false;
        return true;
    case RETRO_ENVIRONMENT_GET_LOG_INTERFACE: static_cast<retro_log_callback *>(data)->log = fake_log; return true;
    case RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY:
        if (h->system_dir.empty()) return false;
        *static_cast<const char **>(data) = h->system_dir.c_str();
        return true;
    case RETRO_ENVIRONMENT_SET_MESSAGE:
        h->messages.push_back(static_cast<const retro_message *>(data)->msg);
        return true;
    case RETRO_ENVIRONMENT_SET_GEOMETRY:
        h->geometry_sent++;
        h->av = *static_cast<const retro_system_av_info *>(data);
        return true;
    case RETRO_ENVIRONMENT_SET_SYSTEM_AV_INFO:
        h->av_sent++;
        h->av = *static_cast<const retro_system_av_info *>(data);
        return true;
    case RETRO_ENVIRONMENT_SET_AUDIO_BUFFER_STATUS_CALLBACK:
        // Null data means that the library withdraws its callback.
        h->buffer_status = data ? static_cast<const retro_audio_buffer_status_callback *>(data)->callback : nullptr;
        return true;
    case RETRO_ENVIRONMENT_GET_DISK_CONTROL_INTERFACE_VERSION: *static_cast<unsigned *>(data) = 1; return true;
    case RETRO_ENVIRONMENT_GET_VFS_INTERFACE:
        if (!h->vfs) return false;
        static_cast<retro_vfs_interface_info *>(data)->iface = fake_vfs_table();
        return true;
    // Refused, so the library has to work from the retro_game_info given to the load.
    case RETRO_ENVIRONMENT_GET_GAME_INFO_EXT: return false;
    default: return true;
    }
}

// Keeps the raw arguments and a copy of the pixels, as the library may reuse its buffer for the
// next frame.
void RETRO_CALLCONV fake_video(const void *data, unsigned width, unsigned height, size_t pitch)
{
    FakeHost *h = fake_host;
    h->video_calls++;
    h->shown = data;
    h->shown_width = width;
    h->shown_height = height;
    h->shown_pitch = pitch;
    // A repeated frame arrives with null data and leaves the copy empty.
    h->picture.clear();
    if (data)
        for (unsigned y = 0; y < height; y++)
            h->picture.insert(h->picture.end(), static_cast<const uint16_t *>(data) + y * pitch / 2,
                              static_cast<const uint16_t *>(data) + y * pitch / 2 + width);
}

// Reports every frame as taken, so the library never has sound left over.
size_t RETRO_CALLCONV fake_audio(const int16_t *, size_t frames) { return frames; }
void RETRO_CALLCONV fake_poll(void) {}

int16_t RETRO_CALLCONV fake_input(unsigned port, unsigned device, unsigned, unsigned id)
{
    FakeHost *h = fake_host;
    if (port < 4) h->reads[port]++;
    // Port, device and id are packed into one key: port 1, device 1, id 8 is 0x10000100008. The
    // index argument is ignored, and an unset key reads as 0, not pressed.
    auto it = h->input.find((uint64_t)port << 40 | (uint64_t)device << 20 | id);
    return it == h->input.end() ? 0 : it->second;
}

}  // namespace

bool FakeHost::has_log(const std::string &text) const
{
    // Matches any part of a line, so a caller may leave out the variable end of a message.
    for (const std::string &line : log)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

bool FakeHost::sent(unsigned command) const
{
    for (unsigned c : commands)
        if (c == command) return true;
    return false;
}

void fake_host_start(FakeHost *host)
{
    // Set first, because the library may already send requests while the callbacks are being
    // registered.
    fake_host = host;
    retro_set_environment(fake_environment);
    retro_set_video_refresh(fake_video);
    retro_set_audio_sample_batch(fake_audio);
    retro_set_input_poll(fake_poll);
    retro_set_input_state(fake_input);
    retro_init();
}

void fake_host_stop(void)
{
    // The library may still log or call back while it shuts down, so the pointer is cleared only
    // afterwards.
    retro_deinit();
    fake_host = nullptr;
}

bool fake_host_load(const std::string &path)
{
    // Passes only a path, with no data and size 0, so the library must read the file itself.
    retro_game_info info{path.c_str(), nullptr, 0, nullptr};
    return retro_load_game(&info);
}
