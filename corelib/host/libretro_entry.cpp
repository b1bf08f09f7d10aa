// The library's entry points: the callback setters, start-up and shut-down, the system and
// audio-video information, the controller ports, and the output frame the renderer lays
// out through emu_video_mode_change.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "draw.h"
#include "io_chip.h"
#include "libretro_core.h"
#include "lumo.h"
#include "lumo_host.h"
#include "lumo_log.h"

// Connects the host's libretro calls to the emulator and holds the callbacks and frame layout the
// rest of the library reads. The host hands over its environment callback first, because option
// registration and the choice of file system go through it; retro_init then allocates the frame,
// sets defaults and reads the options. From there emu_video_mode_change turns each picture size
// into width, height and byte offset within vout_buf, and fill_av_info reports that layout back.
// retro_deinit frees the buffers and restores the starting values, so a later retro_init in the
// same process starts from the same state.
retro_environment_t environ_cb;
retro_video_refresh_t video_cb;
retro_audio_sample_batch_t audio_batch_cb;
retro_input_poll_t input_poll_cb;
retro_input_state_t input_state_cb;

uint16_t *vout_buf;
int vout_width = VOUT_MAX_WIDTH;
int vout_height = VOUT_MAX_HEIGHT;
int vout_offset;
int vout_format = VOUT_ACCURATE;
int vout_16bit = 1;
float vout_aspect;
int vout_ghosting;
uint16_t *vout_ghosting_buf;
int vout_ghosting_width;
// A -1 in any of the four means no picture mode has been set yet. emu_32x_startup and
// update_variables replay the last mode only when all four are set.
int vm_current_start_line = -1, vm_current_line_count = -1, vm_current_start_col = -1, vm_current_col_count = -1;
bool libretro_update_av_info;
bool libretro_update_geometry;
bool libretro_supports_bitmasks;
int has_4_pads;

namespace {

const char valid_extensions[] = "bin|gen|smd|md|32x|cue|iso|chd|m3u|sms|gg|sg|sc|68k|sgd|pco|vgm|vgz";

// A missing callback counts as a refusal, so callers need only one check for "no host" and "not
// supported".
bool env(unsigned command, void *data) { return environ_cb && environ_cb(command, data); }

}  // namespace

bool vout_machine_is_pal(void) { return Lumo.m.pal != 0; }

// The text is cut to 511 characters plus the terminator.
void emu_status_msg(const char *format, ...)
{
    char text[512];
    std::memset(text, 0, sizeof text);
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    retro_message message{text, 600};
    env(RETRO_ENVIRONMENT_SET_MESSAGE, &message);
}

void emu_video_mode_change(int start_line, int line_count, int start_col, int col_count)
{
    vm_current_start_line = start_line;
    vm_current_line_count = line_count;
    vm_current_start_col = start_col;
    vm_current_col_count = col_count;
    if (col_count < 1 || col_count > VOUT_MAX_WIDTH) col_count = VOUT_MAX_WIDTH;
    if (line_count < 1) line_count = 1;
    if (start_line < 0) start_line = 0;
    vout_width = col_count;
    vout_height = line_count > VOUT_MAX_HEIGHT ? VOUT_MAX_HEIGHT : line_count;
    // Start line plus height stay within the 240 lines of the buffer.
    int first = start_line > VOUT_MAX_HEIGHT - vout_height ? VOUT_MAX_HEIGHT - vout_height : start_line;
    vout_offset = first * col_count * 2;
    if (vout_buf) {
        // A new width changes the row pitch, so pixels of the old picture would show up in the
        // wrong places if the buffer were not cleared.
        std::memset(vout_buf, 0, VOUT_BYTES);
        // With the 32X the compositor draws there too (and the Mega Drive renderer unless
        // the 32X side writes every pixel).
        if (vout_16bit) LumoDrawSetOutBuf(vout_buf, col_count * 2);
    }
    // Zeroing the width defeats the early return in ghosting_buffer_make, so the filter starts
    // from a cleared buffer even when the new picture is as wide as the last one.
    if (vout_ghosting && line_count == 144) {
        vout_ghosting_width = 0;
        ghosting_buffer_make(col_count);
    }
    Lumo.m.palette_dirty = 1;
    libretro_update_geometry = true;
}

void emu_32x_startup(void)
{
    // 16-bit output while the 32X runs; after its shutdown what the renderer has without it
    // (the good and fast renderers' 8-bit lines would otherwise land in the 16-bit frame).
    vout_16bit = (LumoIn.hardware & HW_32X) || vout_format == VOUT_ACCURATE;
    // vout_16bit has to be settled before this point: both apply_renderer and
    // emu_video_mode_change read it to choose where lines are drawn.
    LumoIn.h32_scale_mode = 1;
    apply_renderer();
    if (vout_buf && vm_current_start_line != -1 && vm_current_line_count != -1 && vm_current_start_col != -1 &&
        vm_current_col_count != -1)
        emu_video_mode_change(vm_current_start_line, vm_current_line_count, vm_current_start_col, vm_current_col_count);
}

bool ghosting_buffer_make(int width)
{
    if (vout_ghosting_buf && vout_ghosting_width == width) return true;
    // 480 lines' worth as the buffer has always been made; 144 of them are used.
    uint16_t *grown = static_cast<uint16_t *>(std::realloc(vout_ghosting_buf, (size_t)width * 480));
    // A failed realloc leaves the old block in place, still owned by vout_ghosting_buf and freed
    // in retro_deinit. Width 0 marks it as fitting no picture.
    if (!grown) {
        lumo_log(RETRO_LOG_WARN, "no memory for the ghosting filter\n");
        vout_ghosting_width = 0;
        return false;
    }
    vout_ghosting_buf = grown;
    vout_ghosting_width = width;
    // Sizes are in bytes: 144 lines of 2-byte pixels make 288 per column, so a 160-pixel picture
    // clears 46080 of its 76800 bytes.
    std::memset(vout_ghosting_buf, 0, (size_t)width * 288);
    return true;
}

void fill_av_info(retro_system_av_info *info)
{
    std::memset(info, 0, sizeof *info);
    const bool pal = vout_machine_is_pal();
    info->geometry.base_width = info->geometry.max_width = (unsigned)vout_width;
    info->geometry.base_height = info->geometry.max_height = (unsigned)vout_height;
    // A set aspect describes a full picture of this many lines, so a shorter picture is reported
    // as wider and its pixels keep their shape. At 4/3 on a 60 Hz machine, 224 lines give 1.333
    // and 192 lines give 224 * 1.333 / 192 = 1.556.
    const int reference = vout_height <= 144 ? 144 : pal ? 240 : 224;
    if (vout_aspect == 0.0f) info->geometry.aspect_ratio = (float)vout_width / (float)vout_height;
    else info->geometry.aspect_ratio = (float)reference * vout_aspect / (float)vout_height;
    info->timing.fps = pal ? 50.0 : 60.0;
    info->timing.sample_rate = LumoIn.sound_rate;
}

RETRO_API void retro_set_environment(retro_environment_t cb)
{
    environ_cb = cb;
    if (!cb) return;
    register_core_options();

    // Both flags are false: a host that accepts this passes the content in memory rather than only
    // a path, despite need_fullpath in retro_get_system_info, and need not keep that memory after
    // loading. The null record ends the list.
    static retro_system_content_info_override content_override[] = {
        {valid_extensions, false, false},
        {nullptr, false, false},
    };
    env(RETRO_ENVIRONMENT_SET_CONTENT_INFO_OVERRIDE, content_override);

    retro_vfs_interface_info vfs{1, nullptr};
    file_stream_set_vfs(env(RETRO_ENVIRONMENT_GET_VFS_INTERFACE, &vfs) ? vfs.iface : nullptr);
}

RETRO_API void retro_set_video_refresh(retro_video_refresh_t cb) { video_cb = cb; }
RETRO_API void retro_set_audio_sample(retro_audio_sample_t) {}
RETRO_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t cb) { audio_batch_cb = cb; }
RETRO_API void retro_set_input_poll(retro_input_poll_t cb) { input_poll_cb = cb; }
RETRO_API void retro_set_input_state(retro_input_state_t cb) { input_state_cb = cb; }
RETRO_API unsigned retro_api_version(void) { return RETRO_API_VERSION; }

RETRO_API void retro_get_system_info(retro_system_info *info)
{
    if (!info) return;
    std::memset(info, 0, sizeof *info);
    info->library_name = "Kestrune";
    info->library_version = "2.05-vtrl";
    info->valid_extensions = valid_extensions;
    info->need_fullpath = true;
    info->block_extract = false;
}

RETRO_API void retro_get_system_av_info(retro_system_av_info *info)
{
    if (info) fill_av_info(info);
}

RETRO_API void retro_set_controller_port_device(unsigned port, unsigned device)
{
    if (port > 1) return;
    if (port == 0)
        has_4_pads = device == RETRO_DEVICE_SUBCLASS(RETRO_DEVICE_JOYPAD, 2) ||
                     device == RETRO_DEVICE_SUBCLASS(RETRO_DEVICE_JOYPAD, 3);
    int kind;
    switch (device) {
    case RETRO_DEVICE_NONE: kind = PORT_NONE; break;
    case RETRO_DEVICE_SUBCLASS(RETRO_DEVICE_JOYPAD, 1): kind = PORT_PAD_6BTN; break;
    case RETRO_DEVICE_MOUSE:
    // Subclass 0 is a different number from the plain device (the macro adds (id + 1) << 8, so
    // mouse 2 becomes 258), hence both labels.
    case RETRO_DEVICE_SUBCLASS(RETRO_DEVICE_MOUSE, 0): kind = PORT_MOUSE; break;
    case RETRO_DEVICE_LIGHTGUN:
    case RETRO_DEVICE_SUBCLASS(RETRO_DEVICE_LIGHTGUN, 0): kind = PORT_MENACER; break;
    case RETRO_DEVICE_SUBCLASS(RETRO_DEVICE_LIGHTGUN, 1): kind = port == 0 ? PORT_MENACER : PORT_JUSTIFIER; break;
    case RETRO_DEVICE_SUBCLASS(RETRO_DEVICE_JOYPAD, 2):
    case RETRO_DEVICE_SUBCLASS(RETRO_DEVICE_JOYPAD, 3):
        // The adaptors fit only the first port.
        if (port != 0) return;
        kind = device == RETRO_DEVICE_SUBCLASS(RETRO_DEVICE_JOYPAD, 2) ? PORT_TEAM_PLAYER : PORT_4WAY_PLAY;
        break;
    default: kind = PORT_PAD_3BTN; break;
    }
    // An adaptor asked for on the second port has returned by now, and that port keeps the device
    // it had.
    LumoSetInputDevice((int)port, kind);
}

RETRO_API void retro_init(void)
{
    unsigned level = 0;
    env(RETRO_ENVIRONMENT_SET_PERFORMANCE_LEVEL, &level);
    retro_log_callback logging{};
    // Set early so that the messages further down, such as a failed frame allocation, can reach
    // the host's log.
    log_cb = env(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &logging) ? logging.log : nullptr;
    env(RETRO_ENVIRONMENT_SET_DISK_CONTROL_INTERFACE, &disk_control);
    libretro_supports_bitmasks = env(RETRO_ENVIRONMENT_GET_INPUT_BITMASKS, nullptr);
    disk_initial_index = 0;
    disk_initial_path[0] = 0;
    unsigned disk_version = 0;
    if (env(RETRO_ENVIRONMENT_GET_DISK_CONTROL_INTERFACE_VERSION, &disk_version) && disk_version >= 1)
        env(RETRO_ENVIRONMENT_SET_DISK_CONTROL_EXT_INTERFACE, &disk_control_ext);
    else env(RETRO_ENVIRONMENT_SET_DISK_CONTROL_INTERFACE, &disk_control);

    // Defaults go in before update_variables, which leaves many settings alone when the host gives
    // no value for them.
    LumoIn.option_word = OPT_DEFAULT;
    // The rate's own check (listed values only) is the option update's at the end.
    LumoIn.sound_rate = 44100;
    LumoIn.region_order = 0x184;

    vout_width = VOUT_MAX_WIDTH;
    vout_height = VOUT_MAX_HEIGHT;
    vout_offset = 0;
    // Frees the frame of an earlier retro_init that had no retro_deinit after it; on the first
    // call the pointer is null and this does nothing.
    std::free(vout_buf);
    vout_buf = static_cast<uint16_t *>(std::calloc(1, VOUT_BYTES));
    if (!vout_buf) lumo_log(RETRO_LOG_ERROR, "cannot allocate the output frame; no game can be loaded\n");

    LumoInit();
    LumoIn.tray_open_cb = disk_tray_open;
    LumoIn.tray_close_cb = disk_tray_close;
    reset_frameskip();
    update_variables(true);
}

RETRO_API void retro_deinit(void)
{
    // The machine goes first, because its renderer may still be pointed at vout_buf, which is
    // freed below.
    LumoExit();
    lumo_log_flush();
    disk_list_clear();
    std::free(vout_buf);
    vout_buf = nullptr;
    std::free(vout_ghosting_buf);
    vout_ghosting_buf = nullptr;
    vout_ghosting_width = 0;
    free_pico_overlay();
    libretro_supports_bitmasks = false;
    // The output as the library starts: a later retro_init in the same process begins again.
    vm_current_start_line = vm_current_line_count = vm_current_start_col = vm_current_col_count = -1;
    vout_format = VOUT_ACCURATE;
    vout_16bit = 1;
    vout_aspect = 0.0f;
    vout_ghosting = 0;
}

RETRO_API bool retro_load_game_special(unsigned, const retro_game_info *, size_t) { return false; }
RETRO_API void retro_unload_game(void) { lumo_log_flush(); }
RETRO_API void retro_reset(void) { LumoReset(); }
RETRO_API unsigned retro_get_region(void) { return vout_machine_is_pal() ? RETRO_REGION_PAL : RETRO_REGION_NTSC; }
