// What every layer of the machine core shares of the machine itself: the console models
// and regions, the clocks, the cartridge header, the frame bitmap, the input record and
// the machine's globals (defined in machine_globals.cpp), the Z80's window onto the
// 68000's banks, and the record of the frame's sound buffers. A program sees them
// through core.h.
#pragma once

#include <cstdint>

struct BandLimitedBuffer;

// Console models ----------------------------------------------------------------------
// console_model values. Bit 7 marks a machine built around the Mega Drive's 68000 bus;
// 0x81 (Power Base Converter) still runs an 8-bit game on the Z80.
enum : uint8_t {
    MODEL_SG1000 = 0x01,
    MODEL_SG1000_II = 0x02,
    MODEL_SG1000_II_RAM = 0x03,  // SG-1000 II with the RAM adapter
    MODEL_MARK3 = 0x10,
    MODEL_SMS = 0x20,
    MODEL_SMS2 = 0x21,
    MODEL_GAME_GEAR = 0x40,
    MODEL_GG_SMS = 0x41,  // Game Gear running a Master System game
    MODEL_MEGA_DRIVE = 0x80,
    MODEL_PBC = 0x81,  // Power Base Converter
    MODEL_PICO = 0x82,
    MODEL_MEGA_CD = 0x84,
};

// Mega Drive, Pico and Mega CD share the 68000 bus, I/O and save-state layout.
inline bool model_is_md_family(uint8_t model) { return (model & 0x81) == 0x80; }

// Model families by the bits of console_model.
// The Mega Drive's video chip (bit 7): the Mega Drive family and the Power Base Converter.
inline bool model_has_md_vdp(uint8_t model) { return (model & 0x80) != 0; }
// Master System and Master System II (bit 5).
inline bool model_is_master_system(uint8_t model) { return (model & 0x20) != 0; }
// Game Gear, in its own mode or as a Master System (bit 6).
inline bool model_is_game_gear(uint8_t model) { return (model & 0x40) != 0; }
// Master System or Game Gear: the 8-bit consoles with a BIOS of their own.
inline bool model_is_sms_or_gg(uint8_t model) { return (model & 0x60) != 0; }
// A video chip with Mode 4: the Mark III and every later model.
inline bool model_has_mode4(uint8_t model) { return model >= MODEL_MARK3; }
inline bool model_is_sg1000(uint8_t model) { return model >= MODEL_SG1000 && model <= MODEL_SG1000_II_RAM; }

// region_bits values, as the I/O version register shows them.
enum : uint8_t {
    REGION_JAPAN = 0x00,
    REGION_JAPAN_PAL = 0x40,
    REGION_USA = 0x80,
    REGION_EUROPE = 0xC0,
};

enum : uint32_t {
    MASTER_CLOCK_NTSC = 53693175,
    MASTER_CLOCK_PAL = 53203424,
    MCLOCKS_PER_LINE = 3420,
};

// bios_state bits; bits 0-3 hold the region (region_bits >> 4) of the loaded
// Master System or Mega CD BIOS.
enum : uint8_t {
    BIOS_MD_BOOT_ROM = 0x80,
    BIOS_GAME_GEAR = 0x40,
    BIOS_MASTER_SYSTEM = 0x20,
    BIOS_MEGA_CD = 0x10,
};

// The parsed cartridge header. Text fields are NUL-terminated.
struct RomHeaderInfo {
    char console[17];
    char maker_date[17];
    char domestic_name[49];
    char overseas_name[49];
    char type[3];
    char product_code[13];
    uint16_t header_checksum;
    uint16_t computed_checksum;
    uint32_t rom_start;
    uint32_t rom_end;
    char region[17];
    uint16_t peripherals;  // bit per I/O support letter, see rom_loader.cpp
};

// The frame the core draws into: RGB565, owned by the video output.
struct FrameViewport {
    int32_t x;  // left border width (also drawn at the right); negative crops
    int32_t y;  // top border height (also drawn at the bottom); negative crops
    int32_t w;  // active width
    int32_t h;  // active lines
    int32_t old_w;
    int32_t old_h;
    int32_t changed;  // bit 0 size changed, bit 1 re-check at next frame, bit 2 interlace changed
};

struct FrameBitmap {
    uint16_t *data;
    int32_t width;
    int32_t height;
    int32_t pitch;  // bytes per row
    FrameViewport viewport;
};

// Pad word bits, 1 = pressed.
enum : uint16_t {
    PAD_UP = 0x1,
    PAD_DOWN = 0x2,
    PAD_LEFT = 0x4,
    PAD_RIGHT = 0x8,
    PAD_B = 0x10,
    PAD_C = 0x20,
    PAD_A = 0x40,
    PAD_START = 0x80,
    PAD_Z = 0x100,
    PAD_Y = 0x200,
    PAD_X = 0x400,
    PAD_MODE = 0x800,
};

// What the host's devices give the emulated controllers.
struct InputState {
    uint8_t system[2];     // port kinds of ports 1 and 2
    uint8_t dev[8];        // device kind per player slot, 0xFF none
    uint16_t pad[8];       // button words, 1 = pressed
    int16_t analog[8][2];  // x and y per slot
    int32_t gun_x_offset;  // light-gun calibration
    int32_t gun_y_offset;
};

// The machine's globals, static for the whole run ------------------------------------
extern uint8_t console_model;
extern uint8_t detected_model;  // the model as the file said, before the forced console
extern uint8_t region_bits;
extern uint8_t pal_mode;
extern uint32_t system_clock_hz;
extern uint8_t bios_state;
extern RomHeaderInfo rom_header_info;
extern FrameBitmap frame_bitmap;
extern InputState input_state;
extern int saved_port1_kind;  // port 1 kind kept aside by the 8-bit set-up, -1 none
extern uint8_t work_ram[0x10000];
extern uint8_t z80_ram[0x2000];
extern uint8_t boot_rom[0x10000];  // Mega Drive boot ROM, host-order words, filled by the shell
// Master-clock time of the current line's start (the frame loops keep it; after a frame it
// equals the frame's length).
extern uint32_t line_start_cycle;

// Sizes a program sees: the slot's ROM buffer, the Mega CD's RAM cartridge, the Pico
// speech chip's state block (core.h).
enum : uint32_t { MD_ROM_CAPACITY = 0x6000000 };
enum : uint32_t { MCD_RAM_CART_SIZE = 0x80000 };
enum { PICO_PCM_BLOCK_SIZE = 140 };

// The Mega Drive's Z80 bus --------------------------------------------------------------
// z80_bus_state bits, and the two whole states the machine tests for.
enum : uint8_t {
    Z80_RESET_RELEASED = 0x01,
    Z80_BUS_REQUESTED = 0x02,
    Z80_DMA_WAIT = 0x04,  // a DMA from the 68000's bus holds the Z80 until it ends
    Z80_RUNNING = Z80_RESET_RELEASED,
    Z80_BUS_GRANTED = Z80_RESET_RELEASED | Z80_BUS_REQUESTED,  // the 68000 reaches Z80 RAM
};

// One 68000 bank as the Mega Drive's Z80 sees it through its bank window.
// A null handler means direct access to the 68000 bank's memory.
struct Z80BankHandler {
    uint32_t (*read)(uint32_t address);
    void (*write)(uint32_t address, uint32_t data);
};

extern uint8_t z80_bus_state;  // bit 0 reset released, bit 1 bus requested, bit 2 DMA wait
extern uint32_t z80_bank;      // 68000 address bits 15-23 of the Z80 window
extern Z80BankHandler z80_bank_map[256];

// The frame's sound buffers (the mixer, audio_mix.h, makes and mixes them) ------------------
struct CoreAudioState {
    int32_t sample_rate;
    double frame_rate;  // 0: the real master clock sets the input rate
    int32_t enabled;    // 1 once the buffers exist
    // [0] FM and PSG, [1] Mega CD PCM, [2] CD audio, [3] cartridge add-on (created by the
    // cartridge hardware); each holds a tenth of a second.
    BandLimitedBuffer *buffers[4];
};

extern CoreAudioState core_audio_state;
