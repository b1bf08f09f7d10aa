// One video frame for the host: options picked up, the host's devices read into pad words,
// pointers and the Pico pen, frame skipping, the machine's frame, and the picture handed
// over (converted from colour indices, LCD ghosting, the Pico pages and pen cursor).
#include <cstring>

#include "draw.h"
#include "io_chip.h"
#include "libretro_cheats.h"
#include "libretro_core.h"
#include "lumo.h"
#include "lumo_log.h"
#include "pico.h"

// Runs one frame for the host, with retro_run as the driver: it picks up options, reads input,
// applies patches, decides on skipping, runs the machine and hands over the picture. Input reaches
// the machine through LumoIn, whose skip_frame also tells output_frame to send no picture. The
// audio status callback only stores the host's report, which frameskip_decide reads later. Pen
// position and mode are shared with the Pico event code and decide what is drawn over the frame.
int16_t sndBuffer[SND_BUFFER_WORDS];
int frameskip_type;
int frameskip_threshold = 33;
uint16_t frameskip_counter;
bool retro_audio_buff_active;
unsigned retro_audio_buff_occupancy;
bool retro_audio_buff_underrun;
unsigned audio_latency;
bool update_audio_latency;
// Holds the unscaled sum of all motion; the speed is applied on reading, so a new speed rescales
// the whole position.
int32_t mouse_pos[2];
// In tenths: at 15, a sum of 30 counts gives position 45.
int mouse_speed = 10;
int pico_pen_x = 160, pico_pen_y = 120;
int pico_inp_mode;
uint16_t pico_events;
int prev_rclick;

namespace {

// Console pad bit of each host button id 0-11.
const uint16_t console_bit[12] = {0x0010, 0x0040, 0x0800, 0x0080, 0x0001, 0x0002,
                                  0x0004, 0x0008, 0x0020, 0x0200, 0x0400, 0x0100};

// Without a host callback every command counts as refused.
bool env(unsigned command, void *data) { return environ_cb && environ_cb(command, data); }

int16_t input(unsigned port, unsigned device, unsigned id)
{
    return input_state_cb ? input_state_cb(port, device, 0, id) : 0;
}

// The host's pad word of pad i, as host id bits.
unsigned host_pad_word(unsigned i)
{
    // One call fetches all the buttons; the mask drops ids 12 and up, for which console_bit has no
    // entry.
    if (libretro_supports_bitmasks)
        return (unsigned)(uint16_t)input(i, RETRO_DEVICE_JOYPAD, RETRO_DEVICE_ID_JOYPAD_MASK) & 0xFFF;
    unsigned word = 0;
    for (unsigned id = 0; id < 12; id++)
        if (input(i, RETRO_DEVICE_JOYPAD, id)) word |= 1u << id;
    return word;
}

uint16_t console_word(unsigned host_word)
{
    uint16_t word = 0;
    for (int id = 0; id < 12; id++)
        if (host_word & (1u << id)) word |= console_bit[id];
    return word;
}

void read_mouse(unsigned port)
{
    mouse_pos[0] += input(port, RETRO_DEVICE_MOUSE, RETRO_DEVICE_ID_MOUSE_X);
    mouse_pos[1] += input(port, RETRO_DEVICE_MOUSE, RETRO_DEVICE_ID_MOUSE_Y);
    const int64_t x = (int64_t)mouse_pos[0] * mouse_speed / 10;
    const int64_t y = (int64_t)mouse_pos[1] * mouse_speed / 10;
    LumoIn.pointer_x = (int16_t)x;
    LumoIn.pointer_y = (int16_t)y;
    pico_pen_x = (int)x;
    pico_pen_y = (int)y;
    // The buttons are added to the pad word already there, so the pads must be filled before this
    // runs.
    uint16_t &pad = LumoIn.pads[port];
    if (input(port, RETRO_DEVICE_MOUSE, RETRO_DEVICE_ID_MOUSE_LEFT)) pad |= 0x10;
    if (input(port, RETRO_DEVICE_MOUSE, RETRO_DEVICE_ID_MOUSE_RIGHT)) pad |= 0x20;
    if (input(port, RETRO_DEVICE_MOUSE, RETRO_DEVICE_ID_MOUSE_MIDDLE)) pad |= 0x80;
    if (input(port, RETRO_DEVICE_MOUSE, RETRO_DEVICE_ID_MOUSE_BUTTON_4)) pad |= 0x40;
}

void read_gun(unsigned port)
{
    const int x = input(port, RETRO_DEVICE_LIGHTGUN, RETRO_DEVICE_ID_LIGHTGUN_SCREEN_X);
    const int y = input(port, RETRO_DEVICE_LIGHTGUN, RETRO_DEVICE_ID_LIGHTGUN_SCREEN_Y);
    // Off the screen, the pointer keeps its last position.
    if (!input(port, RETRO_DEVICE_LIGHTGUN, RETRO_DEVICE_ID_LIGHTGUN_IS_OFFSCREEN)) {
        // Maps -0x8000..0x7FFF to 0..319 across and 0..239 down; the centre 0, 0 gives 160, 120.
        // 0x28000 is 5 * 0x8000, the same shift as for y but already multiplied.
        LumoIn.pointer_x = (int16_t)((x * 5 + 0x28000) >> 10);
        LumoIn.pointer_y = (int16_t)(((y + 0x8000) * 240) >> 16);
    }
    uint16_t &pad = LumoIn.pads[port];
    if (input(port, RETRO_DEVICE_LIGHTGUN, RETRO_DEVICE_ID_LIGHTGUN_RELOAD)) pad |= 0x10;
    if (input(port, RETRO_DEVICE_LIGHTGUN, RETRO_DEVICE_ID_LIGHTGUN_TRIGGER)) pad |= 0x40;
    if (input(port, RETRO_DEVICE_LIGHTGUN, RETRO_DEVICE_ID_LIGHTGUN_AUX_A)) pad |= 0x20;
    (void)input(port, RETRO_DEVICE_LIGHTGUN, RETRO_DEVICE_ID_LIGHTGUN_AUX_B);
    if (input(port, RETRO_DEVICE_LIGHTGUN, RETRO_DEVICE_ID_LIGHTGUN_START)) pad |= 0x80;
}

void read_pico(unsigned host_word0)
{
    const int rclick = input(1, RETRO_DEVICE_MOUSE, RETRO_DEVICE_ID_MOUSE_RIGHT) != 0;
    // Acts on the press alone, so holding the button doesn't flip the pen on every frame.
    if (rclick && !prev_rclick) {
        LumoPicohw.pen_pos[0] ^= 0x8000;
        LumoPicohw.pen_pos[1] ^= 0x8000;
        emu_status_msg("Pen %s", (LumoPicohw.pen_pos[0] & 0x8000) ? "Up" : "Down");
    }
    prev_rclick = rclick;
    // 0xE0A selects Y, Start, X, L and R. Holding R gives 0x800 on the first frame and 0 on the
    // next, because pico_events then holds that bit; it must be updated after this line.
    const unsigned presses = host_word0 & 0xE0A & ~(unsigned)pico_events;
    pico_events = (uint16_t)(host_word0 & 0xE0A);
    // Called even without presses, since it also moves and limits the pen; the pointer is copied
    // afterwards to get the final position.
    run_events_pico(presses);
    LumoIn.pointer_x = (int16_t)pico_pen_x;
    LumoIn.pointer_y = (int16_t)pico_pen_y;
}

void frameskip_decide(void)
{
    // Leaves skip_frame at the 0 that retro_run has set.
    if (frameskip_type == 0 || !retro_audio_buff_active) return;
    bool skip = false;
    if (frameskip_type == 1) skip = retro_audio_buff_underrun;
    else if (frameskip_type == 2) skip = retro_audio_buff_occupancy < (unsigned)frameskip_threshold;
    // Caps a run of skips: counter values 0 to 59 allow 60 skipped frames, then one is drawn and
    // the count starts again.
    if (skip && frameskip_counter <= 59) {
        LumoIn.skip_frame = 1;
        frameskip_counter++;
    } else {
        LumoIn.skip_frame = 0;
        frameskip_counter = 0;
    }
}

// The renderer's 8-bit lines through the output palette into vout_buf.
void convert_8bit(void)
{
    if (Lumo.m.palette_dirty) LumoDrawUpdateHighPal();
    const int start = vm_current_start_line < 0 ? 0 : vm_current_start_line;
    // Rounded up for the four-pixel loop, so 250 becomes 252. Lines still start vout_width apart,
    // and the next line overwrites the 2 surplus pixels.
    const int width = (vout_width + 3) & ~3;
    const int column = vout_width == 248 ? 16 : 8;
    uint16_t *out = vout_buf + vout_offset / 2;
    for (int y = 0; y < vout_height; y++) {
        const int line = start + y < 256 ? start + y : 255;
        const uint8_t *in = LumoDraw2FB_ + line * FRAME_STRIDE + column;
        uint16_t *o = out + y * vout_width;
        const int n = width < FRAME_STRIDE - column ? width : FRAME_STRIDE - column;
        // The output stays inside vout_buf even where a width rounded up to 4 passes its end.
        const int room = (int)((vout_buf + VOUT_BYTES / 2) - o);
        const int count = n < room ? n : room;
        for (int x = 0; x + 4 <= count; x += 4) {
            o[x] = HighPal[in[x]];
            o[x + 1] = HighPal[in[x + 1]];
            o[x + 2] = HighPal[in[x + 2]];
            o[x + 3] = HighPal[in[x + 3]];
        }
        // The width is a multiple of 4, so pixels are left over only where the count was cut
        // short.
        for (int x = count & ~3; x < count; x++) o[x] = HighPal[in[x]];
    }
}

// Mixes each pixel with the previous result, all three colours at once in the packed word. The
// caller must make sure of 144 lines and a buffer of that size.
void ghost(uint16_t *frame)
{
    const int n = 144 * vout_width;
    uint16_t *g = vout_ghosting_buf;
    const bool weak = vout_ghosting == 1;
    for (int i = 0; i < n; i++) {
        const uint32_t p = frame[i];
        // The average without unpacking: shared bits plus half the differing ones, with 0x7BEF
        // dropping bits that would slide into the next colour. 0xFFFF over 0 gives 0x7BEF; the
        // weak mode averages with the new pixel again and gives 0xBDF7.
        uint32_t a = (((p ^ g[i]) >> 1) & 0x7BEF) + (p & g[i]);
        if (weak) a = (((p ^ a) >> 1) & 0x7BEF) + (p & a);
        // Adds 1 to a colour whose low four bits in a are below those in p, which can't carry into
        // its neighbour. Blue 1 over 0 averages to 0 and is lifted to 1; without this it would
        // stay dark.
        const uint32_t c = ~(((a | 0x8610) - (p & 0x79EF)) >> 4) & 0x0821;
        frame[i] = g[i] = (uint16_t)(a + c);
    }
}

void invert(uint16_t *frame, int x, int y)
{
    if (x >= 0 && x < vout_width && y >= 0 && y < vout_height) frame[y * vout_width + x] ^= 0xFFFF;
}

void pen_cursor(uint16_t *frame)
{
    // The pen lives in a 320x224 space and is scaled to the frame: x 160 becomes 128 at width 256.
    // In Storyware mode y is scaled to 160 lines, so 112 becomes 80.
    const int x = pico_pen_x * vout_width / 320;
    const int h = pico_inp_mode == 1 ? 160 : vout_height;
    const int y = pico_pen_y * h / 224;
    const bool up = ((LumoPicohw.pen_pos[0] | LumoPicohw.pen_pos[1]) & 0x8000) != 0;
    for (int dy = -1; dy <= 2; dy++) {
        const bool edge_line = dy == -1 || dy == 2;
        // Up: a ring (middle of the edge lines, outside of the middle lines); down: a cross.
        const bool middle = up ? edge_line : !edge_line;
        if (middle) {
            invert(frame, x, y + dy);
            invert(frame, x + 1, y + dy);
        } else {
            invert(frame, x - 1, y + dy);
            invert(frame, x + 2, y + dy);
        }
    }
}

}  // namespace

int snd_write(int bytes)
{
    if (!audio_batch_cb) return 0;
    // A stereo frame of 16-bit samples is 4 bytes: 3200 bytes are 800 frames. The result counts
    // frames, not bytes.
    return (int)audio_batch_cb(LumoIn.sound_out, (size_t)(bytes / 4));
}

void RETRO_CALLCONV retro_audio_buff_status_cb(bool active, unsigned occupancy, bool underrun_likely)
{
    retro_audio_buff_active = active;
    retro_audio_buff_occupancy = occupancy;
    retro_audio_buff_underrun = underrun_likely;
}

void reset_frameskip(void)
{
    frameskip_counter = 0;
    frameskip_type = 0;
    frameskip_threshold = 0;
    retro_audio_buff_active = false;
    retro_audio_buff_occupancy = 0;
    retro_audio_buff_underrun = false;
    audio_latency = 0;
    update_audio_latency = false;
}

// The latency is only noted here; retro_run passes it on, as libretro wants that command sent from
// inside retro_run.
void init_frameskip(void)
{
    if (frameskip_type != 0) {
        retro_audio_buffer_status_callback cb{retro_audio_buff_status_cb};
        if (env(RETRO_ENVIRONMENT_SET_AUDIO_BUFFER_STATUS_CALLBACK, &cb)) {
            audio_latency = 128;
        } else {
            lumo_log(RETRO_LOG_WARN,
                     "Frameskip disabled - frontend does not support audio buffer status monitoring.\n");
            // With this false, frameskip_decide skips nothing, although frameskip_type stays set.
            retro_audio_buff_active = false;
            retro_audio_buff_occupancy = 0;
            retro_audio_buff_underrun = false;
            audio_latency = 0;
        }
    } else {
        env(RETRO_ENVIRONMENT_SET_AUDIO_BUFFER_STATUS_CALLBACK, nullptr);
        audio_latency = 0;
    }
    update_audio_latency = true;
}

void read_input(void)
{
    if (input_poll_cb) input_poll_cb();
    // Cleared first because the mouse and gun code only adds bits, and old presses would stick.
    std::memset(LumoIn.pads, 0, sizeof LumoIn.pads);
    const bool pico = LumoIn.hardware == HW_PICO;
    const unsigned pads = pico ? 1 : (LumoIn.hardware & HW_SMS) ? 2 : has_4_pads ? 4 : 2;
    unsigned host_word0 = 0;
    for (unsigned i = 0; i < pads; i++) {
        const unsigned word = host_pad_word(i);
        if (i == 0) host_word0 = word;
        LumoIn.pads[i] = console_word(word);
    }
    for (unsigned port = 0; port < 2; port++) {
        if (port_type[port] == PORT_MOUSE) read_mouse(port);
        else if (port_type[port] == PORT_MENACER || port_type[port] == PORT_JUSTIFIER) read_gun(port);
    }
    // Last, so that a pen moved by the mouse is limited and written to the pen registers in the
    // same frame.
    if (pico) read_pico(host_word0);
}

void output_frame(void)
{
    if (!video_cb) return;
    if (LumoIn.skip_frame || !vout_buf) {
        // A null picture tells the host to show the previous one again.
        video_cb(nullptr, (unsigned)vout_width, (unsigned)vout_height, (size_t)vout_width * 2);
        return;
    }
    if (!vout_16bit) convert_8bit();
    uint16_t *frame = vout_buf + vout_offset / 2;
    if (vout_ghosting && vout_height == 144 && ghosting_buffer_make(vout_width)) ghost(frame);
    if (LumoIn.hardware == HW_PICO && pico_inp_mode != 0) {
        // The overlay goes in before the cursor, which it would otherwise cover.
        emu_pico_overlay(frame, vout_width, vout_height, vout_width);
        if (pico_inp_mode != 0) pen_cursor(frame);
    }
    video_cb(frame, (unsigned)vout_width, (unsigned)vout_height, (size_t)vout_width * 2);
}

RETRO_API void retro_run(void)
{
    LumoIn.skip_frame = 0;
    bool changed = false;
    if (env(RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE, &changed) && changed) update_variables(false);
    read_input();
    if (LumoPatches) LumoPatchApply();
    frameskip_decide();
    if (update_audio_latency) {
        env(RETRO_ENVIRONMENT_SET_MINIMUM_AUDIO_LATENCY, &audio_latency);
        update_audio_latency = false;
    }

    LumoFrame();

    if (libretro_update_av_info || libretro_update_geometry) {
        retro_system_av_info av;
        fill_av_info(&av);
        // One structure serves both commands because the geometry is the first member of
        // retro_system_av_info. It is sent before output_frame, so the host knows the new size
        // when the picture arrives.
        env(libretro_update_av_info ? RETRO_ENVIRONMENT_SET_SYSTEM_AV_INFO : RETRO_ENVIRONMENT_SET_GEOMETRY, &av);
        libretro_update_av_info = libretro_update_geometry = false;
    }
    output_frame();
    lumo_log_frame_end(Lumo.m.pal ? 50 : 60);
}
