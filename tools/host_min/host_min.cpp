// The shell services the machine core needs, for hosts that are not the Windows program
// (test tools, the benchmark): plain files (read through the program's game-file reader),
// the log on stderr, no run-ahead counting, no host input devices. The NTSC blitters are the program's own (core/ntsc);
// a host that builds no tables gets the plain line.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "audio_mix.h"
#include "config.h"
#include "host.h"
#include "host_min.h"
#include "machine.h"
#include "sound_chips/bandbuf.h"
#include "sound_chips/sn76489.h"
#include "sound_chips/soundchips.h"
#include "vdp.h"

// Paths are taken as given (relative to the working folder), except that a name in the
// program's "BIOS" folder is looked up in host_min_bios_folder when one is set. A name
// that does not fit the buffer is refused rather than cut short.
const char *host_min_bios_folder;

const char *path_resolve(const char *name)
{
    static char buffers[4][512];
    static int next;
    if (!name) return nullptr;
    const char *folder = "";
    const char *separator = "";
    if (host_min_bios_folder && std::strncmp(name, "BIOS\\", 5) == 0) {
        folder = host_min_bios_folder;
        separator = "/";
        name += 5;
    }
    char *out = buffers[next];
    int n = std::snprintf(out, sizeof buffers[0], "%s%s%s", folder, separator, name);
    if (n < 0 || (size_t)n >= sizeof buffers[0]) return nullptr;
    next = (next + 1) & 3;
    return out;
}

int log_printf(const char *format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0) return 0;
    std::fprintf(stderr, "%s\n", line);
    if (host_min_shell.log_line) host_min_shell.log_line(line);
    return n;
}

// Run-ahead bookkeeping is the program's: here every step goes straight through.

int32_t runahead_run_sound_chips(uint32_t frame_end) { return soundchips_run_frame(frame_end); }
void runahead_reset_sound_chips(void) { soundchips_reset(); }
int runahead_add_delta(BandLimitedBuffer *buffer, uint32_t time, int32_t left, int32_t right)
{
    return bandbuf_add_delta(buffer, time, left, right);
}
int runahead_add_delta_linear(BandLimitedBuffer *buffer, uint32_t time, int32_t left, int32_t right)
{
    return bandbuf_add_delta_linear(buffer, time, left, right);
}
void runahead_psg_end_frame(uint32_t time) { sn76489_end_frame(time); }

// No one is there to change the disc.
void disc_change_on_request(void) {}

double runloop_frame_rate(void)
{
    if (core_audio_state.frame_rate > 1) return core_audio_state.frame_rate;
    if (system_clock_hz && vdp.frame_lines) return (double)system_clock_hz / (vdp.frame_lines * 3420.0);
    return 60.0;
}

// The host fills input_state itself.
int input_update(void) { return 0; }
