/*
 * Supplies the frame runner with a core that runs and sounds nothing, yet answers with usable
 * numbers where a 0 could upset the caller's sums. The table is in place from the start and comes
 * back on a reset.
 */
#include "ops/core_frame_ops.h"

#include "core/core.h"
#include "ops/absent.h"

namespace {

void run_none(uint8_t, int) {}
int mix_none(int16_t *, int) { return 0; }
// The real upper bound, so a buffer sized by it is never empty, though save_none writes nothing
// into it.
int bound_default(void) { return (int)CORE_STATE_MAX_SIZE; }
// 0 counts as a failed save, so the buffer must not be loaded afterwards.
int save_none(uint8_t *, int) { return 0; }
int load_none(const uint8_t *, int) { return 0; }
void preamps_set_none(int, int) {}
// Writes through both pointers untested: neither may be null.
void preamps_get_none(int *fm, int *psg) { *fm = *psg = 100; }
void speech_none(int16_t *, int) {}
// Not 0, so a frame's length worked out from it stays finite: 1 / 60.0 is about 16.7 ms.
double sixty(void) { return 60.0; }

constexpr CoreFrameOps absent(void)
{
    CoreFrameOps o{};
    o.run_frame = run_none;
    o.mix = mix_none;
    o.single_field = absent_nothing;
    o.state_size_bound = bound_default;
    o.state_save = save_none;
    o.state_load = load_none;
    o.machine_keep = absent_nothing;
    o.machine_restore = absent_nothing;
    o.set_speed_ratio = absent_nothing_int;
    o.set_preamps = preamps_set_none;
    o.get_preamps = preamps_get_none;
    o.psg_configure = absent_nothing_int;
    o.set_cd_volume_muted = absent_nothing_int;
    o.keep_sound_on_reset = absent_nothing_int;
    o.keep_picture_on_reset = absent_nothing_int;
    o.picture_unseen = absent_nothing_int;
    o.pico_speech_mix = speech_none;
    o.sound_can_snapshot = absent_zero;
    o.sound_snapshot = absent_nothing;
    o.sound_mark_end = absent_nothing;
    o.sound_restore = absent_nothing;
    o.frame_rate = sixty;
    o.sample_rate = absent_zero;
    return o;
}

}  // namespace

CoreFrameOps core_frame_ops = absent();

void core_frame_ops_reset(void) { core_frame_ops = absent(); }
