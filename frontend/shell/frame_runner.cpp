// The frame runner. Run-ahead: after the real frame the state is saved, one or two
// hidden frames run and their picture and sound are the ones shown, then the state
// is loaded back, so the next real frame starts where the real one ended. The load
// leaves the hidden frame's picture in the frame bitmap.
#include "frame_runner.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/app_settings.h"
#include "base/file_layer.h"
#include "game_session.h"
#include "core/core.h"
#include "ops/audio_output_ops.h"
#include "ops/cheat_ops.h"
#include "ops/core_frame_ops.h"
#include "ops/lib32x_ops.h"
#include "ops/movie_ops.h"
#include "ops/netplay_ops.h"
#include "ops/notice_ops.h"
#include "ops/platform_ops.h"
#include "ops/recorder_ops.h"
#include "ops/rewind_ops.h"
#include "ops/vgm_log_ops.h"
#include "ops/video_ops.h"
#include "runloop.h"

int runloop_skip_drawing;
int runloop_intro_skip_frames;
uint64_t frames_total;
uint32_t frames_this_second;
double longest_draw;
uint32_t frame_runner_presents_skipped;

// Left/right pairs of the shown frame; the sound output, the recorder and the rewind ring all read
// this one buffer, with frame_sound_count as the number of valid pairs.
static int16_t frame_sound[FRAME_SOUND_FRAMES * 2];
static int frame_sound_count;
// Holds sound that is normally not heard: the real frame's and that of hidden frames before the
// last.
static int16_t runahead_scratch[FRAME_AUDIO_MAX_FRAMES * 2];
void (*frame_runner_disc_prompt_32x)(void);
int frame_runner_in_frame;
static uint8_t *state_buffer;
static int state_buffer_size;
static FrameAudioState audio_state;
static double last_present;
static int presented_before;
// The mute of the frame before, so that an unmute is noticed once and the PSG level is set again.
static int psg_was_muted;

FrameRunnerSettings frame_runner_settings;

// Copies the settings afresh, which also undoes switch_run_ahead_off: that one clears only the
// copy, so run-ahead is tried again after the next call.
void frame_runner_take_settings(void)
{
    FrameRunnerSettings &f = frame_runner_settings;
    f.run_ahead = app_settings.run_ahead;
    f.mute_fm = app_settings.mute_fm;
    f.mute_psg = app_settings.mute_psg;
    f.mute_cdda = app_settings.mute_cdda;
    f.frame_cap = app_settings.frame_cap;
}

// The sound output as the sound fitting writes to it.
static int sink_queued(void *) { return audio_output_ops.queued_blocks(); }
static void sink_write(void *, const int16_t *sound, int frames) { audio_output_ops.write(sound, frames); }
static constexpr FrameAudioSink output_sink_fields(void)
{
    FrameAudioSink h = {};
    h.queued_blocks = sink_queued;
    h.write = sink_write;
    return h;
}

static const FrameAudioSink output_sink = output_sink_fields();

// ---- Run-ahead --------------------------------------------------------------------

int runahead_frames(int regular)
{
    int n = frame_runner_settings.run_ahead;
    // Any setting other than 1 or 2 counts as off.
    if (n != 1 && n != 2) return 0;
    if (!regular || game_speed != 100 || runloop_intro_skip_frames > 0) return 0;
    if (netplay_ops.active() || recorder_ops.active() || vgm_log_ops.active() || movie_ops.active()) return 0;
    return n;
}

// The size handed back is the buffer's capacity, which can exceed what was asked for. Growing does
// not carry the old contents over, so call it before a save, not between a save and its load.
uint8_t *runahead_state_buffer(int *size)
{
    int need = core_frame_ops.state_size_bound();
    if (need <= 0) return nullptr;
    if (!state_buffer || state_buffer_size < need) {
        // Allocated before the old buffer is freed, so a failed allocation leaves the smaller one
        // in place and usable.
        uint8_t *grown = new (std::nothrow) uint8_t[need];
        if (!grown) return nullptr;
        delete[] state_buffer;
        state_buffer = grown;
        state_buffer_size = need;
    }
    if (size) *size = state_buffer_size;
    return state_buffer;
}

const int16_t *frame_runner_sound(int *frames)
{
    if (frames) *frames = frame_sound_count;
    return frame_sound;
}

FrameAudioState *frame_runner_audio_state(void) { return &audio_state; }

static void run_by_model(int skip)
{
    uint8_t model = console_model;
    core_frame_ops.run_frame(model, skip);
    // One field drawn every frame when interlace is not doubled.
    if (model_is_md_family(model)) core_frame_ops.single_field();
}

static void switch_run_ahead_off(const char *line)
{
    notice_ops.log_line(line);
    frame_runner_settings.run_ahead = 0;
}

// The main core's frame; returns the frame's sample count in frame_sound.
static int main_core_frame(int n)
{
    // With n = 2 the order is: real frame, save, hidden frame 1 (unseen, sound to the scratch
    // buffer), hidden frame 2 (shown and heard), load. With n = 0 it is one plain frame and no
    // save.
    CoreFrameOps &h = core_frame_ops;
    uint8_t model = console_model;
    int cd_muted = frame_runner_settings.mute_cdda && model == 0x84;
    int pico = model == 0x82;
    int state_size = 0;
    uint8_t *state = n > 0 ? runahead_state_buffer(&state_size) : nullptr;
    // Without a state buffer or a frame bitmap the frame is run plainly; the setting itself is
    // left on.
    if (n > 0 && (!state || !frame_bitmap.data)) n = 0;

    if (n == 0) {
        run_by_model(runloop_skip_drawing);
        if (cd_muted) h.set_cd_volume_muted(1);
        int count = h.mix(frame_sound, FRAME_SOUND_FRAMES);
        if (cd_muted) h.set_cd_volume_muted(0);
        if (pico) h.pico_speech_mix(frame_sound, count);
        return count;
    }

    // Asked once and used for the snapshot, the end mark and the restore, so those three are
    // either all done or all left out.
    int k = h.sound_can_snapshot();
    if (cd_muted) h.set_cd_volume_muted(1);
    // Only the last frame ahead is shown.
    h.picture_unseen(1);
    // Never skipped, whatever runloop_skip_drawing says; that flag is applied to the last hidden
    // frame, the one that is shown.
    run_by_model(0);
    int real = h.mix(runahead_scratch, FRAME_AUDIO_MAX_FRAMES);
    // Taken after the real frame's mix and before any hidden frame, so sound_restore goes back to
    // exactly the point where the next real frame carries on.
    if (k) h.sound_snapshot();
    h.machine_keep();
    int saved = h.state_save(state, state_size);
    int count;
    if (saved <= 0) {
        h.picture_unseen(0);
        switch_run_ahead_off("Run-Ahead: the state could not be saved, it is switched off");
        // No hidden frame has run yet, so the real frame's sound is the one to play. The scratch
        // buffer is longer than frame_sound, hence the limit before the copy; a pair takes 4
        // bytes.
        count = real < FRAME_SOUND_FRAMES ? real : FRAME_SOUND_FRAMES;
        if (count > 0) std::memcpy(frame_sound, runahead_scratch, (size_t)count * 4);
        if (cd_muted) h.set_cd_volume_muted(0);
        return count;
    }
    count = 0;
    for (int i = 1; i <= n; i++) {
        // The caller applied the cheats for the real frame only, so each hidden frame needs them
        // again.
        cheat_ops.apply_frame();
        int last = i == n;
        if (last) h.picture_unseen(0);
        run_by_model(last && runloop_skip_drawing);
        if (last) {
            count = h.mix(frame_sound, FRAME_SOUND_FRAMES);
            if (pico) h.pico_speech_mix(frame_sound, count);
            if (k) h.sound_mark_end();
        } else {
            h.mix(runahead_scratch, FRAME_AUDIO_MAX_FRAMES);
        }
    }
    // Both flags are raised for this one load and lowered right after it, so that they do not
    // carry over to a later reset.
    h.keep_sound_on_reset(k);
    h.keep_picture_on_reset(1);
    h.state_load(state, saved);
    h.keep_picture_on_reset(0);
    h.keep_sound_on_reset(0);
    if (k) h.sound_restore();
    h.machine_restore();
    if (cd_muted) h.set_cd_volume_muted(0);
    return count;
}

// The 32X library's sound through the 3-band equaliser (set up again when its settings or
// the library's rate change), then folded to mono.
static Equalizer3Band eq32x[2];
static int64_t eq32x_signature;
static void lib32x_sound_filters(int16_t *samples, int count)
{
    const CoreConfig &c = core_config;
    int rate = lib32x_ops.sample_rate();
    if (c.low_pass_filter == 2 && count > 0 && rate > 0) {
        // One number made from the equaliser settings and the rate, so the filters are set up on a
        // change and not on every frame.
        int64_t signature = (int64_t)c.eq_low_freq * 31 + (int64_t)c.eq_high_freq * 17 + (int64_t)c.eq_low_gain * 7 +
                            (int64_t)c.eq_mid_gain * 13 + (int64_t)c.eq_high_gain * 29 + rate;
        if (signature != eq32x_signature) {
            eq32x_signature = signature;
            for (Equalizer3Band &e : eq32x) {
                equalizer_init(&e, c.eq_low_freq, c.eq_high_freq, rate);
                // The gains are percentages: 100 becomes 1.0, which leaves a band as it is.
                e.lg = c.eq_low_gain / 100.0;
                e.mg = c.eq_mid_gain / 100.0;
                e.hg = c.eq_high_gain / 100.0;
            }
        }
        for (int i = 0; i < count * 2; i++) {
            // Even samples are left and odd ones right; each side has its own filter, since a
            // filter carries state from one sample to the next.
            double v = equalizer_process(&eq32x[i & 1], samples[i]);
            samples[i] = (int16_t)(v < -32768.0 ? -32768 : v > 32767.0 ? 32767 : (int)v);
        }
    }
    if (c.mono)
        for (int i = 0; i < count; i++) {
            // The sum is made in int, so two full-scale samples (32767 + 32767 = 65534) do not
            // overflow before the halving.
            int m = (samples[2 * i] + samples[2 * i + 1]) / 2;
            samples[2 * i] = samples[2 * i + 1] = (int16_t)m;
        }
}

// A 32X game's frame through the library; run-ahead saves the library's state. The
// library's disc and rate requests of the real frame are taken after it.
static int lib32x_frame(int n)
{
    if (core_take_picture_resized()) video_ops.clear_frame();
    cheat_ops.apply_frame();
    // Without run-ahead the real frame is the one heard and goes straight to frame_sound.
    int16_t *real = n == 0 ? frame_sound : runahead_scratch;
    int count = lib32x_ops.run_frame(real, FRAME_SOUND_FRAMES);
    // Both requests are collected before a hidden frame can raise its own, and acted on only after
    // the state has been loaded back.
    int disc = lib32x_ops.take_disc_request();
    int rate = lib32x_ops.take_rate_change();
    if (n > 0) {
        int size = 0;
        uint8_t *state = runahead_state_buffer(&size);
        // Stays on from before the save until after the load; both branches have to lower it
        // again.
        lib32x_ops.set_state_quiet(1);
        int saved = state ? core_frame_ops.state_save(state, size) : 0;
        if (saved <= 0) {
            lib32x_ops.set_state_quiet(0);
            switch_run_ahead_off("Run-Ahead: the 32X state could not be saved, it is switched off");
            count = lib32x_ops.run_frame(frame_sound, FRAME_SOUND_FRAMES);
        } else {
            for (int i = 1; i <= n; i++) {
                cheat_ops.apply_frame();
                if (i == n) count = lib32x_ops.run_frame(frame_sound, FRAME_SOUND_FRAMES);
                else lib32x_ops.run_frame(runahead_scratch, FRAME_SOUND_FRAMES);
            }
            core_frame_ops.state_load(state, saved);
            lib32x_ops.set_state_quiet(0);
        }
    }
    if (disc && frame_runner_disc_prompt_32x) frame_runner_disc_prompt_32x();
    if (rate) audio_output_ops.reconfigure();
    // The count is limited here for the filter only; the raw value is returned and
    // runloop_run_frame limits it again.
    lib32x_sound_filters(frame_sound, count < 0 ? 0 : count > FRAME_SOUND_FRAMES ? FRAME_SOUND_FRAMES : count);
    return count;
}

// ---- The frame ------------------------------------------------------------------------

// Runs of the whole program are compared frame by frame in its tests: with the
// environment variable VANTREL_TEST_FRAME_CRCS naming a file, each frame of the main core
// adds a line with the CRC-32 of its visible picture (16-bit pixels, little-endian, row
// by row, borders included).
static void test_frame_crc_line(void)
{
    // Looked up once, at the first call; a later change of the variable has no effect.
    static const char *path = std::getenv("VANTREL_TEST_FRAME_CRCS");
    if (!path || !path[0] || !frame_bitmap.data) return;
    const FrameViewport &vp = frame_bitmap.viewport;
    // The border counts on both sides: a width of 256 with vp.x = 8 gives 272. The result is then
    // cut to the bitmap and to the 1024 pixels that line holds.
    int w = vp.w + 2 * vp.x, h = vp.h + 2 * vp.y;
    if (w > frame_bitmap.width) w = frame_bitmap.width;
    if (h > frame_bitmap.height) h = frame_bitmap.height;
    uLong crc = crc32(0L, Z_NULL, 0);
    static uint8_t line[2 * 1024];
    if (w > 1024) w = 1024;
    for (int y = 0; y < h; y++) {
        // The pitch is in bytes, so it is halved to step through 16-bit pixels.
        const uint16_t *row = frame_bitmap.data + (size_t)y * (size_t)(frame_bitmap.pitch / 2);
        for (int x = 0; x < w; x++) {
            // The low byte goes first by hand, so the CRC does not depend on the host's byte
            // order.
            line[2 * x] = (uint8_t)row[x];
            line[2 * x + 1] = (uint8_t)(row[x] >> 8);
        }
        if (w > 0) crc = crc32(crc, line, (uInt)(2 * w));
    }
    if (FILE *f = file_open(path, "ab")) {
        std::fprintf(f, "%08lx\n", (unsigned long)crc);
        file_close(f);
    }
}

static int cpu_speed_percent(int setting)
{
    static const int percents[8] = {50, 75, 100, 125, 150, 200, 300, 400};
    // The mask keeps any setting inside the table: 2 gives 100, and 9 wraps to 1 and gives 75.
    return percents[setting & 7];
}

static int presents_per_second(int cap) { return cap * 10 + 20; }

void runloop_run_frame(int present, int regular)
{
    frame_runner_in_frame = 1;
    CoreFrameOps &h = core_frame_ops;
    const FrameRunnerSettings &set = frame_runner_settings;
    int fm_preamp = 100, psg_preamp = 100;
    // The levels are read here, set to 0 for a muted channel during the frame and put back once it
    // has run, so a mute never replaces the user's own values.
    h.get_preamps(&fm_preamp, &psg_preamp);
    int lib32x = lib32x_ops.active();
    h.set_preamps(set.mute_fm ? 0 : fm_preamp, set.mute_psg ? 0 : psg_preamp);
    if (!lib32x) {
        if (set.mute_psg) h.psg_configure(0);
        else if (psg_was_muted) h.psg_configure(psg_preamp);
    }
    psg_was_muted = set.mute_psg;

    int n = runahead_frames(regular);
    int shown = 0;
    int count;
    if (lib32x) {
        count = lib32x_frame(n);
        shown = present && !runloop_skip_drawing;
    } else {
        cheat_ops.apply_frame();
        // Netplay runs at 100 whatever the CPU speed setting is.
        h.set_speed_ratio(netplay_ops.active() ? 100 : cpu_speed_percent(app_settings.cpu_speed));
        count = main_core_frame(n);
        test_frame_crc_line();
        if (!runloop_skip_drawing) {
            video_ops.double_field_rebuild();
            shown = present;
        }
        if (core_take_picture_resized()) video_ops.clear_frame();
    }
    h.set_preamps(fm_preamp, psg_preamp);
    if (count < 0) count = 0;
    if (count > FRAME_SOUND_FRAMES) count = FRAME_SOUND_FRAMES;
    frame_sound_count = count;

    int mute_inactive = app_settings.mute_unfocused && platform_ops.in_background();
    FrameAudioFrame f = {frame_sound, count, game_speed, netplay_ops.active(), mute_inactive};
    frame_audio_send(&audio_state, &output_sink, app_settings.enabled, app_settings.buffered_frames, &f);

    // The recorder gets the sound as mixed, not the version thinned, stretched or silenced for the
    // output.
    if (regular && recorder_ops.active()) recorder_ops.feed(frame_sound, count);

    if (shown) {
        double now = platform_ops.now();
        // The 0.92 leaves room for jitter. Cap 4 needs 0.92 / 60 = 15.3 ms between presents, so
        // frames 16.7 ms apart all pass; cap 1 needs 30.7 ms, so every second one passes. While
        // recording there is no cap.
        if (set.frame_cap > 0 && !recorder_ops.active() && presented_before &&
            now - last_present < 0.92 / presents_per_second(set.frame_cap)) {
            frame_runner_presents_skipped++;
        } else {
            // Moved only by a real present, so skipped ones do not push the next one further away.
            last_present = now;
            presented_before = 1;
            runloop_update_vsync_allowed();
            video_ops.present();
            double took = platform_ops.now() - now;
            if (took > longest_draw) longest_draw = took;
        }
    }

    frames_this_second++;
    frames_total++;
    game_session_frame_done();
    vgm_log_ops.frame();
    if (!runloop_skip_drawing) rewind_ops.push(frame_sound, count);
    // Cleared last, so the present, the session count and the rewind push still count as inside
    // the frame.
    frame_runner_in_frame = 0;
}
