/*
 * Builds the log's environment lines from values the caller has already gathered, and reads the
 * settings file into lines of the same kind. The single-line calls write into the caller's buffer
 * and return the length that is really in it, without a line ending. The settings call instead
 * hands its lines one by one to a callback. Nothing is kept between calls, so they can be made in
 * any order.
 */
#include "environment_log.h"

#include <cstdio>
#include <cstring>

#include "file_layer.h"

// Texts are cut to their buffers on purpose.
#pragma GCC diagnostic ignored "-Wformat-truncation"

static int cut(int n, int size) { return n < 0 ? 0 : n >= size ? size - 1 : n; }

int env_line_version(char *out, int size, unsigned long major, unsigned long minor, unsigned long build,
                     const char *program)
{
    // snprintf returns the length the whole text would have needed, and cut turns that into what
    // was stored: with a size of 100, a text of 130 characters gives 99, and a failure gives 0.
    // The size must be at least 1.
    return cut(std::snprintf(out, (size_t)size, "Version %s, Windows %lu.%lu build %lu, %s", PROGRAM_VERSION, major,
                             minor, build, program ? program : ""),
               size);
}

int env_line_program_file(char *out, int size, const ProgramFileFacts &f)
{
    // Both failure results return before any other field is read, so the rest of the facts only
    // has to be filled in for ENV_HASH_DONE.
    if (f.result == ENV_HASH_UNREADABLE)
        return cut(std::snprintf(out, (size_t)size, "Program file: could not be read for its hash"), size);
    if (f.result != ENV_HASH_DONE)
        return cut(std::snprintf(out, (size_t)size, "Program file: its hash could not be made"), size);
    char hex[65];
    // Each step writes two digits and a zero that the next step overwrites; the last zero lands in
    // hex[64], which is why the buffer has 65 characters.
    for (int i = 0; i < 32; i++) std::snprintf(hex + 2 * i, 3, "%02x", f.sha256[i]);
    return cut(std::snprintf(out, (size_t)size,
                             "Program file: %lu bytes, written %04d-%02d-%02d %02d:%02d (UTC), SHA-256 %s", f.bytes,
                             f.year, f.month, f.day, f.hour, f.minute, hex),
               size);
}

int env_line_settings(char *out, int size, int renderer, int modern, int theme_mode, int large_ui, int dpi,
                      int sample_rate)
{
    // 96 dpi counts as 100%, so 120 gives 12000 / 96 = 125%.
    return cut(
        std::snprintf(out, (size_t)size,
                      "Settings: renderer %d, %s style, theme %d, %s interface, display scale %d%%, sound rate %d",
                      renderer, modern ? "Modern" : "Classic", theme_mode, large_ui ? "larger" : "normal",
                      dpi * 100 / 96, sample_rate),
        size);
}

int env_line_machine(char *out, int size, const char *processor, unsigned long processors, unsigned long total_mb,
                     unsigned long free_mb, int arch)
{
    const char *native = arch == ENV_ARCH_X64 ? "64-bit" : arch == ENV_ARCH_ARM64 ? "ARM64" : "32-bit";
    return cut(std::snprintf(out, (size_t)size,
                             "Machine: %s, %lu logical processors, %lu MB of memory (%lu MB free), %s process on %s "
                             "Windows",
                             processor && processor[0] ? processor : "unknown processor", processors, total_mb, free_mb,
                             "64-bit", native),
               size);
}

int env_line_code_page(char *out, int size, unsigned ansi, unsigned oem)
{
    return cut(std::snprintf(out, (size_t)size,
                             "Code page: ANSI %u, OEM %u (65001 is the Unicode UTF-8 setting of Windows; it takes a "
                             "restart of Windows to apply)",
                             ansi, oem),
               size);
}

int env_line_screen(char *out, int size, const char *device, const char *description, unsigned long width,
                    unsigned long height, unsigned long hz, int primary)
{
    // Unlike the processor name above, device and description have no substitute text, so neither
    // may be null.
    return cut(std::snprintf(out, (size_t)size, "Screen %s: %s, %lux%lu at %lu Hz%s", device, description, width,
                             height, hz, primary ? " (primary)" : ""),
               size);
}

void env_rate_text(char *out, int size, uint32_t numerator, uint32_t denominator)
{
    if (!denominator) {
        std::snprintf(out, (size_t)size, "unknown");
        return;
    }
    // Adding half the denominator rounds to the nearest thousandth: 60000 / 1001 becomes 60000500
    // / 1001 = 59940, written as "59.940". The product needs 64 bits, as a numerator above 4294967
    // would overflow 32.
    uint64_t milli = ((uint64_t)numerator * 1000 + denominator / 2) / denominator;
    std::snprintf(out, (size_t)size, "%d.%03d", (int)(milli / 1000), (int)(milli % 1000));
}

int env_line_display(char *out, int size, const DisplayPathFacts &f)
{
    // signal starts empty so that the line simply ends after the refresh rate when no target mode
    // was found.
    char refresh[32], vsync[32], signal[200] = "";
    env_rate_text(refresh, sizeof refresh, f.refresh_numerator, f.refresh_denominator);
    if (f.has_signal) {
        env_rate_text(vsync, sizeof vsync, f.vsync_numerator, f.vsync_denominator);
        std::snprintf(signal, sizeof signal,
                      ", signal %lux%lu in a frame of %lux%lu, pixel clock %lu kHz, vertical sync %s Hz", f.active_w,
                      f.active_h, f.total_w, f.total_h, f.pixel_rate / 1000, vsync);
    }
    return cut(std::snprintf(out, (size_t)size, "Display %s: monitor %s, refresh rate %s Hz%s", f.device,
                             f.monitor && f.monitor[0] ? f.monitor : "(no name)", refresh, signal),
               size);
}

int env_line_sound_device(char *out, int size, unsigned long index, const char *name)
{
    return cut(std::snprintf(out, (size_t)size, "Sound device %lu: %s", index, name), size);
}

int env_line_sound(char *out, int size, int enabled, int sample_rate, int buffered_frames, int backend)
{
    return cut(std::snprintf(out, (size_t)size, "Sound: %s, rate %d Hz, latency %d, backend %d", enabled ? "on" : "off",
                             sample_rate, buffered_frames, backend),
               size);
}

int env_settings_file_lines(const char *path, void (*emit)(const char *line))
{
    char text[640];
    // A missing path and a file that does not open end in the same "none yet" line.
    FILE *f = path && path[0] ? file_open(path, "rb") : nullptr;
    if (!f) {
        emit("Settings file: none yet");
        return 1;
    }
    std::snprintf(text, sizeof text, "Settings file (%s):", path);
    emit(text);
    int lines = 1, kept = 0;
    char line[400];
    // A line longer than 399 characters arrives in several pieces, and each piece is logged and
    // counted as a line of its own.
    while (kept < ENV_SETTINGS_LINES_MAX && file_gets(line, sizeof line, f)) {
        size_t n = std::strlen(line);
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
        // Blank lines are skipped before the count, so they use up nothing of the limit.
        if (!n) continue;
        std::snprintf(text, sizeof text, "  %s", line);
        // text is reused for the next line, so emit must finish with it or copy it before
        // returning.
        emit(text);
        kept++;
        lines++;
    }
    file_close(f);
    // The heading is included here but not in kept, so a file that reaches the limit returns 701.
    return lines;
}
