/*
 * Puts the shell's hook tables back to their defaults with one reset per group, so a test starts
 * without bindings left by an earlier one. Resets such as recorder_ops_reset overwrite the whole
 * table, so the functions bound before must be bound again afterwards. Nothing registers itself
 * here: a new group needs its header and its call added by hand, or its bindings last from one
 * test to the next.
 */
#include "ops/archive_ops.h"
#include "ops/audio_output_ops.h"
#include "ops/battery_ops.h"
#include "ops/cheat_ops.h"
#include "ops/command_ops.h"
#include "ops/core_binding_ops.h"
#include "ops/core_frame_ops.h"
#include "ops/debugger_ops.h"
#include "ops/history_ops.h"
#include "ops/input_ops.h"
#include "ops/lib32x_ops.h"
#include "ops/movie_ops.h"
#include "ops/netplay_ops.h"
#include "ops/notice_ops.h"
#include "ops/platform_ops.h"
#include "ops/recorder_ops.h"
#include "ops/rewind_ops.h"
#include "ops/runloop_ops.h"
#include "ops/settings_file_ops.h"
#include "ops/shell_ops.h"
#include "ops/sound_shadow_ops.h"
#include "ops/state_slot_ops.h"
#include "ops/vgm_log_ops.h"
#include "ops/video_ops.h"
#include "ops/window_ops.h"

void shell_ops_reset_all(void)
{
    archive_ops_reset();
    audio_output_ops_reset();
    battery_ops_reset();
    cheat_ops_reset();
    command_ops_reset();
    core_binding_ops_reset();
    core_frame_ops_reset();
    debugger_ops_reset();
    history_ops_reset();
    input_ops_reset();
    lib32x_ops_reset();
    movie_ops_reset();
    netplay_ops_reset();
    notice_ops_reset();
    platform_ops_reset();
    recorder_ops_reset();
    rewind_ops_reset();
    runloop_ops_reset();
    settings_file_ops_reset();
    sound_shadow_ops_reset();
    state_slot_ops_reset();
    vgm_log_ops_reset();
    video_ops_reset();
    window_ops_reset();
}
