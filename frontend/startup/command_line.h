// The program's command line: options for front ends and shortcuts that start it
// with a game, and the restart hand-over options.
#pragma once
#include <cstdint>

constexpr int COMMAND_LINE_PATH_SIZE = 512;
constexpr int COMMAND_LINE_PROFILE_SIZE = 64;

struct CommandLineOptions {
    char game_path[COMMAND_LINE_PATH_SIZE];  // first argument that is not an option
    int game_path_too_long;                  // that argument did not fit game_path (it stays empty)
    int fullscreen_override;                 // 1 after -f, 0 after -w, -1 none
    int exit_on_close;
    int show_help;
    int restarted;
    int mute;
    int paused;
    int scale;             // 1-10, -1 none
    int state_slot;        // 0-9, -1 none
    int state_slot_given;  // -s / --state seen, even with a slot out of range
    char state_file[COMMAND_LINE_PATH_SIZE];
    char profile[COMMAND_LINE_PROFILE_SIZE];
};
extern CommandLineOptions command_line_options;

// Fills out from the arguments (argv[0] is the program path, argc counts it).
// Every field is reset first, so a second call replaces the first.
void command_line_parse_args(int argc, const char *const *argv, CommandLineOptions *out);

// The processes to wait for: the argument after every "-after-pid" / "--after-pid"
// (any case) from the second argument to the last but one. Returns how many were
// stored (at most max); a value that is not a whole positive number is left out.
int command_line_after_pids(int argc, const char *const *argv, uint32_t *pids, int max);

// The text of the --help box.
const char *command_line_help_text(void);

// Windows side: reads GetCommandLineW, converts to UTF-8 and fills command_line_options;
// the game path is also copied into game_path (512 bytes).
void command_line_parse(char *game_path);
