// Fakes of the machine core's neighbours: they record calls and serve files from memory.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct BandLimitedBuffer;

struct FakeWorld {
    std::vector<std::string> calls;                     // names of neighbour calls, in order
    std::map<std::string, std::vector<uint8_t>> files;  // game and BIOS files by path
    std::vector<std::string> unreadable;                // paths whose read fails
    std::map<std::string, int32_t> refusals;            // paths whose read gives this reason code
    std::map<std::string, int> reads;                   // read count per path
    int disc_open_result = 0;                           // what disc_image_open answers
    std::vector<std::string> disc_paths;                // when set, only these paths are discs
    std::vector<uint8_t> disc_sector;                   // placed in the ROM buffer for a disc
    int disc_loaded = 0;
    uint8_t boot_cartridge = 0;
    uint8_t bios_kind = 0;
    uint8_t eightbit_region = 0x80;
    int32_t run_sound_samples = 0;    // what runahead_run_sound_chips answers
    std::vector<uint32_t> fm_resets;  // times given to fm_reset
    uint16_t *saved_bank0 = nullptr;
    uint32_t rom_size = 0;
    double pcm_clock = 0;
};

extern FakeWorld fake;

// Resets the fakes, the machine globals and the core's options to a fresh state.
void fake_reset_world(void);
int fake_count(const char *name);
uint8_t *fake_rom(void);

// Fake band-limited buffers: queued stereo samples per buffer and the creation failure.
void fake_bandbuf_queue(BandLimitedBuffer *buffer, const std::vector<int16_t> &interleaved);
extern int fake_bandbuf_fail_at;        // the n-th creation (1-based) fails; 0 never
extern int fake_bandbuf_live;           // buffers created and not yet destroyed
extern int fake_bandbuf_created;        // creations since the world was reset
extern double fake_bandbuf_last_clock;  // input clock of the last bandbuf_set_rates
extern int fake_bandbuf_last_extras;    // extra buffers of the last bandbuf_mix_stereo
