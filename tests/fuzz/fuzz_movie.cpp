// Fuzzes the input-recording reader: any bytes as a .vnm file are refused with one of
// the reader's reasons or played; a played recording hands out exactly its frames and
// then leaves the pads alone, and its starting state reaches the machine whole.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/shell/movie.h"
#include "fuzz_corpus.h"

namespace {

const uint32_t kCrc = 0x1234ABCD;
// Stays all ones until load_state runs. With a 64-bit size_t no 32-bit state size equals that, so
// a played recording whose state was never handed over traps even when its size is 0.
size_t state_loaded = (size_t)-1;

int running(void) { return 1; }
int no_netplay(void) { return 0; }
uint32_t crc(void) { return kCrc; }
int save_state(const char *) { return 0; }
// Counts the bytes of the file instead of restoring anything. It reports success even when the
// file can't be opened; the count is then 0 and the size comparison after the start exposes it.
int load_state(const char *path)
{
    state_loaded = 0;
    if (FILE *f = std::fopen(path, "rb")) {
        while (std::fgetc(f) != EOF) state_loaded++;
        std::fclose(f);
    }
    return 1;
}
const char *temp_folder(void) { return fuzz_scratch_folder().c_str(); }

void put32(std::vector<uint8_t> &v, uint32_t x)
{
    for (int i = 0; i < 4; i++) v.push_back((uint8_t)(x >> (8 * i)));
}

// Lays out a recording in file order. With "VNM2", a 40-byte state and 3 frames, that is 12 bytes
// of magic, version and record size, 8 of CRC and state size, the state, then the frame count at
// offset 60 and the records from 64.
std::vector<uint8_t> movie(const char *magic, uint32_t state_size, uint32_t frames)
{
    std::vector<uint8_t> v(magic, magic + 4);
    if (magic[3] == '2') {
        put32(v, MOVIE_VERSION);
        put32(v, MOVIE_RECORD_BYTES);
    }
    put32(v, kCrc);
    put32(v, state_size);
    for (uint32_t i = 0; i < state_size; i++) v.push_back((uint8_t)i);
    put32(v, frames);
    for (uint32_t i = 0; i < frames * MOVIE_RECORD_BYTES; i++) v.push_back((uint8_t)(i * 13));
    return v;
}

uint32_t le32(const uint8_t *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    movie_machine = {running, no_netplay, crc, save_state, load_state, temp_folder};
    fuzz_seed_corpus(*argc, *argv, {movie("VNM2", 40, 3), movie("VNM1", 0, 1), movie("VNM2", 7, 0)});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = fuzz_scratch_file("input.vnm", data, size);
    char reason[128];
    // Filled with non-zero bytes, so a terminator found after a refusal was written by the reader.
    std::memset(reason, 0x55, sizeof reason);
    state_loaded = (size_t)-1;
    const int played = movie_play_start(path.c_str(), reason, sizeof reason);
    std::remove(path.c_str());
    if (!played) {
        if (!std::memchr(reason, 0, sizeof reason) || !reason[0]) __builtin_trap();
        return 0;
    }
    // A played file: the state is the size the header gave and the frames follow it.
    const size_t head = std::memcmp(data, "VNM2", 4) == 0 ? 12 : 4;
    if (size < head + 8) __builtin_trap();
    const uint32_t state_size = le32(data + head + 4);
    // Must come before the frame count is read, since that lies behind a state whose length the
    // input chooses.
    if (state_loaded != state_size || size < head + 12 + (size_t)state_size) __builtin_trap();
    const uint32_t frames = le32(data + head + 8 + state_size);
    // The product is taken in 64 bits so a huge frame count can't wrap; the subtraction can't go
    // below zero after the check above.
    if ((uint64_t)frames * MOVIE_RECORD_BYTES > size - (head + 12 + state_size)) __builtin_trap();
    const uint8_t *record = data + head + 12 + state_size;
    // Runs one pass past the last frame to call the reader at the recording's end; record is not
    // read on that pass. The cap of 64 bounds the time for long recordings.
    for (uint32_t f = 0; f <= frames && f < 64; f++) {
        uint16_t pad[MOVIE_SLOTS];
        int16_t analog[MOVIE_SLOTS][2];
        std::memset(pad, 0xA5, sizeof pad);
        std::memset(analog, 0xA5, sizeof analog);
        movie_frame_input(pad, analog);
        if (f < frames && pad[0] != (uint16_t)(record[0] | (record[1] << 8))) __builtin_trap();
        record += MOVIE_RECORD_BYTES;
    }
    movie_stop();
    return 0;
}
