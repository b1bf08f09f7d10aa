// vantrel_headless: runs a game for a number of frames without a window and writes what
// a test needs: the last picture, the sound, RAM and VRAM dumps, one CRC per frame.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "headless_files.h"
#include "headless_machine.h"
#include "headless_netplay.h"
#include "host_min.h"

namespace {

const char usage_text[] = "usage: vantrel_headless GAME FRAMES [--png OUT.png] [--wav OUT.wav] [--ram OUT.bin]\n"
                          "                        [--vram OUT.bin] [--input SCRIPT] [--bios FOLDER]\n"
                          "                        [--set KEY=VALUE]... [--quiet]\n"
                          "                        [--netplay-host PORT | --netplay-join ADDRESS:PORT]\n"
                          "                        [--netplay-code FILE] [--netplay-delay FRAMES]\n"
                          "  Runs GAME for FRAMES frames and prints the CRC-32 of each frame's picture.\n"
                          "  --png    the last frame's picture\n"
                          "  --wav    the sound of all frames (16-bit stereo, 44100 Hz)\n"
                          "  --ram    work RAM after the last frame (68000 RAM big-endian, or the 8 KB Z80 RAM)\n"
                          "  --vram   the 64 KB video RAM (big-endian words on the Mega Drive)\n"
                          "  --input  pad script: lines \"FRAME BUTTONS\" (frame 0 is the first; BUTTONS '-',\n"
                          "           a number, or names such as A+B+Start), held until the next line\n"
                          "  --bios   the folder of the BIOS images (bios_CD_U.bin and the others)\n"
                          "  --set    a core setting of the settings file, KEY or SECTION.KEY, e.g. console=32\n"
                          "  --quiet  no CRC lines and no hashing of the pictures (to time the machine alone)\n"
                          "  --netplay-host, --netplay-join  run the frames in a netplay session, hosting on PORT\n"
                          "           or joining a host; the --input script is this side's player (the host is\n"
                          "           Player 1); after every 60th frame a line \"hash FRAME HASH\" follows\n"
                          "  --netplay-code   a file whose first line is the session code\n"
                          "  --netplay-delay  the host's input delay, 1 to 8 frames (default 2)\n"
                          "Exit status: 0 done, 1 bad arguments or settings, 2 the game was refused,\n"
                          "3 an output file could not be written, 4 the netplay session failed or ended early,\n"
                          "5 the other side stopped sending.\n";

// Prints to stderr, which keeps stdout free for the CRC lines, and returns the exit status so main
// can leave in the same statement.
int usage(const char *problem)
{
    std::fprintf(stderr, "vantrel_headless: %s\n", problem);
    std::fputs(usage_text, stderr);
    return 1;
}

// Passes the code through, so a caller can report and return in one expression or keep the status
// and go on.
int fail(const char *message, int code)
{
    std::fprintf(stderr, "vantrel_headless: %s\n", message);
    return code;
}

HeadlessInputScript input_script;

bool parse_port(const char *text, int *out)
{
    char *end = nullptr;
    long v = std::strtol(text, &end, 10);
    // strtol gives 0 for empty text and its largest or smallest value on overflow, so the range
    // test refuses those cases too. *out is written only on success.
    if (!end || *end || v < 1 || v > 65535) return false;
    *out = (int)v;
    return true;
}
// Large enough for the bigger of the two memories. The RAM and VRAM dumps share it, each written
// out before the next one fills it.
uint8_t dump_buffer[0x10000];

}  // namespace

int main(int argc, char **argv)
{
    const char *game = nullptr;
    const char *frames_text = nullptr;
    const char *png_path = nullptr;
    const char *wav_path = nullptr;
    const char *ram_path = nullptr;
    const char *vram_path = nullptr;
    const char *input_path = nullptr;
    const char *host_port = nullptr;
    const char *join = nullptr;
    const char *code_file = nullptr;
    const char *delay_text = nullptr;
    bool quiet = false;
    // Longer than the 512-byte message headless_load builds, so its text arrives whole.
    char error[600];
    // Must come before the argument loop, because each --set adds its entry as it is read.
    headless_settings_clear();

    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        // Points to the variable that takes the option's value, so all path and text options share
        // the code below. A repeated option keeps its last value.
        const char **target = nullptr;
        if (std::strcmp(a, "--png") == 0) target = &png_path;
        else if (std::strcmp(a, "--wav") == 0) target = &wav_path;
        else if (std::strcmp(a, "--ram") == 0) target = &ram_path;
        else if (std::strcmp(a, "--vram") == 0) target = &vram_path;
        else if (std::strcmp(a, "--input") == 0) target = &input_path;
        else if (std::strcmp(a, "--bios") == 0) target = &host_min_bios_folder;
        else if (std::strcmp(a, "--netplay-host") == 0) target = &host_port;
        else if (std::strcmp(a, "--netplay-join") == 0) target = &join;
        else if (std::strcmp(a, "--netplay-code") == 0) target = &code_file;
        else if (std::strcmp(a, "--netplay-delay") == 0) target = &delay_text;
        if (target || std::strcmp(a, "--set") == 0) {
            if (i + 1 >= argc) {
                std::snprintf(error, sizeof error, "%s needs a value", a);
                return usage(error);
            }
            // The next argument is taken whatever it looks like, even when it begins with dashes,
            // and the index moves past it.
            const char *value = argv[++i];
            if (target) {
                *target = value;
            } else if (!headless_settings_add(value, error, sizeof error)) {
                return usage(error);
            }
            continue;
        }
        if (std::strcmp(a, "--quiet") == 0) {
            quiet = true;
            continue;
        }
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            std::fputs(usage_text, stdout);
            return 0;
        }
        // Checked after the known options. Only two dashes mark an unknown option, so a word with
        // a single dash, other than -h, is taken as a positional argument.
        if (a[0] == '-' && a[1] == '-') {
            std::snprintf(error, sizeof error, "unknown option %s", a);
            return usage(error);
        }
        // The first free word is the game and the second the frame count, wherever they stand
        // among the options.
        if (!game) game = a;
        else if (!frames_text) frames_text = a;
        else return usage("too many arguments");
    }
    if (!game || !frames_text) return usage("GAME and FRAMES are required");

    errno = 0;
    char *end = nullptr;
    unsigned long frames = std::strtoul(frames_text, &end, 10);
    // strtoul accepts a minus sign and wraps the value, so the sign is looked for in the text
    // itself. errno catches numbers too large for the type, and *end any trailing characters.
    if (errno || !end || *end || frames_text[0] == '-' || frames == 0 || frames > 10000000ul)
        return usage("FRAMES must be a whole number from 1 to 10000000");

    // The values follow the order of the fields in HeadlessNetplay. The 2 is the input delay used
    // when --netplay-delay is absent.
    HeadlessNetplay netplay{0, nullptr, 0, code_file, 2, quiet};
    char join_address[256] = "";
    if (host_port && join) return usage("--netplay-host and --netplay-join exclude each other");
    if (host_port && !parse_port(host_port, &netplay.host_port))
        return usage("--netplay-host needs a port from 1 to 65535");
    if (join) {
        // The last colon separates the port, so the address may contain colons itself: ::1:7000
        // gives the address ::1 and port 7000.
        const char *colon = std::strrchr(join, ':');
        size_t n = colon ? (size_t)(colon - join) : 0;
        // n must be above zero and leave room for the terminator, which allows up to 255
        // characters of address.
        if (!colon || n == 0 || n >= sizeof join_address || !parse_port(colon + 1, &netplay.join_port))
            return usage("--netplay-join needs ADDRESS:PORT");
        std::memcpy(join_address, join, n);
        join_address[n] = 0;
        // netplay keeps only a pointer, so the buffer is declared in main's outer scope, where it
        // outlives the session call.
        netplay.join_address = join_address;
    }
    if (delay_text) {
        netplay.delay = std::atoi(delay_text);
        // atoi yields 0 for text without a number, and the lower limit refuses that as well.
        if (netplay.delay < 1 || netplay.delay > 8) return usage("--netplay-delay needs 1 to 8");
    }
    if ((code_file || delay_text) && !host_port && !join)
        return usage("--netplay-code and --netplay-delay need --netplay-host or --netplay-join");

    // The order matters: the script and the settings are checked before the game is touched, and
    // headless_load builds the machine from the options applied just before it. The exit status
    // tells bad input (1) from a refused game (2).
    if (input_path && !headless_load_input(input_path, &input_script, error, sizeof error)) return fail(error, 1);
    if (!headless_settings_apply(error, sizeof error)) return fail(error, 1);
    if (!headless_load(game, error, sizeof error)) return fail(error, 2);

    if (host_port || join) {
        if (png_path || wav_path || ram_path || vram_path)
            return usage("the output files are not written in a netplay session");
        // The session runs its own frames and supplies the exit status, so the code below is for a
        // run without netplay.
        return headless_netplay_run(netplay, frames, input_script, stdout);
    }

    HeadlessWavFile wav{};
    // Opened before the first frame, so a path that cannot be written ends the program before a
    // long run is spent on it.
    if (wav_path && !headless_wav_open(&wav, wav_path, HEADLESS_SAMPLE_RATE, error, sizeof error))
        return fail(error, 3);
    for (unsigned long f = 0; f < frames; f++) {
        // The script is asked by frame number, starting at 0, before the frame runs, so a line for
        // frame 0 already affects the first one.
        headless_run_frame(headless_input_at(input_script, (uint32_t)f));
        // With --quiet the CRC is not even computed, as the call sits inside the condition.
        if (!quiet) std::printf("%08x\n", (unsigned)headless_picture_crc());
        if (wav_path) {
            int32_t n = 0;
            // Appended in the same pass of the loop, because the next frame reuses the sound
            // buffer.
            const int16_t *s = headless_frame_sound(&n);
            headless_wav_append(&wav, s, (size_t)n);
        }
    }
    // Sends the CRC lines out before the files are written, so they come ahead of any error text
    // from that stage.
    std::fflush(stdout);

    // From here a failure does not end the program: the remaining outputs are still tried, and one
    // failed file is enough for exit status 3.
    int status = 0;
    if (png_path && !headless_write_png(png_path, headless_picture(), error, sizeof error)) status = fail(error, 3);
    // The close is checked like a write, so a sound file that cannot be completed is reported too.
    if (wav_path && !headless_wav_close(&wav, error, sizeof error)) status = fail(error, 3);
    if (ram_path) {
        // n is what the console really has, 64 KB or 8 KB, so the dump carries no leftover bytes
        // from the larger buffer.
        size_t n = headless_work_ram(dump_buffer);
        if (!headless_write_raw(ram_path, dump_buffer, n, error, sizeof error)) status = fail(error, 3);
    }
    if (vram_path) {
        size_t n = headless_vram(dump_buffer);
        if (!headless_write_raw(vram_path, dump_buffer, n, error, sizeof error)) status = fail(error, 3);
    }
    return status;
}
