// The VGM log's menu commands.
#include "vgm_log_command.h"

#include <cstdio>

#include "base/command_ids.h"
#include "host.h"
#include "base/log.h"
#include "base/notify.h"
#include "ops/lib32x_ops.h"
#include "ops/recorder_ops.h"
#include "ops/window_ops.h"
#include "base/paths.h"
#include "vgm_log.h"

namespace {

char kept_name[160];  // the running log's file, for the stop's log line

void record_vgm(void (*warn)(const char *text))
{
    if (!game_running) {
        notify("Open a game first");
        return;
    }
    // One recording at a time: while this log or the recorder runs, the command does nothing and
    // shows no message.
    if (vgm_log_active() || recorder_ops.active()) return;
    char path[512];
    recording_file_name("VGM", "vgm", path);
    if (vgm_log_start(path)) {
        // Kept only after a successful start. A path over 159 characters is shortened here, for
        // the log line; vgm_log_start got the full one.
        std::snprintf(kept_name, sizeof kept_name, "%.159s", path);
        notify("Recording the sound chips (VGM)");
    } else if (warn) {
        // A 0 from vgm_log_start can also mean a 32X library without the sound-log export, so with
        // a 32X game the text names the library.
        warn(lib32x_ops.active()
                 ? "The file could not be created.\n\nFor a 32X game the library in the Plugins folder must be the "
                   "one from the newest zip (an older kestrune_libretro DLL cannot record). Replace it and start the "
                   "program again."
                 : "The file could not be created.");
    }
}

void stop_recording(void)
{
    // An incomplete log also counts as saved here; only a failed write holds back the message.
    if (vgm_log_active() && vgm_log_finish() != VGM_LOG_WRITE_FAILED) {
        log_printf("Recording file: %s", kept_name);
        notify("Recording saved");
    }
    if (recorder_ops.active()) recorder_ops.stop_async();
}

}  // namespace

int vgm_log_command(int id, void (*warn)(const char *text))
{
    if (id == CMD_RECORD_VGM) record_vgm(warn);
    else if (id == CMD_STOP_RECORDING) stop_recording();
    else return 0;
    window_ops.menus_refresh();
    return 1;
}
