// vantrel_headless: runs a game for a number of frames without a window and writes what
// a test needs: the last picture, the sound, RAM and VRAM dumps, one CRC per frame.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "headless_files.h"
#include "headless_machine.h"
#include "host_min.h"

namespace {

const char usage_text[] =
    "usage: vantrel_headless GAME FRAMES [--png OUT.png] [--wav OUT.wav] [--ram OUT.bin]\n"
    "                        [--vram OUT.bin] [--input SCRIPT] [--bios FOLDER]\n"
    "                        [--set KEY=VALUE]...\n"
    "  Runs GAME for FRAMES frames and prints the CRC-32 of each frame's picture.\n"
    "  --png    the last frame's picture\n"
    "  --wav    the sound of all frames (16-bit stereo, 44100 Hz)\n"
    "  --ram    work RAM after the last frame (68000 RAM big-endian, or the 8 KB Z80 RAM)\n"
    "  --vram   the 64 KB video RAM (big-endian words on the Mega Drive)\n"
    "  --input  pad script: lines \"FRAME BUTTONS\" (frame 0 is the first; BUTTONS '-',\n"
    "           a number, or names such as A+B+Start), held until the next line\n"
    "  --bios   the folder of the BIOS images (bios_CD_U.bin and the others)\n"
    "  --set    a core setting of the settings file, KEY or SECTION.KEY, e.g. console=32\n"
    "Exit status: 0 done, 1 bad arguments or settings, 2 the game was refused,\n"
    "3 an output file could not be written.\n";

int usage(const char* problem)
{
    std::fprintf(stderr, "vantrel_headless: %s\n", problem);
    std::fputs(usage_text, stderr);
    return 1;
}

int fail(const char* message, int code)
{
    std::fprintf(stderr, "vantrel_headless: %s\n", message);
    return code;
}

HeadlessInputScript input_script;
uint8_t dump_buffer[0x10000];

}  // namespace

int main(int argc, char** argv)
{
    const char* game = nullptr;
    const char* frames_text = nullptr;
    const char* png_path = nullptr;
    const char* wav_path = nullptr;
    const char* ram_path = nullptr;
    const char* vram_path = nullptr;
    const char* input_path = nullptr;
    char error[600];
    headless_settings_clear();

    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        const char** target = nullptr;
        if (std::strcmp(a, "--png") == 0)
            target = &png_path;
        else if (std::strcmp(a, "--wav") == 0)
            target = &wav_path;
        else if (std::strcmp(a, "--ram") == 0)
            target = &ram_path;
        else if (std::strcmp(a, "--vram") == 0)
            target = &vram_path;
        else if (std::strcmp(a, "--input") == 0)
            target = &input_path;
        else if (std::strcmp(a, "--bios") == 0)
            target = &host_min_bios_folder;
        if (target || std::strcmp(a, "--set") == 0) {
            if (i + 1 >= argc) {
                std::snprintf(error, sizeof error, "%s needs a value", a);
                return usage(error);
            }
            const char* value = argv[++i];
            if (target) {
                *target = value;
            } else if (!headless_settings_add(value, error, sizeof error)) {
                return usage(error);
            }
            continue;
        }
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            std::fputs(usage_text, stdout);
            return 0;
        }
        if (a[0] == '-' && a[1] == '-') {
            std::snprintf(error, sizeof error, "unknown option %s", a);
            return usage(error);
        }
        if (!game)
            game = a;
        else if (!frames_text)
            frames_text = a;
        else
            return usage("too many arguments");
    }
    if (!game || !frames_text)
        return usage("GAME and FRAMES are required");

    errno = 0;
    char* end = nullptr;
    unsigned long frames = std::strtoul(frames_text, &end, 10);
    if (errno || !end || *end || frames_text[0] == '-' || frames == 0 || frames > 10000000ul)
        return usage("FRAMES must be a whole number from 1 to 10000000");

    if (input_path && !headless_load_input(input_path, &input_script, error, sizeof error))
        return fail(error, 1);
    if (!headless_settings_apply(error, sizeof error))
        return fail(error, 1);
    if (!headless_load(game, error, sizeof error))
        return fail(error, 2);

    HeadlessWavFile wav{};
    if (wav_path && !headless_wav_open(&wav, wav_path, HEADLESS_SAMPLE_RATE, error, sizeof error))
        return fail(error, 3);
    for (unsigned long f = 0; f < frames; f++) {
        headless_run_frame(headless_input_at(input_script, (uint32_t)f));
        std::printf("%08x\n", (unsigned)headless_picture_crc());
        if (wav_path) {
            int32_t n = 0;
            const int16_t* s = headless_frame_sound(&n);
            headless_wav_append(&wav, s, (size_t)n);
        }
    }
    std::fflush(stdout);

    int status = 0;
    if (png_path && !headless_write_png(png_path, headless_picture(), error, sizeof error))
        status = fail(error, 3);
    if (wav_path && !headless_wav_close(&wav, error, sizeof error))
        status = fail(error, 3);
    if (ram_path) {
        size_t n = headless_work_ram(dump_buffer);
        if (!headless_write_raw(ram_path, dump_buffer, n, error, sizeof error))
            status = fail(error, 3);
    }
    if (vram_path) {
        size_t n = headless_vram(dump_buffer);
        if (!headless_write_raw(vram_path, dump_buffer, n, error, sizeof error))
            status = fail(error, 3);
    }
    return status;
}
