// Fuzzes the core library's disc loader: the first byte picks a cue sheet (naming the small
// track files made beside it), a CHD image whose track records are read, or an MP3 file
// whose frame header is searched; each is then built into the drive's table and closed.
// A sheet that does not parse is loaded as a plain image only when the first byte is 0xC0
// or above: the loader then looks for numbered MP3 files beside it, two hundred names that
// are the same for every input and none of which exists. Below that its bytes are the data
// track of a sheet of one track made beside it, which the drive reads as it would the image.
#include <sys/stat.h>

#include <chd_reader.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cdda.h"
#include "chd_writer.h"
#include "fuzz_corelib.h"
#include "fuzz_corpus.h"
#include "lumo.h"
#include "mcd_cd.h"
#include "mcd_disc.h"

namespace {

std::string folder;

void put(const std::string &name, const std::vector<uint8_t> &bytes)
{
    fuzz_write_file(folder + name, bytes.data(), bytes.size());
}

// The track files every sheet may name.
void make_folder(void)
{
    folder = fuzz_scratch_folder() + "disc/";  // on /dev/shm where there is one
    mkdir(folder.c_str(), 0700);
    std::vector<uint8_t> bin(4 * 2352, 0);
    const char head[] = "SEGADISCSYSTEM  ";
    for (int i = 0; i < 16; i++) bin[16 + i] = (uint8_t)head[i];
    put("g.bin", bin);
    put("a.wav", std::vector<uint8_t>(44 + 2 * 2352, 0));
    std::vector<uint8_t> mp3(4000, 0);
    mp3[0] = 0xFF, mp3[1] = 0xFB, mp3[2] = 0x90;
    put("m.mp3", mp3);
    put("o.ogg", std::vector<uint8_t>(100, 0x4F));
    const std::string sheet = "FILE \"d.cue\" BINARY\n TRACK 01 MODE1/2352\n INDEX 01 00:00:00\n";
    put("p.cue", std::vector<uint8_t>(sheet.begin(), sheet.end()));
}

std::vector<uint8_t> text_seed(uint8_t kind, const std::string &s)
{
    std::vector<uint8_t> v = {kind};
    v.insert(v.end(), s.begin(), s.end());
    return v;
}

std::vector<uint8_t> chd_seed(void)
{
    ChdWriteOptions o;
    o.hunk_bytes = 2448;
    o.track_texts = {"TRACK:1 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:5 PREGAP:0 PGTYPE:MODE1 PGSUB:RW POSTGAP:0",
                     "TRACK:2 TYPE:AUDIO SUBTYPE:NONE FRAMES:3 PREGAP:2 PGTYPE:VAUDIO PGSUB:RW POSTGAP:0"};
    std::vector<uint8_t> v = {1};
    std::vector<uint8_t> image = chd_write_image(std::vector<uint8_t>(2 * 2448, 0), o);
    v.insert(v.end(), image.begin(), image.end());
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    make_folder();
    fuzz_seed_corpus(*argc, *argv,
                     {text_seed(0, "FILE \"g.bin\" BINARY\n TRACK 01 MODE1/2352\n INDEX 01 00:00:00\n"
                                   " TRACK 02 AUDIO\n INDEX 01 00:00:02\nFILE \"a.wav\" WAVE\nTRACK 03 AUDIO\n"
                                   "REM LOOP 12\nPOSTGAP 00:02:00\nINDEX 01 00:00:00\nFILE m.mp3 MP3\n"
                                   "TRACK 04 AUDIO\nINDEX 01 00:00:00\nFILE \"o.ogg\" OGG\nTRACK 05 AUDIO\n"
                                   "REM LENGTH 00:01:00\nINDEX 01 00:00:00\n"),
                      chd_seed(), text_seed(2, std::string("\xFF\xFB\x90\x64", 4) + std::string(64, '\0'))});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    Lumo.rom_size = 0;
    std::vector<uint8_t> body(data + 1, data + size);
    switch (data[0] % 3) {
    case 0: {
        put("d.cue", body);
        CdTrackList *l = cue_parse((folder + "d.cue").c_str());
        const char *load = l || data[0] >= 0xC0 ? "d.cue" : "p.cue";
        if (load_cd_image((folder + load).c_str(), CT_BIN) == 0) cdd_load(2352);
        cdparse_destroy(l);
        std::remove((folder + "d.cue").c_str());
        break;
    }
    case 1: {
        put("d.chd", body);
        CdTrackList *l = chd_parse((folder + "d.chd").c_str());
        // Without a track list the image would be searched for MP3 files beside it.
        if (l && load_cd_image((folder + "d.chd").c_str(), CT_BIN) == 0) cdd_load(2352);
        cdparse_destroy(l);
        break;
    }
    default:
        mp3_find_sync_word(body.data(), (int)body.size());
        put("f.mp3", body);
        handle_mp3((folder + "f.mp3").c_str(), 1);
        break;
    }
    cdd_toc_close();
    return 0;
}
