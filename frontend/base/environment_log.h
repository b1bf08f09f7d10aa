// The start-up environment lines of the log: what the program is, the machine it runs
// on, its screens and sound devices, and the whole settings file. Each line is made
// here from given values; environment_log_win32.cpp asks Windows for them.
#pragma once
#include <cstdint>

constexpr const char *PROGRAM_VERSION = "3.3.1";

// Writes the lines (only while logging is on): after "Vantrel started" and when the log
// is switched on.
void log_environment(void);

int env_line_version(char *out, int size, unsigned long major, unsigned long minor, unsigned long build,
                     const char *program);

enum EnvHashResult { ENV_HASH_DONE, ENV_HASH_UNREADABLE, ENV_HASH_FAILED };
struct ProgramFileFacts {
    int result;  // EnvHashResult
    unsigned long bytes;
    int year, month, day, hour, minute;  // last write, UTC
    uint8_t sha256[32];
};
int env_line_program_file(char *out, int size, const ProgramFileFacts &facts);

int env_line_settings(char *out, int size, int renderer, int modern, int theme_mode, int large_ui, int dpi,
                      int sample_rate);

enum EnvArch { ENV_ARCH_X64, ENV_ARCH_ARM64, ENV_ARCH_OTHER };
// processor null or empty: "unknown processor".
int env_line_machine(char *out, int size, const char *processor, unsigned long processors, unsigned long total_mb,
                     unsigned long free_mb, int native_arch);
int env_line_code_page(char *out, int size, unsigned ansi, unsigned oem);
int env_line_screen(char *out, int size, const char *device, const char *description, unsigned long width,
                    unsigned long height, unsigned long hz, int primary);

// "%d.%03d" of numerator / denominator, in thousandths rounded; "unknown" without one.
void env_rate_text(char *out, int size, uint32_t numerator, uint32_t denominator);
struct DisplayPathFacts {
    const char *device;   // the source's GDI name
    const char *monitor;  // friendly name; null or empty: "(no name)"
    uint32_t refresh_numerator, refresh_denominator;
    int has_signal;  // the target mode was found
    unsigned long active_w, active_h, total_w, total_h, pixel_rate;
    uint32_t vsync_numerator, vsync_denominator;
};
int env_line_display(char *out, int size, const DisplayPathFacts &facts);

int env_line_sound_device(char *out, int size, unsigned long index, const char *name);
int env_line_sound(char *out, int size, int enabled, int sample_rate, int buffered_frames, int backend);

constexpr int ENV_SETTINGS_LINES_MAX = 700;
// The settings file as log lines: "Settings file: none yet", or its path and then each
// non-empty line with two leading spaces (at most 700). Returns the lines given to emit.
int env_settings_file_lines(const char *path, void (*emit)(const char *line));
