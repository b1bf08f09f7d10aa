// Runs the whole machine frame by frame the way the shell does: the console's frame
// runner, then the frame's sound mix.
#include "machine_run.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench.h"
#include "core/audio_mix.h"
#include "core/cartridge/cart_entry.h"
#include "core/config.h"
#include "core/core.h"
#include "core/core_state.h"
#include "core/frame_loops.h"
#include "core/input_devices.h"
#include "core/machine.h"
#include "core/rom_loader.h"
#include "test_machine.h"

static uint16_t bench_picture[720 * 576];
// Room for 4096 pairs of samples, the limit bench_frame passes to the mixer; one frame at 44100 Hz
// and 60 frames a second needs only 735.
static int16_t bench_sound[2 * 4096];

// The options are put in place before the loader runs, and the sound buffers are made before the
// reset. Each true return leaves sound buffers that the run functions below release.
bool machine_run_load(const char *path, void (*adjust)(CoreConfig *config))
{
    CoreConfig config;
    core_config_set_defaults(&config);
    if (adjust) adjust(&config);
    core_config_set(&config);
    // No button held and a pad in each port; core_init wires the slots' devices.
    static const uint16_t pads[8] = {};
    static const int16_t analog[8][2] = {};
    core_set_pads(pads, analog);
    core_set_port_kind(0, PORT_PAD);
    core_set_port_kind(1, PORT_PAD);
    // The last argument is the row pitch in bytes: 720 pixels of 2 bytes are 1440.
    core_set_video_buffer(bench_picture, 720, 576, 720 * 2);
    if (!rom_load_game(path)) {
        fprintf(stderr, "%s: %s\n", path, rom_load_error());
        return false;
    }
    core_init();
    if (addon_audio_init(44100, 0) < 0) {
        fprintf(stderr, "no sound buffers\n");
        return false;
    }
    core_reset();
    return true;
}

bool machine_run_load_image(const uint8_t *image, uint32_t size, const char *ext)
{
    char path[64];
    // ext is appended as it stands, so it must bring its own dot.
    snprintf(path, sizeof path, "vantrel_bench_game%s", ext);
    FILE *f = fopen(path, "wb");
    if (!f) return false;
    bool written = fwrite(image, 1, size, f) == size;
    // fclose comes first in the test so that the file is closed even after a short write; a failed
    // final flush also counts as not written.
    written = fclose(f) == 0 && written;
    bool loaded = written && machine_run_load(path);
    remove(path);
    return loaded;
}

static void bench_frame(void)
{
    test_machine_run_frame(0);
    core_audio_mix_frame(bench_sound, 4096);
}

// Frees the sound buffers at the end, so another measurement needs a new machine_run_load. For
// example, 600 frames in 2 seconds give 600 / 2 / 60 = 5.0.
double machine_run_speed(int warm_up, int frames)
{
    for (int i = 0; i < warm_up; i++) bench_frame();
    double start = bench_now();
    for (int i = 0; i < frames; i++) bench_frame();
    double seconds = bench_now() - start;
    core_audio_free();
    if (seconds <= 0) return 0;
    return frames / seconds / 60.0;
}

static uint8_t *bench_state;

static void set_run_ahead_flags(uint8_t picture_unseen, uint8_t keep_on_reset)
{
    CoreConfig config = core_config;
    config.picture_unseen = picture_unseen;
    config.keep_sound_on_reset = config.keep_picture_on_reset = keep_on_reset;
    core_config_set(&config);
}

// With ahead = 2: one unseen frame, save, a second unseen frame, one shown frame, then load. The
// machine thus moves on by one frame while three are run. With ahead = 0 the single frame is
// shown.
static void bench_frame_ahead(int ahead)
{
    // As in the shell, only the last frame ahead is shown.
    set_run_ahead_flags(ahead > 0, 0);
    bench_frame();
    int32_t saved = core_state_save(bench_state);
    for (int i = 0; i < ahead; i++) {
        if (i == ahead - 1) set_run_ahead_flags(0, 0);
        bench_frame();
    }
    // The load leaves the hidden frame's picture, the one shown.
    set_run_ahead_flags(0, 1);
    if (saved > 0) core_state_load(bench_state, (uint32_t)saved);
    set_run_ahead_flags(0, 0);
}

double machine_run_speed_ahead(int warm_up, int frames, int ahead)
{
    // The buffer is allocated once and kept for later calls.
    if (!bench_state) bench_state = (uint8_t *)malloc(CORE_STATE_MAX_SIZE);
    if (!bench_state) return 0;
    for (int i = 0; i < warm_up; i++) bench_frame_ahead(ahead);
    double start = bench_now();
    for (int i = 0; i < frames; i++) bench_frame_ahead(ahead);
    double seconds = bench_now() - start;
    core_audio_free();
    if (seconds <= 0) return 0;
    return frames / seconds / 60.0;
}

bool machine_run_picture(const char *path, int frames, uint16_t *out, int width, int height)
{
    if (!machine_run_load(path)) return false;
    for (int i = 0; i < frames; i++) bench_frame();
    // Released before the size test, so both returns below leave no sound buffers behind.
    core_audio_free();
    const FrameViewport &view = frame_bitmap.viewport;
    if (view.w < width || view.h < height) return false;
    // A negative viewport offset counts as 0, which keeps the copy inside the bitmap's left and
    // top edges.
    const int x0 = view.x > 0 ? view.x : 0, y0 = view.y > 0 ? view.y : 0;
    for (int y = 0; y < height; y++)
        memcpy(out + (size_t)y * width,
               (const uint8_t *)frame_bitmap.data + (size_t)(y0 + y) * frame_bitmap.pitch + (size_t)x0 * 2,
               (size_t)width * 2);
    return true;
}
