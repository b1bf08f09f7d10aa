// The minimal host's own settings.
#pragma once

// What the minimal host answers for the shell's display state; a program or a test may
// change it.
struct HostMinShell {
    int deinterlacing;  // the [video] deinterlacing setting
    int lib32x;         // a 32X game runs
    void (*log_line)(const char* line);  // when set, gets every log line as well
};

extern HostMinShell host_min_shell;

// The folder that holds the BIOS images (the core asks for them as BIOS\ names), or null
// to take those names as given.
extern const char* host_min_bios_folder;
