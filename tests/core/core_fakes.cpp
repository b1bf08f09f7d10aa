// Neighbour fakes for the machine core tests.
#include "core_fakes.h"

#include <algorithm>
#include <cstring>

#include "audio_mix.h"
#include "bus.h"
#include "cartridge/adaptors.h"
#include "cartridge/cart_entry.h"
#include "cartridge/md_cart.h"
#include "cartridge/mp3_cart.h"
#include "cartridge/sms_mappers.h"
#include "cd_hw/cd_drive.h"
#include "cd_hw/disc_image.h"
#include "cd_hw/megacd.h"
#include "cd_hw/megacd_pcm.h"
#include "config.h"
#include "cpu_68000/cpu68k.h"
#include "cpu_z80/z80.h"
#include "host.h"
#include "io_chip.h"
#include "machine.h"
#include "sound_chips/equalizer.h"
#include "sound_chips/soundchips.h"
#include "vdp.h"

// The one record that the fakes below write to and take their answers from. A test sets the
// answers before it calls the core and inspects the record afterwards.
FakeWorld fake;

namespace {
// Aligned because mdcart_init hands out pointers to 16-bit words into this byte array.
alignas(4) uint8_t rom_buffer[MD_ROM_CAPACITY];
alignas(4) uint8_t mcd_bios[MEGACD_BIOS_SIZE];
uint8_t pico_io_marker;

void log_call(const char *name) { fake.calls.push_back(name); }

// Records the reset twice: the time goes into fm_resets, and the name into calls, where its order
// among the other neighbour calls can be checked.
void fake_fm_reset(uint32_t time)
{
    fake.fm_resets.push_back(time);
    log_call("fm_reset");
}
}  // namespace

// The same memory that cart_rom_buffer gives the core, so a test can plant a ROM image here or
// look at what the core loaded.
uint8_t *fake_rom(void) { return rom_buffer; }

// Counts exact matches of the whole string. Entries that carry a detail need it in the name:
// "mdcart_reset(hard)" is counted, "mdcart_reset" alone gives 0.
int fake_count(const char *name) { return (int)std::count(fake.calls.begin(), fake.calls.end(), name); }

// Call this before each test, since the machine state is global and would carry over. The bytes in
// rom_buffer and mcd_bios are not cleared, so a test that depends on them has to write them
// itself.
void fake_reset_world(void)
{
    // Comes before the record is replaced, so that whatever the release touches in the old record
    // is discarded with it.
    core_audio_free();
    // Assigning a new object brings back the member defaults from the header, such as 0x80 for
    // eightbit_region, as well as emptying the lists.
    fake = FakeWorld();
    core_config_set_defaults(&core_config);
    console_model = MODEL_MEGA_DRIVE;
    detected_model = MODEL_MEGA_DRIVE;
    region_bits = REGION_USA;
    pal_mode = 0;
    system_clock_hz = MASTER_CLOCK_NTSC;
    bios_state = 0;
    z80_bus_state = 0;
    z80_bank = 0;
    line_start_cycle = 0;
    std::memset(&rom_header_info, 0, sizeof rom_header_info);
    std::memset(&input_state, 0, sizeof input_state);
    // Drops the bank pointers and handlers of the previous test, so a bank the core forgets to map
    // shows up as null.
    std::memset(&cpu68k_main_state.memory_map, 0, sizeof cpu68k_main_state.memory_map);
    // The pointer can be changed at run time, so it is put back to the recording fake here.
    fm_reset = fake_fm_reset;
    // These counters live outside FakeWorld, so the assignment above does not reach them.
    fake_bandbuf_fail_at = 0;
    fake_bandbuf_created = 0;
    (void)pico_io_marker;
}

// Sound chips
void (*fm_write)(uint32_t, uint32_t, uint32_t);
// Null until something assigns it, and fake_reset_world does not touch it.
uint32_t (*fm_read)(uint32_t, uint32_t);
void (*fm_reset)(uint32_t) = fake_fm_reset;
int soundchips_init(void)
{
    log_call("soundchips_init");
    return 0;
}
const SoundWriteObserver *sound_observer;
void soundchips_forget_fm_address(void) {}
void pico_pcm_reset(void) { log_call("pico_pcm_reset"); }

void equalizer_init(Equalizer3Band *channel, int low, int high, int rate)
{
    std::memset(channel, 0, sizeof *channel);
    // Gains of 1.0 make equalizer_process return the sample unchanged until the core or a test
    // sets another low gain. With lg at 0.5 a sample of 1000 gives 500.
    channel->lg = channel->mg = channel->hg = 1.0;
    log_call("equalizer_init");
}

// A stand-in equaliser: scales by the low gain.
double equalizer_process(Equalizer3Band *channel, int sample) { return sample * channel->lg; }

// Makes no sound; it only reports the sample count chosen by the test.
int32_t runahead_run_sound_chips(uint32_t frame_end)
{
    log_call("runahead_run_sound_chips");
    return fake.run_sound_samples;
}
void runahead_reset_sound_chips(void) { log_call("runahead_reset_sound_chips"); }

// Shell
const char *path_resolve(const char *name)
{
    // Four buffers are used in turn, so up to four returned paths can be held at once. The fifth
    // call overwrites the text of the first.
    static char buffers[4][512];
    static int next;
    char *b = buffers[next++ & 3];
    std::snprintf(b, 512, "/vantrel/%s", name);
    return b;
}

// The checks run in a fixed order: a reason code from refusals wins, then -1 for an unreadable
// path, then 0 for an unknown one. Otherwise the number of bytes copied is returned. ext is
// written only when the file was found.
int32_t game_file_read(const char *path, uint8_t *buffer, uint32_t max_size, char *ext, int *cut)
{
    // Counted before the outcome is known, so failed and missing reads are included.
    fake.reads[path]++;
    if (cut) *cut = 0;
    auto refused = fake.refusals.find(path);
    if (refused != fake.refusals.end()) return refused->second;
    if (std::find(fake.unreadable.begin(), fake.unreadable.end(), path) != fake.unreadable.end()) return -1;
    auto it = fake.files.find(path);
    if (it == fake.files.end()) return 0;
    // A file larger than max_size is cut rather than refused: 10 bytes with a limit of 4 copy 4,
    // return 4 and set cut to 1.
    size_t n = std::min<size_t>(it->second.size(), max_size);
    if (n) std::memcpy(buffer, it->second.data(), n);
    if (cut) *cut = it->second.size() > max_size;
    size_t len = std::strlen(path);
    // Takes the last three characters without looking for a dot, so "game.bin" gives "bin". With
    // the terminator, ext needs room for four bytes.
    std::strcpy(ext, len >= 3 ? path + len - 3 : path);
    return (int32_t)n;
}

// Cartridge hardware
uint8_t *cart_rom_buffer(void) { return rom_buffer; }
uint32_t cart_rom_size(void) { return fake.rom_size; }
void cart_set_rom_size(uint32_t size) { fake.rom_size = size; }
// Returns the address of the pointer, so the core can both read and replace the saved bank, and a
// test sees the result in fake.
uint16_t **cart_saved_bank0(void) { return &fake.saved_bank0; }
void mdcart_init(void)
{
    log_call("mdcart_init");
    for (int bank = 0; bank < 0x40; bank++) {
        Cpu68kMapEntry &e = cpu68k_main_state.memory_map[bank];
        // Each bank covers 64 KB, so bank 2 starts at 0x20000 in the buffer. The null handlers
        // leave this base as the bank's only target.
        e.base = reinterpret_cast<uint16_t *>(rom_buffer + bank * 0x10000);
        e.read8 = nullptr;
        e.read16 = nullptr;
        e.write8 = nullptr;
        e.write16 = nullptr;
    }
}
void mdcart_reset(int hard) { log_call(hard ? "mdcart_reset(hard)" : "mdcart_reset(soft)"); }
void mdcart_hw_clear(void) { log_call("mdcart_hw_clear"); }
void eightbit_cart_init(void)
{
    log_call("eightbit_cart_init");
    // 64 pages of 1 KB lay the first 64 KB of the buffer over the whole Z80 address space.
    for (int i = 0; i < 64; i++) z80_bus.read_pages[i] = rom_buffer + i * 1024;
}
void eightbit_cart_reset(void) { log_call("eightbit_cart_reset"); }
uint8_t eightbit_cart_region(void) { return fake.eightbit_region; }
void game_genie_shutdown(void) { log_call("game_genie_shutdown"); }
void action_replay_shutdown(void) { log_call("action_replay_shutdown"); }
void mp3_cart_set_rate(int rate) { log_call("mp3_cart_set_rate"); }
void addon_audio_update(int samples) { log_call("addon_audio_update"); }

// Mega CD hardware
uint8_t *megacd_bios_area(void) { return mcd_bios; }
void megacd_set_boot_cartridge(uint8_t flag) { fake.boot_cartridge = flag; }
uint8_t megacd_boot_cartridge(void) { return fake.boot_cartridge; }
void megacd_set_bios_kind(uint8_t kind) { fake.bios_kind = kind; }
int cd_drive_disc_loaded(void) { return fake.disc_loaded; }
void cd_drive_set_disc_unloaded(void) { fake.disc_loaded = 0; }
// The path is part of the logged name, so a test can check which files were tried and in what
// order.
int32_t disc_image_open(const char *path, uint8_t *header, uint32_t header_size)
{
    fake.calls.push_back(std::string("disc_image_open ") + path);
    // An empty disc_paths puts no limit on the path; otherwise a path not in the list answers 0,
    // whatever disc_open_result holds.
    if (!fake.disc_paths.empty() &&
        std::find(fake.disc_paths.begin(), fake.disc_paths.end(), path) == fake.disc_paths.end())
        return 0;
    // Any positive result means success, but the value returned is then the sector's size, not
    // disc_open_result. The copy stops at the shorter of header and sector. Zero and negative
    // results are passed through and leave disc_loaded alone.
    if (fake.disc_open_result > 0) {
        std::memcpy(header, fake.disc_sector.data(), std::min<size_t>(header_size, fake.disc_sector.size()));
        fake.disc_loaded = 1;
        return (int32_t)fake.disc_sector.size();
    }
    return fake.disc_open_result;
}
void disc_image_close(void)
{
    log_call("disc_image_close");
    fake.disc_loaded = 0;
}
const char *disc_image_refusal(void) { return ""; }
void megacd_init(void) { log_call("megacd_init"); }
void megacd_reset(int hard) { log_call("megacd_reset"); }
void megacd_pcm_init(double clock, int rate)
{
    // The clock is kept because the call log holds only names, and a test may need to check the
    // value passed in.
    fake.pcm_clock = clock;
    log_call("megacd_pcm_init");
}
void megacd_pcm_update(int samples) { log_call("megacd_pcm_update"); }
void cd_drive_set_audio_rate(int rate) { log_call("cd_drive_set_audio_rate"); }
void cd_drive_update_audio(int samples) { log_call("cd_drive_update_audio"); }

// Video chip, I/O chip, renderer
void vdp_init(void) { log_call("vdp_init"); }
void vdp_reset(void) { log_call("vdp_reset"); }
void io_wire_ports(void) { log_call("io_wire_ports"); }
void io_reset(void) { log_call("io_reset"); }
void render_init_tables(void) { log_call("render_init_tables"); }
void render_reset(void) { log_call("render_reset"); }

// CPU acknowledges the 68000 core calls
int vdp_irq_ack_68k(int level) { return -1; }
int megacd_sub_irq_ack(int level) { return -1; }

// Bus handlers: distinct do-nothing functions, told apart by address.
#define FAKE_R(name) \
    uint32_t name(uint32_t) { return 0xFF; }
// Nothing is logged here, so a test checks which handler was installed, not whether it ran.
#define FAKE_W(name) \
    void name(uint32_t, uint32_t) {}
// The Z80 handlers carry 8-bit data where the 68000 ones use 32 bits, so they need their own
// macros to match the declared signatures.
#define FAKE_ZR(name) \
    uint8_t name(uint32_t) { return 0xFF; }
#define FAKE_ZW(name) \
    void name(uint32_t, uint8_t) {}
// clang-format off
FAKE_R(mem68k_read8_lockup) FAKE_R(mem68k_read16_lockup) FAKE_W(mem68k_write8_lockup) FAKE_W(mem68k_write16_lockup)
FAKE_R(mem68k_read8_vdp) FAKE_R(mem68k_read16_vdp) FAKE_W(mem68k_write8_vdp) FAKE_W(mem68k_write16_vdp)
FAKE_R(mem68k_read8_pico_io) FAKE_R(mem68k_read16_pico_io) FAKE_W(mem68k_write8_unused) FAKE_W(mem68k_write16_unused)
FAKE_R(mem68k_read8_open_bus) FAKE_R(mem68k_read16_open_bus)
FAKE_R(mem68k_read8_ctrl_io) FAKE_R(mem68k_read16_ctrl_io) FAKE_W(mem68k_write8_ctrl_io) FAKE_W(mem68k_write16_ctrl_io)
FAKE_R(mem68k_read8_z80) FAKE_R(mem68k_read16_z80) FAKE_W(mem68k_write8_z80) FAKE_W(mem68k_write16_z80)
FAKE_R(zbank_read_lockup) FAKE_W(zbank_write_lockup) FAKE_R(zbank_read_vdp) FAKE_W(zbank_write_vdp)
FAKE_R(zbank_read_unused) FAKE_R(zbank_read_ctrl_io) FAKE_W(zbank_write_ctrl_io)
FAKE_ZR(z80_md_read_memory) FAKE_ZW(z80_md_write_memory) FAKE_ZR(z80_md_read_port) FAKE_ZW(z80_md_write_port)
FAKE_ZR(z80_sg_read_port) FAKE_ZW(z80_sg_write_port) FAKE_ZR(z80_m3_read_port) FAKE_ZW(z80_m3_write_port)
FAKE_ZR(z80_sms_read_port) FAKE_ZW(z80_sms_write_port) FAKE_ZR(z80_gg_read_port) FAKE_ZW(z80_gg_write_port)
FAKE_ZR(z80_pbc_read_port) FAKE_ZW(z80_pbc_write_port)
// clang-format on
