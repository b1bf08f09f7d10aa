/*
 * Supplies the globals and functions that the Mega Drive cartridge code calls, so that its tests
 * run without a CPU, sound chips or a CD drive. A test calls fake_cart_reset, which clears the ROM
 * and lays the 68000 bank map over it, then places bytes and files, and only then starts the
 * cartridge code. Variables with the fake_ prefix steer the answers or count the calls, and
 * cart_machine_hooks offers some of the same functions as a table. All of this state is global and
 * the two reset functions clear just part of it, so a test that fills fake_files, for instance,
 * has to empty it again.
 */
#include "cart_fakes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "audio_mix.h"
#include "bus.h"
#include "cartridge/cart_machine.h"
#include "cartridge/md_cart.h"
#include "cd_hw/cd_drive.h"
#include "cd_hw/disc_image.h"
#include "cd_hw/megacd_hw.h"
#include "cd_hw/megacd_pcm.h"
#include "config.h"
#include "host.h"
#include "input_devices.h"
#include "sound_chips/bandbuf.h"
#include "vdp.h"

RomHeaderInfo rom_header_info;
Cpu68kState cpu68k_main_state;
Z80BankHandler z80_bank_map[256];

uint32_t fake_jcart_pads;
uint32_t fake_jcart_writes;
uint32_t fake_open_bus_value = 0x4E;

CoreConfig core_config;
InputState input_state;
uint8_t boot_rom[0x10000];
// Keyed by the exact path string that the code asks for, backslash included, since path_resolve
// returns names unchanged.
std::map<std::string, std::vector<uint8_t>> fake_files;

namespace {
// 256 banks of 64 KB, the whole 68000 address space.
const uint32_t fake_rom_span = 16u * 1024 * 1024;
}  // namespace

const char *path_resolve(const char *name) { return name; }

// A missing file gives -1 and leaves buffer and ext alone. Otherwise at most max_size bytes are
// copied and their number is returned, so a longer file is shortened without cut being raised. cut
// may be null, but ext must have room for its terminator.
int32_t game_file_read(const char *path, uint8_t *buffer, uint32_t max_size, char *ext, int *cut)
{
    if (cut) *cut = 0;
    auto it = fake_files.find(path);
    if (it == fake_files.end()) return -1;
    const uint32_t n = std::min<uint32_t>(max_size, uint32_t(it->second.size()));
    std::memcpy(buffer, it->second.data(), n);
    ext[0] = 0;
    return int32_t(n);
}

uint32_t zbank_read_unused(uint32_t) { return 0xFF; }
void zbank_write_unused(uint32_t, uint32_t) {}

uint32_t mem68k_read8_open_bus(uint32_t) { return fake_open_bus_value; }
// Repeats the byte in both halves of the word: 0x4E * 0x101 = 0x4E4E.
uint32_t mem68k_read16_open_bus(uint32_t) { return fake_open_bus_value * 0x101; }
void mem68k_write8_unused(uint32_t, uint32_t) {}
void mem68k_write16_unused(uint32_t, uint32_t) {}

uint32_t jcart_read_pads(void) { return fake_jcart_pads; }
void jcart_write_select(uint32_t, uint32_t) { ++fake_jcart_writes; }

void fake_cart_reset(uint32_t size)
{
    std::memset(&rom_header_info, 0, sizeof rom_header_info);
    // Clears the full 16 MB whatever the size asked for, so nothing from an earlier, larger ROM
    // shows past the end of this one.
    std::memset(cart_rom_buffer(), 0, fake_rom_span);
    cart_set_rom_size(size);
    // Also wipes the handlers that an earlier test's adaptor installed. The loop below sets base
    // and the write handlers only, so the read handlers stay null.
    std::memset(&cpu68k_main_state, 0, sizeof cpu68k_main_state);
    std::memset(z80_bank_map, 0, sizeof z80_bank_map);
    for (uint32_t b = 0; b < 256; ++b) {
        Cpu68kMapEntry &e = cpu68k_main_state.memory_map[b];
        // Bank b starts at b * 64 KB in the buffer, for example bank 0x12 at 0x120000. The ROM
        // size plays no part, so banks past its end show zeros.
        e.base = reinterpret_cast<uint16_t *>(cart_rom_buffer() + (b * 0x10000u) % fake_rom_span);
        e.write8 = mem68k_write8_unused;
        e.write16 = mem68k_write16_unused;
    }
    fake_jcart_pads = 0;
    fake_jcart_writes = 0;
}

void fake_rom_put(uint32_t address, const char *bytes, uint32_t count)
{
    // The buffer holds each 16-bit word with its bytes swapped, hence the ^ 1: the byte for 0x1B0
    // is stored at index 0x1B1. Host code on a little-endian machine can then read whole words
    // directly. The count decides the length, so zero bytes can be written too.
    for (uint32_t i = 0; i < count; ++i) cart_rom_buffer()[(address + i) ^ 1] = uint8_t(bytes[i]);
}

void fake_rom_put_be32(uint32_t address, uint32_t value)
{
    const char b[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    fake_rom_put(address, b, 4);
}

uint8_t fake_rom_get(uint32_t address) { return cart_rom_buffer()[address ^ 1]; }

// Machine model, Mega CD drive and the core's sound buffers.
uint8_t console_model = MODEL_MEGA_DRIVE;
int fake_disc_loaded;
int fake_audio_init_result;
int fake_bandbuf_created;
CoreAudioState core_audio_state;

int cd_drive_disc_loaded(void) { return fake_disc_loaded; }

// The MegaSD's CD drive, disc and PCM chip: the cartridge tests only see it switched on.
DiscImage disc_image;
MegaCdHardware megacd_hw;
void cd_drive_reset(void) {}
void cd_drive_seek_audio(int, int32_t) {}
void cd_drive_read_audio(uint32_t) {}
int cd_drive_read_sector(uint8_t *, uint8_t *) { return 0; }
// Reports the full state size without writing anything, so those bytes of a saved state remain as
// the caller left them.
uint32_t cd_drive_save_state(uint8_t *) { return CDD_STATE_SIZE; }
bool cd_drive_state_fits(const uint8_t *, uint32_t, bool) { return true; }
uint32_t cd_drive_load_state(const uint8_t *, uint32_t, bool) { return CDD_STATE_SIZE; }
void megacd_line_clock_init(void) {}
void megacd_pcm_reset(void) {}
uint32_t megacd_pcm_read(uint32_t, int32_t) { return 0; }
void megacd_pcm_write(uint32_t, uint32_t, int32_t) {}
uint32_t megacd_pcm_save_state(uint8_t *) { return PCM_STATE_SIZE; }
uint32_t megacd_pcm_load_state(const uint8_t *, uint32_t) { return PCM_STATE_SIZE; }

int core_audio_init(int32_t rate, double fps)
{
    // A negative result plays a failed start, in which the rates must stay as they were.
    if (fake_audio_init_result >= 0) {
        core_audio_state.sample_rate = rate;
        core_audio_state.frame_rate = fps;
    }
    return fake_audio_init_result;
}
void core_audio_set_rates(int32_t, double) {}

BandLimitedBuffer *bandbuf_create(int32_t size)
{
    // Counts creations only; bandbuf_destroy does not lower it.
    ++fake_bandbuf_created;
    BandLimitedBuffer *b = new BandLimitedBuffer();
    b->size = size;
    return b;
}
void bandbuf_destroy(BandLimitedBuffer *b) { delete b; }
void bandbuf_clear(BandLimitedBuffer *) {}

// Frees buffers that a test left behind and nulls the pointers, which makes a repeated call
// harmless. The buffers must come from bandbuf_create, as they are released with delete.
void fake_audio_reset(void)
{
    for (BandLimitedBuffer *&b : core_audio_state.buffers) {
        delete b;
        b = nullptr;
    }
    core_audio_state.sample_rate = 0;
    fake_bandbuf_created = 0;
    fake_audio_init_result = 0;
}

// Game loader, log and video chip control port.
int fake_load_result = 1;
int fake_log_lines;
uint32_t fake_vdp_control_cost;

int rom_load_game(const char *) { return fake_load_result; }
// Ignores the text and returns the running number of calls, which tests can compare through
// fake_log_lines.
int log_printf(const char *, ...) { return ++fake_log_lines; }
// Charges the 68000 a cost chosen by the test, so the time taken by a control port write can be
// seen in the cycle count.
void vdp_write_control_68k(uint32_t) { cpu68k_main_state.cycles += fake_vdp_control_cost; }

// The soundtrack players' surroundings: the game's folder, stdio files and a buffer that
// takes no time.
char rom_game_folder[256];
FILE *file_open(const char *path, const char *mode) { return std::fopen(path, mode); }
size_t file_read(void *buffer, size_t size, size_t count, FILE *file) { return std::fread(buffer, size, count, file); }
int file_seek(FILE *file, long offset, int whence) { return std::fseek(file, offset, whence); }
long file_tell(FILE *file) { return std::ftell(file); }
int file_close(FILE *file) { return std::fclose(file); }
void bandbuf_set_rates(BandLimitedBuffer *, double, double) {}
// One clock per sample, so times recorded in fake_deltas can be read directly as sample positions.
uint32_t bandbuf_clocks_for(const BandLimitedBuffer *, int32_t samples) { return uint32_t(samples); }
void bandbuf_advance(BandLimitedBuffer *, uint32_t) {}
std::vector<FakeDelta> fake_deltas;
int runahead_add_delta_linear(BandLimitedBuffer *, uint32_t time, int32_t left, int32_t right)
{
    fake_deltas.push_back({time, left, right});
    return 0;
}
std::map<std::string, std::vector<uint8_t>> fake_archive_members;
int fake_archive_releases;
int host_file_exists(const char *path)
{
    // A file counts as existing when it can be opened for reading on the real disk; fake_files is
    // not consulted.
    FILE *f = std::fopen(path, "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}
uint8_t *host_archive_member_read(const char *archive, const char *name, size_t *size)
{
    *size = 0;
    // Members are keyed as "archive|name". An empty archive name or an unknown member gives null
    // with the size already set to 0.
    auto it = fake_archive_members.find(std::string(archive) + "|" + name);
    if (!archive[0] || it == fake_archive_members.end()) return nullptr;
    // A fresh malloc copy for each call; nothing here keeps the pointer or frees it.
    uint8_t *data = static_cast<uint8_t *>(std::malloc(it->second.size()));
    std::memcpy(data, it->second.data(), it->second.size());
    *size = it->second.size();
    return data;
}
void host_archive_release(void) { ++fake_archive_releases; }
// A fixed value that differs from the default open bus 0x4E, so a test can tell which of the two
// answered.
uint32_t mem68k_read8_ctrl_io(uint32_t) { return 0x5A; }
void mem68k_write8_ctrl_io(uint32_t, uint32_t) {}
// The video chip, whose DMA end time the Paprium write sets.
VdpState vdp;

// The machine's table as the cartridge reaches it, made of the fakes above.
const CartMachineHooks cart_machine_hooks = {
    core_audio_init,
    core_audio_set_rates,
    mem68k_read8_ctrl_io,
    mem68k_write8_ctrl_io,
    jcart_read_pads,
    jcart_write_select,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    [] { return static_cast<const char *>(rom_game_folder); },
};
