// The shell's game and display state as the line drawing reads it: no game counts as
// running until the host says so, and no deinterlacing or 32X unless host_min_shell
// says otherwise.
#include "host.h"
#include "host_min.h"

int32_t game_running;
HostMinShell host_min_shell;

int shell_deinterlacing(void) { return host_min_shell.deinterlacing; }
int lib32x_active(void) { return host_min_shell.lib32x; }
