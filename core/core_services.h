// What the machine core calls in its neighbours: sound chips, cartridge and Mega CD
// hardware, the video chip, the I/O chip, the renderer and the shell.
#pragma once

#include <cstdint>

// Sound chips ---------------------------------------------------------------
#include "sound_chips/equalizer.h"
#include "sound_chips/soundchips.h"

// Shell's counting wrappers around the sound chips' frame and reset.
int32_t runahead_run_sound_chips(uint32_t frame_end);
void runahead_reset_sound_chips(void);

// Shell ----------------------------------------------------------------------
// Full path of a file of the program's folders; one of four rotating buffers.
const char* path_resolve(const char* name);
// Reads a game file (first ZIP member, gzip or plain) into buffer; ext receives the
// last three characters of the name (4 bytes with the NUL). 0 or less on failure.
int32_t game_file_read(const char* path, uint8_t* buffer, uint32_t max_size, char* ext);

// Cartridge hardware ---------------------------------------------------------
enum : uint32_t {
    CART_ROM_CAPACITY = 96u * 1024 * 1024,
    CART_BIOS_OFFSET = 4u * 1024 * 1024,  // 8-bit BIOS inside the ROM buffer
};
uint8_t* cart_rom_buffer(void);        // the slot's ROM buffer, CART_ROM_CAPACITY bytes
uint32_t cart_rom_size(void);
void cart_set_rom_size(uint32_t size);
uint16_t** cart_saved_bank0(void);     // where the cartridge's bank-$00 base is kept
void mdcart_init(void);
void mdcart_reset(int hard);
void eightbit_cart_init(void);
void eightbit_cart_reset(void);
uint8_t eightbit_cart_region(void);
void game_genie_shutdown(void);
void action_replay_shutdown(void);
void mp3_cart_set_rate(int rate);
void addon_audio_update(int samples);

// Mega CD hardware -----------------------------------------------------------
enum : uint32_t { MEGACD_BIOS_SIZE = 128u * 1024 };
uint8_t* megacd_bios_area(void);       // MEGACD_BIOS_SIZE bytes, host-order words
void megacd_set_boot_cartridge(uint8_t flag);  // 0x40 a cartridge sits in the slot
uint8_t megacd_boot_cartridge(void);
void megacd_set_bios_kind(uint8_t kind);
int cd_drive_disc_loaded(void);
void cd_drive_set_disc_unloaded(void);
// -1 error, 0 the file is no disc image, otherwise the disc is open and that many bytes
// (at most header_size) of its first data sector were copied to header.
int32_t disc_image_open(const char* path, uint8_t* header, uint32_t header_size);
void disc_image_close(void);
void megacd_init(void);
void megacd_reset(int hard);
void megacd_pcm_init(double clock, int rate);
void megacd_pcm_update(int samples);
void cd_drive_set_audio_rate(int rate);
void cd_drive_update_audio(int samples);

// Video chip, I/O chip and renderer --------------------------------------------
void vdp_init(void);
void vdp_reset(void);
void io_wire_ports(void);
void io_reset(void);
void render_init_tables(void);
void render_reset(void);

// 68000-side bus handlers ------------------------------------------------------
uint32_t mem68k_read8_lockup(uint32_t address);
uint32_t mem68k_read16_lockup(uint32_t address);
void mem68k_write8_lockup(uint32_t address, uint32_t data);
void mem68k_write16_lockup(uint32_t address, uint32_t data);
uint32_t mem68k_read8_vdp(uint32_t address);
uint32_t mem68k_read16_vdp(uint32_t address);
void mem68k_write8_vdp(uint32_t address, uint32_t data);
void mem68k_write16_vdp(uint32_t address, uint32_t data);
uint32_t mem68k_read8_pico_io(uint32_t address);
uint32_t mem68k_read16_pico_io(uint32_t address);
void mem68k_write8_unused(uint32_t address, uint32_t data);
void mem68k_write16_unused(uint32_t address, uint32_t data);
uint32_t mem68k_read8_open_bus(uint32_t address);
uint32_t mem68k_read16_open_bus(uint32_t address);
uint32_t mem68k_read8_ctrl_io(uint32_t address);
uint32_t mem68k_read16_ctrl_io(uint32_t address);
void mem68k_write8_ctrl_io(uint32_t address, uint32_t data);
void mem68k_write16_ctrl_io(uint32_t address, uint32_t data);
uint32_t mem68k_read8_z80(uint32_t address);
uint32_t mem68k_read16_z80(uint32_t address);
void mem68k_write8_z80(uint32_t address, uint32_t data);
void mem68k_write16_z80(uint32_t address, uint32_t data);

// Z80-side bank-window and bus handlers -----------------------------------------
uint32_t zbank_read_lockup(uint32_t address);
void zbank_write_lockup(uint32_t address, uint32_t data);
uint32_t zbank_read_vdp(uint32_t address);
void zbank_write_vdp(uint32_t address, uint32_t data);
uint32_t zbank_read_unused(uint32_t address);
void zbank_write_unused(uint32_t address, uint32_t data);
uint32_t zbank_read_ctrl_io(uint32_t address);
void zbank_write_ctrl_io(uint32_t address, uint32_t data);
uint8_t z80_md_read_memory(uint32_t address);
void z80_md_write_memory(uint32_t address, uint8_t data);
uint8_t z80_md_read_port(uint32_t port);
void z80_md_write_port(uint32_t port, uint8_t data);
uint8_t z80_sg_read_port(uint32_t port);
void z80_sg_write_port(uint32_t port, uint8_t data);
uint8_t z80_m3_read_port(uint32_t port);
void z80_m3_write_port(uint32_t port, uint8_t data);
uint8_t z80_sms_read_port(uint32_t port);
void z80_sms_write_port(uint32_t port, uint8_t data);
uint8_t z80_gg_read_port(uint32_t port);
void z80_gg_write_port(uint32_t port, uint8_t data);
uint8_t z80_pbc_read_port(uint32_t port);
void z80_pbc_write_port(uint32_t port, uint8_t data);
