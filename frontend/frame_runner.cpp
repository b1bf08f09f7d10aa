// The frame runner. Run-ahead: after the real frame the state is saved, one or two
// hidden frames run and their picture and sound are the ones shown, then the state
// is loaded back, so the next real frame starts where the real one ended.
#include "frame_runner.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/core_state.h"

// Plays one frame per call of runloop_run_frame and hands its sound and picture to the outputs.
// runahead_frames decides how many hidden frames follow the real one. Then either main_core_frame
// or lib32x_frame runs the machine and leaves the samples to be heard in frame_sound. That buffer
// and its clamped count feed the sound queue, the recorder and the rewind ring in turn. The
// machine and the outputs are reached through frame_runner_hooks, whose defaults do nothing, so a
// frame also runs with nothing bound. The static buffers are kept from frame to frame, so the code
// expects one caller at a time.
int runloop_skip_drawing;
int runloop_intro_skip_frames;
uint64_t frames_total;
uint32_t frames_this_second;
double longest_draw;
uint32_t frame_runner_presents_skipped;

static int16_t frame_sound[FRAME_SOUND_FRAMES * 2];
static int frame_sound_count;
// Takes the samples of frames that are not to be heard, so frame_sound holds the shown frame's
// sound alone.
static int16_t runahead_scratch[FRAME_AUDIO_MAX_FRAMES * 2];
static uint8_t *picture_copy;
static uint8_t *state_buffer;
static int state_buffer_size;
static FrameAudioState audio_state;
static double last_present;
static int presented_before;
// Last frame's mute_psg. It lets the frame that ends a mute give the PSG its preamp back once
// instead of on each frame.
static int psg_was_muted;

// ---- Defaults: no machine, no outputs -------------------------------------------

static uint8_t model_md(void) { return 0x80; }
static void run_none(uint8_t, int) {}
static int mix_none(int16_t *, int) { return 0; }
static void nothing(void) {}
static void nothing_i(int) {}
static int zero(void) { return 0; }
static int bound_default(void) { return (int)CORE_STATE_MAX_SIZE; }
static int save_none(uint8_t *, int) { return 0; }
static int load_none(const uint8_t *, int) { return 0; }
static uint16_t *no_picture(void) { return nullptr; }
static void preamps_set_none(int, int) {}
static void preamps_get_none(int *fm, int *psg) { *fm = *psg = 100; }
static void speech_none(int16_t *, int) {}
static int lib32x_none(int16_t *, int) { return 0; }
static int hundred(void) { return 100; }
static int two(void) { return 2; }
static int queued_none(void *) { return 0; }
static void write_none(void *, const int16_t *, int) {}
static void sound_none(const int16_t *, int) {}
static void line_none(const char *) {}
static double clock_none(void) { return 0.0; }
static int cpu_speed_default(void) { return 2; }

// Constant-initialised, so bindings set at start-up are never overwritten.
static constexpr FrameRunnerHooks hook_defaults(void)
{
    FrameRunnerHooks h{};
    h.console_model = model_md;
    h.run_frame = run_none;
    h.mix = mix_none;
    h.single_field = nothing;
    h.state_size_bound = bound_default;
    h.state_save = save_none;
    h.state_load = load_none;
    h.machine_keep = nothing;
    h.machine_restore = nothing;
    h.picture = no_picture;
    h.picture_changed = zero;
    h.picture_changed_clear = nothing;
    h.set_speed_ratio = nothing_i;
    h.set_preamps = preamps_set_none;
    h.get_preamps = preamps_get_none;
    h.psg_configure = nothing_i;
    h.set_cd_volume_muted = nothing_i;
    h.keep_sound_on_reset = nothing_i;
    h.pico_speech_mix = speech_none;
    h.sound_can_snapshot = zero;
    h.sound_snapshot = nothing;
    h.sound_mark_end = nothing;
    h.sound_restore = nothing;
    h.lib32x_active = zero;
    h.lib32x_run_frame = lib32x_none;
    h.cheats_apply_frame = nothing;
    h.video_clear_frame = nothing;
    h.double_field_rebuild = nothing;
    h.present = nothing;
    h.sound_enabled = zero;
    h.buffered_frames = two;
    h.mute_inactive = zero;
    h.sink = FrameAudioSink{queued_none, write_none, nullptr};
    h.recording = zero;
    h.recorder_feed = sound_none;
    h.rewind_push = sound_none;
    h.vgm_log_frame = nothing;
    h.frame_done = nothing;
    h.log_line = line_none;
    h.now = clock_none;
    h.netplay_active = zero;
    h.movie_active = zero;
    h.vgm_active = zero;
    h.game_speed = hundred;
    h.cpu_speed_setting = cpu_speed_default;
    return h;
}

FrameRunnerHooks frame_runner_hooks = hook_defaults();

// Replaces the whole table, so the plain fields go back to 0 too: run-ahead, the three mutes and
// the frame cap are off afterwards.
void frame_runner_hooks_reset(void) { frame_runner_hooks = hook_defaults(); }

// ---- Run-ahead --------------------------------------------------------------------

int runahead_frames(int regular)
{
    FrameRunnerHooks &h = frame_runner_hooks;
    int n = h.run_ahead;
    // A setting other than 1 or 2 counts as off, so a bad stored value cannot ask for more hidden
    // frames.
    if (n != 1 && n != 2) return 0;
    if (!regular || h.game_speed() != 100 || runloop_intro_skip_frames > 0) return 0;
    // These sessions need each emulated frame to be a real one, so no hidden frames run during
    // them.
    if (h.netplay_active() || h.recording() || h.vgm_active() || h.movie_active()) return 0;
    return n;
}

// The buffer grows and does not shrink. The new block is allocated before the old one is freed, so
// a failed allocation leaves the old buffer usable. Its contents are not carried over, and the
// size handed back is the capacity, which can be larger than the current need. The pointer holds
// until a later call grows the buffer.
uint8_t *runahead_state_buffer(int *size)
{
    int need = frame_runner_hooks.state_size_bound();
    if (need <= 0) return nullptr;
    if (!state_buffer || state_buffer_size < need) {
        uint8_t *grown = new (std::nothrow) uint8_t[need];
        if (!grown) return nullptr;
        delete[] state_buffer;
        state_buffer = grown;
        state_buffer_size = need;
    }
    if (size) *size = state_buffer_size;
    return state_buffer;
}

// The pointer leads into the runner's own buffer, which the next frame overwrites.
const int16_t *frame_runner_sound(int *frames)
{
    if (frames) *frames = frame_sound_count;
    return frame_sound;
}

FrameAudioState *frame_runner_audio_state(void) { return &audio_state; }

// The mask asks for bit 7 set and bit 0 clear: 0x84 & 0x81 is 0x80 and gets the single field call,
// while 0x40 & 0x81 is 0 and does not.
static void run_by_model(int skip)
{
    FrameRunnerHooks &h = frame_runner_hooks;
    uint8_t model = h.console_model();
    h.run_frame(model, skip);
    // One field drawn every frame when interlace is not doubled.
    if ((model & 0x81) == 0x80) h.single_field();
}

// Clearing the setting makes runahead_frames return 0 from the next frame on, so the line is
// logged once and not on every frame.
static void switch_run_ahead_off(const char *line)
{
    frame_runner_hooks.log_line(line);
    frame_runner_hooks.run_ahead = 0;
}

// The main core's frame; returns the frame's sample count in frame_sound.
static int main_core_frame(int n)
{
    FrameRunnerHooks &h = frame_runner_hooks;
    uint8_t model = h.console_model();
    int cd_muted = h.mute_cdda && model == 0x84;
    int pico = model == 0x82;
    // Allocated by the first run-ahead frame and then kept, so players without run-ahead do not
    // pay for its 829440 bytes.
    if (n > 0 && !picture_copy) picture_copy = new (std::nothrow) uint8_t[RUNAHEAD_PICTURE_BYTES];
    int state_size = 0;
    uint8_t *state = n > 0 ? runahead_state_buffer(&state_size) : nullptr;
    uint16_t *pixels = h.picture();
    // Without a buffer or a picture this frame runs plainly. The setting stays on, so the next
    // frame tries again.
    if (n > 0 && (!picture_copy || !state || !pixels)) n = 0;

    if (n == 0) {
        run_by_model(runloop_skip_drawing);
        if (cd_muted) h.set_cd_volume_muted(1);
        int count = h.mix(frame_sound, FRAME_SOUND_FRAMES);
        if (cd_muted) h.set_cd_volume_muted(0);
        if (pico) h.pico_speech_mix(frame_sound, count);
        return count;
    }

    int k = h.sound_can_snapshot();
    if (cd_muted) h.set_cd_volume_muted(1);
    run_by_model(0);
    int real = h.mix(runahead_scratch, FRAME_AUDIO_MAX_FRAMES);
    // The sound is snapshotted after the real frame is mixed and before a hidden one runs. This is
    // the point sound_restore goes back to.
    if (k) h.sound_snapshot();
    h.machine_keep();
    int saved = h.state_save(state, state_size);
    int count;
    // No hidden frame has run yet, so the machine needs no load. The real frame's sound moves out
    // of the scratch buffer, at 4 bytes a frame for two 16-bit samples: 800 frames are 3200 bytes.
    if (saved <= 0) {
        switch_run_ahead_off("Run-Ahead: the state could not be saved, it is switched off");
        count = real < FRAME_SOUND_FRAMES ? real : FRAME_SOUND_FRAMES;
        if (count > 0) std::memcpy(frame_sound, runahead_scratch, (size_t)count * 4);
        if (cd_muted) h.set_cd_volume_muted(0);
        return count;
    }
    count = 0;
    for (int i = 1; i <= n; i++) {
        // The caller applied the cheats for the real frame only, so each hidden frame needs its
        // own pass.
        h.cheats_apply_frame();
        int last = i == n;
        run_by_model(last && runloop_skip_drawing);
        if (last) {
            count = h.mix(frame_sound, FRAME_SOUND_FRAMES);
            if (pico) h.pico_speech_mix(frame_sound, count);
            if (k) h.sound_mark_end();
        } else {
            h.mix(runahead_scratch, FRAME_AUDIO_MAX_FRAMES);
        }
    }
    // The copy is taken before the load and written back after it, so the hidden frame's picture
    // stays in the bitmap even if the load changes it.
    std::memcpy(picture_copy, pixels, RUNAHEAD_PICTURE_BYTES);
    // Held on just around the load, and only when a sound snapshot exists to restore afterwards.
    h.keep_sound_on_reset(k);
    h.state_load(state, saved);
    h.keep_sound_on_reset(0);
    if (k) h.sound_restore();
    h.machine_restore();
    std::memcpy(h.picture(), picture_copy, RUNAHEAD_PICTURE_BYTES);
    if (cd_muted) h.set_cd_volume_muted(0);
    return count;
}

// A 32X game's frame through the library; run-ahead saves the library's state.
static int lib32x_frame(int n)
{
    FrameRunnerHooks &h = frame_runner_hooks;
    if (h.picture_changed()) {
        h.picture_changed_clear();
        h.video_clear_frame();
    }
    h.cheats_apply_frame();
    if (n == 0) return h.lib32x_run_frame(frame_sound, FRAME_SOUND_FRAMES);
    h.lib32x_run_frame(runahead_scratch, FRAME_SOUND_FRAMES);
    int size = 0;
    uint8_t *state = runahead_state_buffer(&size);
    int saved = state ? h.state_save(state, size) : 0;
    if (saved <= 0) {
        switch_run_ahead_off("Run-Ahead: the 32X state could not be saved, it is switched off");
        return h.lib32x_run_frame(frame_sound, FRAME_SOUND_FRAMES);
    }
    int count = 0;
    for (int i = 1; i <= n; i++) {
        h.cheats_apply_frame();
        if (i == n) count = h.lib32x_run_frame(frame_sound, FRAME_SOUND_FRAMES);
        else h.lib32x_run_frame(runahead_scratch, FRAME_SOUND_FRAMES);
    }
    // Takes the library back to the end of the real frame. Only the last hidden frame's samples
    // remain, in frame_sound.
    h.state_load(state, saved);
    return count;
}

// ---- The frame ------------------------------------------------------------------------

static int cpu_speed_percent(int setting)
{
    static const int percents[8] = {50, 75, 100, 125, 150, 200, 300, 400};
    // The mask keeps the index inside the table: setting 2 gives 100, and 9 wraps to 1 and gives
    // 75.
    return percents[setting & 7];
}

static int presents_per_second(int cap) { return cap * 10 + 20; }

void runloop_run_frame(int present, int regular)
{
    FrameRunnerHooks &h = frame_runner_hooks;
    int fm_preamp = 100, psg_preamp = 100;
    // The user's preamps are read first because a mute is made by setting 0 for the length of this
    // frame. They are put back once the sound is mixed.
    h.get_preamps(&fm_preamp, &psg_preamp);
    int lib32x = h.lib32x_active();
    h.set_preamps(h.mute_fm ? 0 : fm_preamp, h.mute_psg ? 0 : psg_preamp);
    if (!lib32x) {
        if (h.mute_psg) h.psg_configure(0);
        else if (psg_was_muted) h.psg_configure(psg_preamp);
    }
    psg_was_muted = h.mute_psg;

    int n = runahead_frames(regular);
    int shown = 0;
    int count;
    if (lib32x) {
        count = lib32x_frame(n);
        shown = present && !runloop_skip_drawing;
    } else {
        h.cheats_apply_frame();
        h.set_speed_ratio(h.netplay_active() ? 100 : cpu_speed_percent(h.cpu_speed_setting()));
        count = main_core_frame(n);
        if (!runloop_skip_drawing) {
            h.double_field_rebuild();
            shown = present;
        }
        // Looked at after the frame, so a picture change made by this very frame is handled before
        // it is presented.
        if (h.picture_changed()) {
            h.picture_changed_clear();
            h.video_clear_frame();
        }
    }
    h.set_preamps(fm_preamp, psg_preamp);
    // The count comes from a hook, so it is forced into 0 to 2048 before the outputs use it as a
    // length.
    if (count < 0) count = 0;
    if (count > FRAME_SOUND_FRAMES) count = FRAME_SOUND_FRAMES;
    frame_sound_count = count;

    FrameAudioFrame f = {frame_sound, count, h.game_speed(), h.netplay_active(), h.mute_inactive()};
    frame_audio_send(&audio_state, &h.sink, h.sound_enabled(), h.buffered_frames(), &f);

    if (regular && h.recording()) h.recorder_feed(frame_sound, count);

    if (shown) {
        double now = h.now();
        // At cap 1 the limit is 0.92 / 30 s, about 30.7 ms. With frames 16.7 ms apart the next one
        // is skipped and the one at 33.3 ms is shown. The 8 % of slack lets a slightly early frame
        // through. The first picture always passes, and a recording is not capped.
        if (h.frame_cap > 0 && !h.recording() && presented_before &&
            now - last_present < 0.92 / presents_per_second(h.frame_cap)) {
            frame_runner_presents_skipped++;
        } else {
            // The time from before the draw is kept, so a slow draw does not push the next present
            // back.
            last_present = now;
            presented_before = 1;
            h.present();
            double took = h.now() - now;
            if (took > longest_draw) longest_draw = took;
        }
    }

    frames_this_second++;
    frames_total++;
    h.frame_done();
    h.vgm_log_frame();
    // A frame whose drawing was skipped has no new picture, so it is not pushed.
    if (!runloop_skip_drawing) h.rewind_push(frame_sound, count);
}
