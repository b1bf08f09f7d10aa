// The library's side of the libretro boundary: the host's callbacks, the output frame, the
// controller binding, the options' derived settings, the frame-skip and input state, the
// disc list and the Pico pages. One game runs per loaded copy of the library.
#pragma once

#include <cstddef>
#include <cstdint>

#include <libretro.h>

// Host callbacks ----------------------------------------------------------------------------
extern retro_environment_t environ_cb;
extern retro_video_refresh_t video_cb;
extern retro_audio_sample_batch_t audio_batch_cb;
extern retro_input_poll_t input_poll_cb;
extern retro_input_state_t input_state_cb;

// The file streams go through the host's file system from now on (NULL: the operating
// system's again).
void file_stream_set_vfs(const retro_vfs_interface *vfs);
// The ghosting filter's buffer for a 144-line picture width pixels wide, made and cleared
// when it is missing or was made for another width; false when it cannot be made.
bool ghosting_buffer_make(int width);

// Output frame ---------------------------------------------------------------------------------
enum : int {
    VOUT_MAX_WIDTH = 320,
    VOUT_MAX_HEIGHT = 240,
    VOUT_BYTES = VOUT_MAX_WIDTH * VOUT_MAX_HEIGHT * 2,
};
enum : int { VOUT_FAST = 0, VOUT_ACCURATE = 1, VOUT_GOOD = 2 };

extern uint16_t *vout_buf;  // 320 x 240 RGB565, zeroed; NULL: every load is refused
extern int vout_width;
extern int vout_height;  // at most 240
extern int vout_offset;  // bytes; start line + height never pass line 240
extern int vout_format;
extern int vout_16bit;     // the machine draws RGB565 straight into vout_buf
extern float vout_aspect;  // 0 pixel aspect, 4/3 or 1.29911
extern int vout_ghosting;  // 0 off, 1 weak, 2 normal
extern uint16_t *vout_ghosting_buf;
extern int vout_ghosting_width;  // the picture width vout_ghosting_buf was made for, 0 none
extern int vm_current_start_line, vm_current_line_count, vm_current_start_col, vm_current_col_count;
extern bool libretro_update_av_info;
extern bool libretro_update_geometry;
extern bool libretro_supports_bitmasks;

extern int has_4_pads;

// 1 for a 50 Hz machine.
bool vout_machine_is_pal(void);
// The audio-video record as the host reads it.
void fill_av_info(retro_system_av_info *info);
// An on-screen message through the host, shown for 600 frames.
void emu_status_msg(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(gnu_printf, 1, 2)))
#endif
    ;

// Options -------------------------------------------------------------------------------------
// Registers the options in the richest form the host understands.
void register_core_options(void);
// Reads every option and applies it; first is set for the call of retro_init.
void update_variables(bool first);
// Points the renderer at the output of vout_format.
void apply_renderer(void);
// The renderer's line output (OUT_FORMAT_*) for vout_format.
int renderer_out_format(void);
// The rate a kestrune_sound_rate value asks for: a listed rate, the machine's native rate
// for "native", -1 for any other text, 0 for none.
int sound_rate_of(const char *value);

// Running a frame -------------------------------------------------------------------------------
enum : int { SND_BUFFER_WORDS = 2130 };
extern int16_t sndBuffer[SND_BUFFER_WORDS];
extern int frameskip_type;       // 0 off, 1 auto, 2 manual
extern int frameskip_threshold;  // percent
extern uint16_t frameskip_counter;
extern bool retro_audio_buff_active;
extern unsigned retro_audio_buff_occupancy;
extern bool retro_audio_buff_underrun;
extern unsigned audio_latency;
extern bool update_audio_latency;
extern int32_t mouse_pos[2];
extern int mouse_speed;  // tenths
extern int pico_pen_x, pico_pen_y;
extern int pico_inp_mode;  // 0 D-pad, 1 pen on the Storyware, 2 pen on the pad
extern uint16_t pico_events;
extern int prev_rclick;

int snd_write(int bytes);
// The frame's input: the host's pads into the console's pad words, mouse, guns, Pico pen.
void read_input(void);
// The frame's picture to the host: converted, ghosted, with the Pico's pages and cursor;
// NULL for a skipped frame.
void output_frame(void);
void init_frameskip(void);
// The frame-skip and buffer-status state back to its start.
void reset_frameskip(void);

// Content -------------------------------------------------------------------------------------
// The folder separator the library puts between a folder and a name.
#if defined(_WIN32)
#define LIBRETRO_PATH_SEP '\\'
#else
#define LIBRETRO_PATH_SEP '/'
#endif
enum : int { DISK_MAX = 8, CONTENT_PATH_MAX = 260, BASE_DIR_MAX = 1024, PICO_PATH_MAX = 256 };
struct DiskSlot {
    char *path;
    char *label;
};
extern DiskSlot disks[DISK_MAX];
extern unsigned disk_count;
extern unsigned disk_current_index;
extern bool disk_ejected;
extern unsigned disk_initial_index;
extern char disk_initial_path[CONTENT_PATH_MAX];
extern char base_dir[BASE_DIR_MAX];
extern char pico_overlay_path[PICO_PATH_MAX];
extern retro_disk_control_callback disk_control;
extern retro_disk_control_ext_callback disk_control_ext;

// Empties the disc list.
void disk_list_clear(void);
void disk_tray_open(void);
void disk_tray_close(void);
const char *find_bios(int *region, const char *path);
const char *find_msu(const char *path);
// Reads an .m3u playlist at path into the disc list, each line after folder unless it is
// a full path. False with a log line when it cannot be read or lists no disc.
bool read_m3u(const char *path, const char *folder);

// Sega Pico pages ----------------------------------------------------------------------------
extern uint16_t *pico_overlay;
extern int pico_overlay_page, pico_w, pico_h;
void run_events_pico(unsigned events);
void emu_pico_overlay(uint16_t *frame, int w, int h, int pitch);
uint16_t *load_pico_overlay(int page, int w, int h);
void free_pico_overlay(void);
// Decodes a whole PNG file (size bytes) into a w x h RGB565 picture, scaled to fit and
// centred; false when it is not a picture.
bool pico_picture_fit(const uint8_t *file, size_t size, uint16_t *out, int w, int h);
