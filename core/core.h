// What the machine core offers a program: the console models, the machine's globals, the
// configuration record, the frame bitmap and the input record, loading, running,
// resetting and saving a game, the memories a program shows or keeps (battery RAM, the
// cartridge's ROM), the debugger's register access, and what the host's own hooks of
// host.h hand on to. A program includes this header, host.h and byte_order.h and nothing
// else of core/ (checked at build time); the chips' own headers stay inside the core.
#pragma once

#include <cstdint>

#include "audio_mix.h"
#include "base/machine_globals.h"
#include "base/text_utf16.h"
#include "config.h"
#include "cpu_68000/cpu68k_registers.h"
#include "cpu_z80/z80_registers.h"
#include "sound_chips/equalizer.h"
#include "sound_chips/sound_writes.h"

struct BandLimitedBuffer;

// The models, the machine's records and most of its globals are in base/machine_globals.h;
// the program reads them and sets them only through the calls below.

// The geometry a frame has, as the program lays the picture out.
struct FrameGeometry {
    int32_t wide;        // 40 cells (320 pixels) a line rather than 32
    int32_t interlaced;  // two fields a frame
    int32_t odd_field;   // the field the last frame drew, while interlaced
    int32_t lines;       // lines of a frame, 0 before the machine ran one
};

// The Sega Pico's Storyware page the shell has selected (0 closed book, up to 7).
extern uint8_t pico_page;

// The region the I/O version register shows, PAL timing, and the master clock, chosen by
// the program (the preferred region order, a forced video mode).
void core_set_region(uint8_t region, uint8_t pal, uint32_t clock_hz);
// The Mega Drive boot ROM (64 KB in host word order), and whether it is there to run.
void core_set_boot_rom(const uint8_t *rom, int present);
// The Storyware page the Sega Pico shows (0 closed book, up to 7).
void core_set_pico_page(uint8_t page);
// The master-clock time the next sound mix runs the chips to (a frame's lines x 3420).
void core_set_mix_end(uint32_t time);

// The machine's own frame rate (its master clock over its lines), 0 before a game set it.
double core_machine_frame_rate(void);
// Both 68000s run at percent of their speed (0 or less: 100).
void core_set_cpu_speed(int percent);
// A running game's region changed without a restart: the I/O version register, the
// video chip's PAL bit, the lines of a frame and the vertical counter's jump line.
void region_set_in_place(uint8_t version, int pal, int lines, int vcounter_jump);

// The picture -------------------------------------------------------------------------
// The program's buffer the core draws into (RGB565, width x height pixels, pitch bytes a
// row); the viewport starts over and is sized at the next frame. A null buffer detaches
// it and nothing is drawn.
void core_set_video_buffer(uint16_t *pixels, int32_t width, int32_t height, int32_t pitch);
// The program's view of the borders changed: the core sizes the viewport again at the next
// frame.
void core_picture_changed(void);
// The left (and right) border the picture is drawn with, from the next frame on.
void core_set_left_border(int32_t x);
// 1 once after the active picture changed its size (the program clears what lay around
// it), else 0.
int core_take_picture_resized(void);
// The viewport as a whole, for the program's rewind history, which keeps it with a frame's
// picture and puts it back with it.
void core_viewport_get(FrameViewport *out);
void core_viewport_set(const FrameViewport *in);
// The geometry of the frame the frame bitmap holds.
void core_picture_geometry(FrameGeometry *out);
// A picture of width x height that was drawn elsewhere (the 32X core library's) fills the
// frame bitmap: the viewport takes its size without borders, and the geometry reads it as
// progressive and of its width class until the machine resets. 1 when the viewport
// changed.
int core_picture_from_outside(int32_t width, int32_t height);

// The controllers ---------------------------------------------------------------------
// The eight slots' pad words and analog pairs for the frame (the Sega Pico's pen, a mouse,
// a light gun, a paddle).
void core_set_pads(const uint16_t pad[8], const int16_t analog[8][2]);
// The kind of device in a controller port (0 or 1); io_wire_ports wires it.
void core_set_port_kind(int port, uint8_t kind);

// Loading a game ----------------------------------------------------------------------
// Where the game really came from (the archive or the file), for the cartridges that
// read files beside it; then the load itself, which also tells the cartridges with
// hardware of their own by their header: positive on success.
void core_set_game_source(const char *path);
int core_load_game(const char *path);
// Frees what the last game's cartridge kept (its soundtrack).
void core_release_game(void);
// The reason of the last failed load, for the shell's message.
const char *rom_load_error(void);
// What the user should know about the last loaded game ("" when nothing): a game file cut
// to the ROM buffer.
const char *rom_load_warning(void);
// Sets region_bits, pal_mode and system_clock_hz from the image (size bytes at buffer),
// or, with a null buffer, re-applies the settings to the region detected last.
void rom_detect_region(const uint8_t *buffer, uint32_t size);

// The slot's ROM buffer (MD_ROM_CAPACITY bytes) and the size of the game in it.
uint8_t *cart_rom_buffer(void);
uint32_t cart_rom_size(void);
// The cartridge's special-hardware flags (the J-Cart, lock-on, MegaSD and MP3 bits).
uint8_t cart_special_flags(void);

// The Mega CD's boot cartridge flag (0x40 a cartridge sits in the slot).
uint8_t megacd_boot_cartridge(void);
// 0 no disc, 1 a disc, 2 a disc whose cue sheet carries loop information.
int cd_drive_disc_loaded(void);
// 1 while the game has opened the drive's tray.
int cd_drive_tray_open(void);
// After another disc went in: the drive starts over at its first frame, stopped (or
// without a disc).
void cd_drive_disc_swapped(void);
// Opens the image at path beside the one in the drive and closes the old one only when
// the new one holds a disc; 1 then, else 0 with the old disc kept.
int disc_image_swap(const char *path);
// Closes every file and decoder of the disc and clears the table; loaded := 0.
void disc_image_close(void);
// Why the last disc_image_open gave no disc for a file that is one by its name (a .cue,
// .iso or .chd) or by its first sector, for the loader's message; "" when it gave one, or
// when the file is no disc image at all.
const char *disc_image_refusal(void);
// Data sector lba of the data track: the 2,048 bytes of user data into data or, with a
// subheader destination and 2,352-byte frames, the 4-byte mode-2 sub-header into
// subheader and the 2,328 bytes after it into data. 1 when read; 0 for a negative lba or
// a disc without a data track, leaving the destinations as they were. A CHD hunk that
// cannot be read gives a zero sector.
int disc_image_read_sector(int32_t lba, uint8_t *data, uint8_t *subheader);

// Running ---------------------------------------------------------------------------
void core_init(void);
void core_reset(void);
// The reset without the sound chips and their buffers, which keep running.
void core_reset_except_sound(void);
// The full reset of a state load: core_reset, or without the sound chips while
// keep_sound_on_reset is set, then the Pico's speech chip; the sound observer hears of it.
void core_reset_for_state(void);
// Run one frame; skip nonzero draws no active line (frame skip, run-ahead).
void core_run_frame_md(int skip);
void core_run_frame_mcd(int skip);
void core_run_frame_8bit(int skip);
// One field drawn every frame while interlace is not shown at double height.
void frame_single_field(void);
// Wires each controller port's device after its kind in input_state changed.
void io_wire_ports(void);
// The Game Gear's PSG stereo enables (I/O register 6).
uint8_t io_gg_stereo(void);
// The column-scroll renderer in use follows the Enhanced Per-Tile Vertical Scroll option.
void vdp_follow_enhanced_vscroll(void);

// Sound -----------------------------------------------------------------------------
// The add-on buffers around core_audio_init: the MegaSD's and the MP3 cartridge's.
int addon_audio_init(int32_t rate, double fps);
// Picks the FM cores from core_config and starts them.
int soundchips_init(void);
// The cycle-exact FM core sounds as a discrete YM2612 (nonzero) or as a YM3438.
void soundchips_set_ym2612_die(int discrete);
// The PSG again for the console (its noise differs on the SG-1000).
void soundchips_psg_init(void);
// The PSG's volume (percent) and its enabled channels of each side.
void sn76489_configure(uint32_t time, int preamp, uint8_t mask);
// The Pico's speech for the frame, added into count stereo frames of out.
void pico_pcm_mix(int16_t *out, int count);

// Run-ahead's sound counting: the host's wrappers of host.h count each step and hand it
// on to these.
int bandbuf_add_delta(BandLimitedBuffer *buffer, uint32_t time, int32_t left, int32_t right);
int bandbuf_add_delta_linear(BandLimitedBuffer *buffer, uint32_t time, int32_t left, int32_t right);
void sn76489_end_frame(uint32_t time);
int32_t soundchips_run_frame(uint32_t end);
void soundchips_reset(void);

// Save states -----------------------------------------------------------------------
enum : uint32_t {
    // Room the caller gives for the largest machine; the shell's state buffers and
    // run-ahead are of this size too.
    CORE_STATE_MAX_SIZE = 0x13D000,
};
// Writes the running machine's state into buffer (CORE_STATE_MAX_SIZE bytes of room);
// returns the number of bytes written.
int32_t core_state_save(uint8_t *buffer);
// Checks the whole stream against length first; a stream that is refused (bad
// signature, a block longer than what is left, no Mega CD marker) returns 0 and leaves
// the machine exactly as it was. Otherwise resets the machine, restores it and returns
// the number of bytes read. The stream must come from the same machine set-up and game.
int32_t core_state_load(const uint8_t *buffer, uint32_t length);
// The bytes the stream's blocks take, as core_state_load would read them, without
// loading anything; 0 when it would refuse the stream (with the reason below).
int32_t core_state_length(const uint8_t *buffer, uint32_t length);
// Why the last core_state_load refused its stream, for the shell's message; "" after a
// stream that was taken.
const char *core_state_error(void);
// The kind of that refusal: a stream that is damaged or no state at all, one of another
// version, or one of another game or disc (a cut-short stream may be either of the
// first and last).
enum {
    CORE_STATE_TAKEN = 0,
    CORE_STATE_DAMAGED = 1,
    CORE_STATE_OTHER_VERSION = 2,
    CORE_STATE_OTHER_GAME = 3,
    CORE_STATE_CUT_SHORT = 4,
};
int core_state_error_kind(void);
// What a state load does not restore (the viewport, the video chip's interlace
// bookkeeping and renderer choice, the 68000s' poll records and refresh deadlines),
// kept before a load and put back after it.
void core_keep_unsaved_state(void);
void core_restore_unsaved_state(void);
// Sizes of the state's video chip and sound blocks for the machine that runs.
uint32_t vdp_state_size(void);
uint32_t soundchips_state_size(void);
// A few values a reset leaves as they were (the video chip's write FIFO, the 68000's
// data and address registers but A7, its condition codes and USP, the cycle-exact FM
// core's output phase) set to zero through the state image, so that two machines reset
// alike hold equal states. scratch holds CORE_STATE_MAX_SIZE bytes.
void core_state_clear_reset_leftovers(uint8_t *scratch);

// The speech chip's block of a Pico state (PICO_PCM_BLOCK_SIZE bytes ending in "PPCM"),
// which the shell appends to the core state. The loader returns 0 and changes nothing for
// a short block, one without its marker, or on another console.
uint32_t pico_pcm_save_state(uint8_t *out);
uint32_t pico_pcm_load_state(const uint8_t *buffer, uint32_t length);

// Battery RAM -----------------------------------------------------------------------
// The cartridge's battery RAM (64 KB, cartridge byte order) while it is on, else null;
// its first and last 68000 address.
uint8_t *backup_ram_data(void);
void backup_ram_range(uint32_t *start, uint32_t *end);
// The Mega CD's backup RAM: 8 KB, one byte per entry.
uint8_t *megacd_backup_ram(void);
// The Mega CD's RAM cartridge (MCD_RAM_CART_SIZE bytes) when one is in, else null.
uint8_t *mcd_ram_cart(void);

// The debugger ------------------------------------------------------------------------
// The main core's memories the debugger shows and edits, at offsets of the processor's
// view: the Mega Drive family's words big-endian, CRAM as the 68000 writes its colours.
enum CoreMemorySpace : int {
    CORE_MEMORY_WORK_RAM = 0,  // 64 KB of the 68000, or the 8-bit consoles' 8 KB
    CORE_MEMORY_Z80_RAM = 1,
    CORE_MEMORY_VRAM = 2,
    CORE_MEMORY_CRAM = 3,
    CORE_MEMORY_VSRAM = 4,
    CORE_MEMORY_PRG_RAM = 5,   // the Mega CD's 512 KB
    CORE_MEMORY_WORD_RAM = 6,  // the Mega CD's 2M layout, or the 1M bank the main 68000 sees
    CORE_MEMORY_ROM = 7,       // the slot's whole ROM buffer (MD_ROM_CAPACITY bytes)
};
// The byte at address, or -1 outside the space.
int core_memory_peek(int space, uint32_t address);
// Writes one byte as the video chip's data port would leave it: VRAM marks its patterns
// to convert again and keeps the sprite table's cached words, CRAM changes the colours
// drawn. Outside the space nothing changes.
void core_memory_poke(int space, uint32_t address, uint8_t byte);
// A video register written with the chip's side effects, as the game's own write would
// be, a two-word command the game has half written kept aside around it.
void core_vdp_register_set(int reg, uint8_t value);
// Installs the debugger's access hook in both 68000s and the video chip (null removes it).
void m68k_set_debug_hook(CpuDebugHook hook);
