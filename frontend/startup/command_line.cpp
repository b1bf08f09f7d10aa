/*
 * Turns the argument list into the option fields in one pass from left to right. An argument is
 * either an option, which may take the next argument as its value, or a candidate for the game
 * path, of which the first counts. The process ids to wait for are collected by a separate scan
 * over the same arguments, which neither reads nor changes the option fields.
 */
#include "command_line.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

CommandLineOptions command_line_options;

static int name_is(const char *name, const char *want)
{
    // The loop ends with the shorter name, so both must be at their end to match: "st" is not
    // "state". The casts matter for UTF-8 bytes above 127, since tolower is undefined for negative
    // values other than EOF.
    for (; *name && *want; name++, want++)
        if (std::tolower((unsigned char)*name) != std::tolower((unsigned char)*want)) return 0;
    return *name == 0 && *want == 0;
}

// The option name of an argument, or null when it is not an option: one or two
// leading dashes are dropped, a lone "-" is a path.
static const char *option_name(const char *arg)
{
    if (arg[0] != '-' || arg[1] == 0) return nullptr;
    arg++;
    if (*arg == '-') arg++;
    return arg;
}

// A whole decimal number (optional sign) in range lo-hi, else -1.
static int number_in_range(const char *text, int lo, int hi)
{
    char *end = nullptr;
    long v = std::strtol(text, &end, 10);
    // Rejects text without digits and text with a rest, such as "3x". A number too large for long
    // comes back as its limit and fails the range check below.
    if (end == text || *end != 0) return -1;
    if (v < lo || v > hi) return -1;
    return (int)v;
}

static void copy_text(char *dst, int size, const char *src)
{
    // strncpy writes no terminator when src fills the space, so the last byte is set separately.
    std::strncpy(dst, src, size - 1);
    dst[size - 1] = 0;
}

void command_line_parse_args(int argc, const char *const *argv, CommandLineOptions *o)
{
    std::memset(o, 0, sizeof *o);
    // These three need -1 for "not given", because 0 has a meaning (windowed, slot 0) or is
    // outside the valid range (scale).
    o->fullscreen_override = -1;
    o->scale = -1;
    o->state_slot = -1;
    int path_taken = 0;

    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (!arg) continue;
        const char *name = option_name(arg);
        if (!name) {
            if (!path_taken) {
                // Set even when the path turns out too long, so that a later argument cannot take
                // its place.
                path_taken = 1;
                // A path that does not fit is not cut (that would name another file).
                if (std::strlen(arg) < (size_t)COMMAND_LINE_PATH_SIZE)
                    copy_text(o->game_path, COMMAND_LINE_PATH_SIZE, arg);
                else o->game_path_too_long = 1;
            }
            continue;
        }
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (name_is(name, "f") || name_is(name, "fullscreen")) o->fullscreen_override = 1;
        else if (name_is(name, "w") || name_is(name, "windowed")) o->fullscreen_override = 0;
        else if (name_is(name, "x") || name_is(name, "exit-on-close") || name_is(name, "quit-on-close"))
            o->exit_on_close = 1;
        else if (name_is(name, "h") || name_is(name, "help") || name_is(name, "?")) o->show_help = 1;
        else if (name_is(name, "restarted")) o->restarted = 1;
        else if (name_is(name, "m") || name_is(name, "mute")) o->mute = 1;
        else if (name_is(name, "p") || name_is(name, "paused")) o->paused = 1;
        else if (name_is(name, "s") || name_is(name, "state")) {
            if (!value) break;
            o->state_slot_given = 1;
            // With "-s 12" the slot becomes -1 while state_slot_given stays 1, and the 12 is still
            // consumed.
            o->state_slot = number_in_range(value, 0, 9);
            i++;
        } else if (!value) {
            continue;  // a value option as the last argument is skipped
        } else if (name_is(name, "scale")) {
            o->scale = number_in_range(value, 1, 10);
            i++;
        } else if (name_is(name, "config") || name_is(name, "after-pid")) {
            // Not stored here, but the value must be skipped or it would be taken for the game
            // path. command_line_after_pids reads the process ids.
            i++;
        } else if (name_is(name, "profile")) {
            copy_text(o->profile, COMMAND_LINE_PROFILE_SIZE, value);
            i++;
        } else if (name_is(name, "state-file")) {
            if (std::strlen(value) < (size_t)COMMAND_LINE_PATH_SIZE)
                copy_text(o->state_file, COMMAND_LINE_PATH_SIZE, value);
            i++;
        }
    }
}

int command_line_after_pids(int argc, const char *const *argv, uint32_t *pids, int max)
{
    int n = 0;
    for (int i = 1; i + 1 < argc && n < max; i++) {
        if (!argv[i] || !argv[i + 1]) continue;
        // The full argument is compared, so the wanted names carry one dash themselves or two.
        if (!name_is(argv[i], "-after-pid") && !name_is(argv[i], "--after-pid")) continue;
        const char *t = argv[i + 1];
        char *end = nullptr;
        unsigned long long v = std::strtoull(t, &end, 10);
        // The digit test on the first character is needed because strtoull accepts spaces and a
        // sign, and would wrap "-5" to a huge number. 4294967296 is refused as it does not fit 32
        // bits.
        if (end == t || *end != 0 || !std::isdigit((unsigned char)t[0]) || v == 0 || v > 0xFFFFFFFFull) continue;
        pids[n++] = (uint32_t)v;
    }
    return n;
}

const char *command_line_help_text(void)
{
    return "Vantrel [options] <rom>\n"
           "\n"
           "  -f, --fullscreen     start the game in fullscreen\n"
           "  -w, --windowed       start the game in a window\n"
           "  -x, --exit-on-close  quit when the game is closed (for frontends)\n"
           "  -s N, --state N      load save state slot N after starting\n"
           "  --state-file FILE    load a state file after starting\n"
           "  -m, --mute           start with the sound muted\n"
           "  -p, --paused         start the game paused\n"
           "  --scale N            window size, 1 to 10 times the picture\n"
           "  --config FILE        use another settings file\n"
           "  --profile NAME       use a controls profile (Profiles folder)\n"
           "  -h, --help           show this list";
}
