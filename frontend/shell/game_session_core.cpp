// The machine core's two hook groups, core_binding_ops (loading, initialising and
// resetting the machine for the game session) and core_frame_ops (the frame runners,
// the mix and the run-ahead state for the frame runner). Portable, so the whole road
// can be run natively with the real machine.
#include <cstdio>
#include <cstring>
#include <zlib.h>

#include "base/app_settings.h"
#include "core/core.h"
#include "core/host.h"
#include "frame_runner.h"
#include "devices/controller_ports.h"
#include "game_session.h"
#include "base/log.h"
#include "sound_reinit.h"
#include "state_slots.h"
#include "ui/settings_table.h"
#include "ops/audio_output_ops.h"
#include "ops/cheat_ops.h"
#include "ops/core_binding_ops.h"
#include "ops/core_frame_ops.h"
#include "ops/lib32x_ops.h"
#include "ops/platform_ops.h"
#include "runloop.h"
#include "sound/sound_shadow.h"

int32_t core_frame_count;

// CRC-32 of the cartridge bytes in their file order: the Mega Drive family's buffer
// keeps 16-bit words in host order, each pair swapped back here; the last byte of an
// odd size was never swapped and counts as it is.
uint32_t rom_crc32(void)
{
    const uint8_t *rom = cart_rom_buffer();
    uint32_t size = cart_rom_size();
    if (!rom || !size || size > MD_ROM_CAPACITY) return 0;
    if (!model_is_md_family(console_model)) return (uint32_t)crc32(0, rom, size);
    uLong crc = crc32(0, nullptr, 0);
    uint8_t chunk[4096];
    for (uint32_t at = 0; at < size; at += sizeof chunk) {
        uint32_t n = size - at < sizeof chunk ? size - at : (uint32_t)sizeof chunk;
        for (uint32_t i = 0; i + 1 < n; i += 2) {
            chunk[i] = rom[at + i + 1];
            chunk[i + 1] = rom[at + i];
        }
        if (n & 1) chunk[n - 1] = rom[at + n - 1];
        crc = crc32(crc, chunk, n);
    }
    return (uint32_t)crc;
}

// ---- Session ----------------------------------------------------------------------

// A disc by its data track: the CRC-32 of its first 16 sectors (the disc's header and the
// start of its boot program), which differ from one game or revision to the next.
enum { IDENTITY_SECTORS = 16, SECTOR_BYTES = 2048 };
static uint32_t loaded_game_identity(void)
{
    if (console_model != MODEL_MEGA_CD || !cd_drive_disc_loaded()) return rom_crc32();
    uint8_t sector[SECTOR_BYTES];
    uLong crc = crc32(0, nullptr, 0);
    for (int32_t lba = 0; lba < IDENTITY_SECTORS; lba++) {
        if (!disc_image_read_sector(lba, sector, nullptr)) return 0;
        crc = crc32(crc, sector, SECTOR_BYTES);
    }
    return (uint32_t)crc;
}

static int is_32x_header(void) { return !std::strncmp(rom_header_info.console, "SEGA 32X", 8); }
static int audio_init(int rate)
{
    int r = rate > 0 ? rate : app_settings.sample_rate;
    return addon_audio_init(r, 0);
}
static void system_init(void) { sound_shadow_system_init(); }
static void system_reset(void) { sound_shadow_system_reset(); }
// The Master System's light gun, paddle, sports pad and multi-tap have no Mega Drive
// counterpart: a Mega Drive, Pico or Mega CD game gets a Control Pad there instead.
static void ports_fix(void)
{
    if (model_is_md_family(console_model)) ports_fix_for_mega_drive();
}
static void ports_reset(void)
{
    core_set_port_kind(0, configured_port_kinds[0]);
    core_set_port_kind(1, configured_port_kinds[1]);
}
static int region_applies(void)
{
    return console_model == MODEL_MEGA_DRIVE && core_config.region == 0 && core_config.region_order != 1;
}
static int boot_cart(void) { return megacd_boot_cartridge(); }

static void log_open_lines(void)
{
    log_printf("Input: port A device %d, port B device %d, devices %d %d %d %d %d %d %d %d", input_state.system[0],
               input_state.system[1], input_state.dev[0], input_state.dev[1], input_state.dev[2], input_state.dev[3],
               input_state.dev[4], input_state.dev[5], input_state.dev[6], input_state.dev[7]);
    log_printf("Game file: %s (%u KB)", current_game_path, cart_rom_size() / 1024);
    log_printf("Game: %s (%lu KB, CRC32 %08lX)", current_game_path, (unsigned long)(cart_rom_size() / 1024),
               (unsigned long)rom_crc32());
    const RomHeaderInfo &r = rom_header_info;
    log_printf("Header: console '%.16s', name '%.48s' / '%.48s', copyright '%.16s', product '%.12s', type '%.2s', "
               "countries '%.3s', peripherals 0x%04X, checksum %04X (calculated %04X), ROM %06X-%06X",
               r.console, r.domestic_name, r.overseas_name, r.maker_date, r.product_code, r.type, r.region,
               r.peripherals, r.header_checksum, r.computed_checksum, r.rom_start, r.rom_end);
    const char *country = region_bits == 0x80 ? "USA" : region_bits == 0xC0 ? "Europe" : "Japan";
    log_printf(
        "Console: hardware 0x%02X, region %d (%s), %s, %s, CD hardware %s (disc %d, BIOS loaded 0x%02X, cartridge "
        "boot 0x%02X), cartridge hardware 0x%02X, cheats %d, SRAM %s",
        console_model, region_bits, country, pal_mode ? "PAL" : "NTSC",
        lib32x_active() ? "32X in Kestrune" : "Caldrith core", console_model == MODEL_MEGA_CD ? "on" : "off",
        cd_drive_disc_loaded(), bios_state, megacd_boot_cartridge(), cart_special_flags(), cheat_ops.count(),
        backup_ram_data() ? "on" : "off");
    log_printf("Sound: rate %d Hz (chosen %d), FM %s, backend %d, latency %d, volume %d%%, queue %d",
               core_audio_state.sample_rate, app_settings.sample_rate, settings_choice_name(fm_chip_current()),
               app_settings.backend, app_settings.buffered_frames, app_settings.volume,
               app_settings.enabled ? audio_output_ops.queued_blocks() : -1);
    log_printf("Game loaded: %s (hardware %d, region %d, %s, FM chip %s, sample rate %d, renderer %d)",
               current_game_stem, console_model, region_bits, pal_mode ? "PAL" : "NTSC",
               settings_choice_name(fm_chip_current()), core_audio_state.sample_rate, app_settings.renderer);
}

static const char *bios_folder(void) { return path_resolve("BIOS"); }
static int bios_exists(const char *name) { return platform_ops.path_kind(path_resolve(name)) == 1; }

static void bind_session(void)
{
    CoreBindingOps &o = core_binding_ops;
    o.load_game = core_load_game;
    o.load_error = rom_load_error;
    o.load_warning = rom_load_warning;
    o.set_source_path = core_set_game_source;
    o.disc_loaded = cd_drive_disc_loaded;
    o.disc_refusal = disc_image_refusal;
    o.disc_image_close = disc_image_close;
    o.is_32x_header = is_32x_header;
    o.audio_init = audio_init;
    o.system_init = system_init;
    o.system_reset = system_reset;
    o.audio_free = core_audio_free;
    o.release_cartridge = core_release_game;
    o.ports_reset = ports_reset;
    o.ports_fix_for_mega_drive = ports_fix;
    o.region_applies = region_applies;
    o.region_apply = region_apply_preferred_order;
    o.log_open_lines = log_open_lines;
    o.boot_cartridge = boot_cart;
    o.bios_exists = bios_exists;
    o.bios_folder = bios_folder;
    // Resets of the running game: power cycling starts the machine again; the console's
    // Reset button resets the processors and the FM chip and keeps the work RAM.
    reset_machine.system_init = sound_shadow_system_init;
    reset_machine.system_reset = sound_shadow_system_reset;
    reset_machine.system_soft_reset = sound_shadow_system_soft_reset;
    o.game_identity = loaded_game_identity;
}

// ---- Frame runner ---------------------------------------------------------------------

static void run_frame(uint8_t m, int skip)
{
    core_set_dac_level(app_settings.mute_dac ? 0 : app_settings.dac_level);
    if (m == 0x84) core_run_frame_mcd(skip);
    else if (model_is_md_family(m)) core_run_frame_md(skip);
    else core_run_frame_8bit(skip);
    core_frame_count++;
}
static int mix(int16_t *out, int capacity) { return core_audio_mix_frame(out, capacity); }
static int state_bound(void) { return (int)CORE_STATE_MAX_SIZE; }
static int state_save(uint8_t *buffer, int size)
{
    if (size < (int)CORE_STATE_MAX_SIZE) return 0;
    return core_state_save(buffer);
}
static int state_load(const uint8_t *buffer, int size) { return core_state_load(buffer, (uint32_t)size); }

static void set_preamps(int fm, int psg)
{
    CoreConfig c = core_config;
    c.fm_preamp = (int16_t)fm;
    c.psg_preamp = (int16_t)psg;
    core_config_set(&c);
}
static void get_preamps(int *fm, int *psg)
{
    *fm = core_config.fm_preamp;
    *psg = core_config.psg_preamp;
}
static void psg_configure(int preamp)
{
    int mask = model_has_md_vdp(console_model) ? 0xFF : io_gg_stereo();
    sn76489_configure(0, preamp, mask);
}
static void keep_sound(int on)
{
    CoreConfig c = core_config;
    c.keep_sound_on_reset = (uint8_t)on;
    core_config_set(&c);
}
static void keep_picture(int on)
{
    CoreConfig c = core_config;
    c.keep_picture_on_reset = (uint8_t)on;
    core_config_set(&c);
}
static void picture_unseen(int on)
{
    CoreConfig c = core_config;
    c.picture_unseen = (uint8_t)on;
    core_config_set(&c);
}
// The CD audio silenced for the mixes of a frame: its volume is set aside and put back.
static int16_t kept_cdda_volume;
static int cdda_silenced;
static void set_cd_volume_muted(int muted)
{
    CoreConfig c = core_config;
    if (muted && !cdda_silenced) {
        kept_cdda_volume = c.cdda_volume;
        c.cdda_volume = 0;
        core_config_set(&c);
        cdda_silenced = 1;
    } else if (!muted && cdda_silenced) {
        c.cdda_volume = kept_cdda_volume;
        core_config_set(&c);
        cdda_silenced = 0;
    }
}

// A 32X game's sound comes at its library's rate, every other game's at the core's.
static int game_sound_rate(void)
{
    if (lib32x_ops.active()) return lib32x_ops.sample_rate();
    return core_audio_state.sample_rate;
}

static void bind_frame(void)
{
    CoreFrameOps &o = core_frame_ops;
    o.run_frame = run_frame;
    o.mix = mix;
    o.single_field = frame_single_field;
    o.state_size_bound = state_bound;
    o.state_save = state_save;
    o.state_load = state_load;
    o.machine_keep = core_keep_unsaved_state;
    o.machine_restore = core_restore_unsaved_state;
    o.set_preamps = set_preamps;
    o.get_preamps = get_preamps;
    o.psg_configure = psg_configure;
    o.set_cd_volume_muted = set_cd_volume_muted;
    o.keep_sound_on_reset = keep_sound;
    o.keep_picture_on_reset = keep_picture;
    o.picture_unseen = picture_unseen;
    o.pico_speech_mix = pico_pcm_mix;
    o.set_speed_ratio = core_set_cpu_speed;
    o.sound_can_snapshot = runahead_sound_can_snapshot;
    o.sound_snapshot = runahead_sound_snapshot;
    o.sound_mark_end = runahead_sound_mark_end;
    o.sound_restore = runahead_sound_restore;
    o.frame_rate = runloop_frame_rate;
    o.sample_rate = game_sound_rate;
}

static int addon_audio_at(int rate) { return addon_audio_init(rate, 0); }

void core_binding_bind(void)
{
    bind_session();
    bind_frame();
    sound_reinit_steps = {addon_audio_at, soundchips_init, runahead_reset_sound_chips, core_audio_reset};
}

// ---- Host services the frame loops call (core/host.h) ----------------------------------------

int shell_deinterlacing(void) { return app_settings.deinterlacing; }
