// One copy of the program per program file: the mutex name, the WM_COPYDATA
// hand-over of a game path from a second copy, and the program's own restart line.
#pragma once
#include <cstddef>
#include <cstdint>

// dwData of the hand-over: "VNX1" with the first character in the top byte.
constexpr uint32_t HANDOVER_MAGIC =
    ((uint32_t)'V' << 24) | ((uint32_t)'N' << 16) | ((uint32_t)'X' << 8) | (uint32_t)'1';
constexpr size_t HANDOVER_MIN_BYTES = 2;
constexpr size_t HANDOVER_MAX_BYTES = 511;
constexpr int RESTART_LINE_MAX = 1615;

// 32-bit FNV-1a of the path with A-Z read as a-z.
uint32_t single_instance_path_hash(const char *path);
// "Local\VantrelGUI-%08X" into out (at least 32 bytes).
void single_instance_mutex_name(const char *program_path, char *out, size_t size);

// Two program paths name the same program file (ASCII case-insensitive).
int program_paths_equal(const char *a, const char *b);

// Why a hand-over message was refused (0: accepted).
enum HandoverResult {
    HANDOVER_OK = 0,
    HANDOVER_NO_DATA,
    HANDOVER_WRONG_TAG,
    HANDOVER_BAD_SIZE,
    HANDOVER_NOT_TERMINATED,
    HANDOVER_OTHER_PROGRAM,
    HANDOVER_NOT_A_FILE,
};

// Checks a received hand-over: tag, size 2-511 with the last byte NUL, the sender's
// program file (null when it could not be read) equal to ours, and a path naming an
// existing file that is not a folder. On success the path is copied into out (512).
HandoverResult handover_check(uint64_t tag, const void *data, size_t size, const char *sender_program,
                              const char *own_program, char *out);

// The path names an existing file that is not a folder.
int path_is_existing_file(const char *path);

// The restart command line: "\"exe\" --restarted --after-pid PID --config \"ini\""
// and, when game is not empty, " \"game\"", cut at RESTART_LINE_MAX characters.
// out must hold RESTART_LINE_MAX + 1 bytes. Returns the length.
int restart_command_line_build(const char *exe, uint32_t pid, const char *ini, const char *game, char *out);

// The program's own restart on Windows (Language, Interface Size, Factory Reset): a new
// copy is started with the restart line and the main window is asked to close; 0 when the
// copy could not be started. restart_pending is set once it started: the window then
// closes without asking.
int program_restart(void);
extern int restart_pending;
