// Fuzzes the cue sheet parser: the input is a sheet, opened beside a few track files (a
// raw data BIN, an audio BIN, a WAV and a file that is none of them). Names with a path
// separator are left out, so that a sheet reaches only those files.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cd_hw/disc_image.h"
#include "fuzz_machine.h"

namespace {

std::string folder;

void write(const std::string &name, const std::vector<uint8_t> &bytes)
{
    fuzz_write_file(folder + name, bytes.data(), bytes.size());
}

std::vector<uint8_t> text(const char *s) { return std::vector<uint8_t>(s, s + std::strlen(s)); }

void make_files(void)
{
    folder = fuzz_scratch_folder() + "cue/";  // on /dev/shm where there is one
    mkdir(folder.c_str(), 0700);
    std::vector<uint8_t> data(40 * 2352, 0x5A);
    for (int f = 0; f < 40; f++) {
        uint8_t *s = data.data() + f * 2352;
        s[0] = s[11] = 0;
        std::memset(s + 1, 0xFF, 10);
        s[15] = 1;
    }
    write("data.bin", data);
    write("audio.bin", std::vector<uint8_t>(30 * 2352, 0x11));
    std::vector<uint8_t> wav = text("RIFF\x24\x10\x00\x00WAVEfmt ");
    wav.insert(wav.end(), {16, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0});
    wav.insert(wav.end(), {'d', 'a', 't', 'a', 0, 0x10, 0, 0});
    wav.resize(wav.size() + 4096, 0x22);
    write("tone.wav", wav);
    write("notes.txt", text("neither audio nor data"));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    make_files();
    fuzz_seed_corpus(
        *argc, *argv,
        {text("FILE \"data.bin\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n"
              " TRACK 02 AUDIO\n  INDEX 00 00:00:20\n  INDEX 01 00:00:30\n"
              "FILE \"audio.bin\" BINARY\n TRACK 03 AUDIO\n  REM LOOP 20\n  PREGAP 00:02:00\n"
              "  INDEX 01 00:00:00\nFILE \"tone.wav\" WAVE\n TRACK 04 AUDIO\n  INDEX 01 00:00:00\n"),
         text("FILE audio.bin BINARY\n TRACK 1 AUDIO\n INDEX 1 00:00:00\n TRACK 2 AUDIO\n"
              " REM NOLOOP\n INDEX 0 00:00:05\n INDEX 1 00:00:10\nFILE notes.txt WAVE\n TRACK 3 AUDIO\n")});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (std::memchr(data, '/', size) || std::memchr(data, '\\', size)) return 0;
    static const std::string sheet = folder + "disc.cue";
    fuzz_write_file(sheet, data, size);
    uint8_t header[528];
    disc_image_open(sheet.c_str(), header, sizeof header);
    if (disc_image.loaded) {
        uint8_t sector[2352], sub[4];
        int16_t audio[2 * 600];
        disc_image_read_sector(0, sector, sub);
        for (int t = 0; t < disc_image.toc.last && t < 4; t++) {
            disc_image_seek_audio(t, disc_image.toc.tracks[t].start);
            disc_image_read_audio(t, audio, 600);
        }
    }
    disc_image_close();
    return 0;
}
