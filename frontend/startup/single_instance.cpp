/*
 * Holds the parts of the single-instance and restart logic that need no window: a name derived
 * from the program's path, the check of a received hand-over and the text of the restart line. The
 * mutex name only narrows the search, since two paths can share a hash; program_paths_equal makes
 * the actual decision. Both fold A-Z alike, so paths that compare equal also give the same mutex
 * name.
 */
#include "single_instance.h"

#include <cstdio>
#include <cstring>

#include "base/paths.h"

uint32_t single_instance_path_hash(const char *path)
{
    uint32_t h = 0x811C9DC5u;
    for (const unsigned char *p = (const unsigned char *)path; *p; p++) {
        unsigned char c = *p;
        if (c >= 'A' && c <= 'Z') c = (unsigned char)(c - 'A' + 'a');
        h ^= c;
        // The product wraps modulo 2^32, which unsigned arithmetic guarantees.
        h *= 16777619u;
    }
    return h;
}

void single_instance_mutex_name(const char *program_path, char *out, size_t size)
{
    std::snprintf(out, size, "Local\\VantrelGUI-%08X", (unsigned)single_instance_path_hash(program_path));
}

int program_paths_equal(const char *a, const char *b)
{
    for (;; a++, b++) {
        unsigned char x = (unsigned char)*a, y = (unsigned char)*b;
        if (x >= 'A' && x <= 'Z') x = (unsigned char)(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = (unsigned char)(y - 'A' + 'a');
        if (x != y) return 0;
        // Reached only when both bytes match, so a zero here ends both strings; a shorter path
        // already differed at its NUL.
        if (!x) return 1;
    }
}

int path_is_existing_file(const char *path)
{
    return path && *path && platform_file_exists(path) && !platform_is_folder(path);
}

HandoverResult handover_check(uint64_t tag, const void *data, size_t size, const char *sender_program,
                              const char *own_program, char *out)
{
    // Emptied first, so every refusal leaves an empty string in out.
    if (out) out[0] = 0;
    if (!data) return HANDOVER_NO_DATA;
    if (tag != HANDOVER_MAGIC) return HANDOVER_WRONG_TAG;
    // This must precede the look at text[size - 1]: size 0 would index before the data, and more
    // than 511 bytes would overrun path below.
    if (size < HANDOVER_MIN_BYTES || size > HANDOVER_MAX_BYTES) return HANDOVER_BAD_SIZE;
    const char *text = (const char *)data;
    if (text[size - 1] != 0) return HANDOVER_NOT_TERMINATED;
    if (!sender_program || !own_program || !program_paths_equal(sender_program, own_program))
        return HANDOVER_OTHER_PROGRAM;
    char path[512];
    std::memcpy(path, text, size);  // size <= 511 and NUL-terminated
    if (!path_is_existing_file(path)) return HANDOVER_NOT_A_FILE;
    if (out) std::memcpy(out, path, std::strlen(path) + 1);
    return HANDOVER_OK;
}

int restart_command_line_build(const char *exe, uint32_t pid, const char *ini, const char *game, char *out)
{
    char line[4096];
    int n = std::snprintf(line, sizeof line, "\"%s\" --restarted --after-pid %u --config \"%s\"", exe ? exe : "",
                          (unsigned)pid, ini ? ini : "");
    // snprintf returns the length it wanted, so n below the buffer size proves that the first part
    // is whole before the game is appended at its end.
    if (n > 0 && (size_t)n < sizeof line && game && *game) std::snprintf(line + n, sizeof line - n, " \"%s\"", game);
    line[sizeof line - 1] = 0;
    size_t len = std::strlen(line);
    if (len > (size_t)RESTART_LINE_MAX) len = RESTART_LINE_MAX;
    std::memcpy(out, line, len);
    out[len] = 0;
    return (int)len;
}
