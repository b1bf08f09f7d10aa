// The library's machine: the three global records every part reads (what the host sets,
// the machine state, the machine's memories), start-up, power-on, reset, region and the
// frame dispatch.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lumo_host.h"

// Option bits of LumoIn::option_word.
enum : uint32_t {
    OPT_FM = 1u << 0,
    OPT_PSG = 1u << 1,
    OPT_Z80 = 1u << 2,
    OPT_STEREO = 1u << 3,
    OPT_FULL_FRAME = 1u << 4,
    OPT_SMS_FM = 1u << 5,
    OPT_LOWPASS = 1u << 6,
    OPT_ACC_SPRITES = 1u << 7,
    OPT_H32_NO_CENTRE = 1u << 8,
    OPT_PCM = 1u << 10,
    OPT_CD_AUDIO = 1u << 11,
    OPT_CD_GFX = 1u << 12,  // the Mega CD's graphics ASIC writes its dots
    OPT_H32_SCALE = 1u << 14,
    OPT_RAM_CART = 1u << 15,
    OPT_NO_SPRITE_LIMIT = 1u << 18,
    OPT_NO_IDLE_PATCH = 1u << 19,
    OPT_32X = 1u << 20,
    OPT_PWM = 1u << 21,
    OPT_YM2612_MODEL = 1u << 24,
    OPT_FM_FIR = 1u << 25,
    OPT_DEFAULT = 0x303D8F,
};

// Bits of LumoIn::hardware.
enum : uint16_t {
    HW_MCD = 0x1,
    HW_32X = 0x2,
    HW_SVP = 0x4,
    HW_PICO = 0x8,
    HW_SMS = 0x10,
    HW_GG = 0x20,
    HW_SG = 0x40,
    HW_SC = 0x80,
    HW_VGM = 0x100,
};

// Bits of LumoIn::quirks.
enum : uint16_t {
    QUIRK_FORCE_6BTN = 0x1,
    QUIRK_BLACKTHORNE = 0x2,
    QUIRK_WWFRAW = 0x4,
    QUIRK_NO_Z80_BUS_LOCK = 0x10,
};

// Bits of LumoSram::flags.
enum : uint8_t {
    SRAM_ENABLED = 0x1,
    SRAM_EEPROM = 0x2,
};

// Bits of Lumo.m sram_control.
enum : uint8_t {
    SRAM_CTL_MAPPED = 0x1,
    SRAM_CTL_PROTECT = 0x2,
};

// What the host sets.
struct LumoInRecord {
    uint32_t option_word;
    uint16_t pads[4];          // 1 = pressed: Up, Down, Left, Right, B, C, A, Start, Z, Y, X, Mode
    uint16_t latched_pads[4];  // taken at the start of the vertical blank; the readers use it
    uint16_t hardware;
    uint16_t keyboard;
    int16_t pointer_x, pointer_y;
    int16_t analog_z;
    int16_t latched_x, latched_y;
    int16_t previous_x, previous_y;
    int16_t gun_offset_x, gun_offset_y;
    uint16_t recenter_axes;
    int16_t recenter_delay;
    int16_t recenter_percent;
    uint16_t quirks;
    uint16_t overclock_percent;
    uint16_t h32_scale_mode;
    uint16_t skip_frame;
    uint16_t region_override;  // 0 auto, 1 Japan NTSC, 2 Japan PAL, 4 USA, 8 Europe
    uint16_t region_order;     // three region nibbles, lowest first
    uint32_t sms_hardware;
    uint32_t sms_mapper;
    uint32_t tms_palette;
    int32_t sound_rate;
    int32_t lowpass_alpha;
    int16_t *sound_out;
    int (*write_sound)(int bytes);
    void (*message_cb)(const char *text);
    void (*tray_open_cb)(void);
    void (*tray_close_cb)(void);
};

// The VDP state, saved whole (64 bytes).
struct LumoVideo {
    uint8_t reg[0x20];
    uint32_t command;
    uint8_t pending;
    uint8_t type;
    uint16_t addr;
    uint32_t status;
    uint8_t pending_ints;
    uint8_t pad0;
    uint16_t v_counter;
    uint16_t debug_reg;
    uint8_t debug_layers;
    uint8_t addr_u;
    uint8_t hint_cnt;
    uint8_t hint_irq;
    uint16_t hv_latch;
    uint32_t legacy_fifo_cnt;
    uint32_t legacy_fifo_bgcnt;
};

// VDP register bits the machine side tests.
enum : uint8_t {
    VDP_R0_HINT_ON = 0x10,
    VDP_R0_HV_LATCH = 0x02,
    VDP_R1_VRAM128 = 0x80,
    VDP_R1_DISPLAY = 0x40,
    VDP_R1_VINT_ON = 0x20,
    VDP_R1_DMA_ON = 0x10,
    VDP_R1_V30 = 0x08,  // 30 rows: 240 lines
    VDP_R1_MODE5 = 0x04,
    VDP_R11_EXT_INT = 0x08,
    VDP_R12_H40 = 0x01,
    VDP_R12_INTERLACE = 0x02,
    VDP_R12_SHADOW = 0x08,
    VDP_R12_LSM = 0x06,  // both bits: interlace mode 2
};
enum : uint8_t {
    VDP_PEND_HINT = 0x10,
    VDP_PEND_VINT = 0x20,
};
enum : uint32_t {
    VDP_ST_PAL = 0x1,
    VDP_ST_DMA_BUSY = 0x2,
    VDP_ST_HBLANK = 0x4,
    VDP_ST_VBLANK = 0x8,  // as the 68000 sees it: also while the display is off
    VDP_ST_ODD_FIELD = 0x10,
    VDP_ST_VINT_HAPPENED = 0x80,
    VDP_ST_FIFO_FULL = 0x100,
    VDP_ST_FIFO_EMPTY = 0x200,
    VDP_ST_FIXED = 0x3400,         // bits that always read 1
    VDP_ST_IN_DISPLAY = 1u << 16,  // the frame loop's own
    VDP_ST_BEAM_VBLANK = 1u << 17,
    VDP_ST_WRITES_QUEUED = 1u << 18,
    VDP_ST_READ_WAITS = 1u << 19,
    VDP_ST_FILL_ARMED = 1u << 20,
    VDP_ST_FILL_QUEUED = 1u << 21,
    VDP_ST_HV_GUN = 1u << 23,
};
enum : uint32_t {
    VDP_CMD_DMA = 0x80,  // in the second command word
};

inline bool vdp_is_h40(const LumoVideo &v) { return (v.reg[12] & VDP_R12_H40) != 0; }
inline bool vdp_display_on(const LumoVideo &v) { return (v.reg[1] & VDP_R1_DISPLAY) != 0; }
inline bool vdp_interlace2(const LumoVideo &v) { return (v.reg[12] & VDP_R12_LSM) == VDP_R12_LSM; }

// Machine state kept with the VDP's in save states (32 bytes).
struct LumoMisc {
    uint8_t noise;        // open-bus generator
    uint8_t z80_run;      // 1 while the Z80 owns its bus
    uint8_t th_phase[2];  // controller protocol phase of ports 1 and 2
    uint16_t scanline;
    uint8_t palette_dirty;
    uint8_t version;  // I/O version register: region bits 7-6, bit 5 without Mega CD
    uint8_t pal;
    uint8_t sram_control;  // SRAM_CTL_*
    uint16_t z80_bank;     // 9 bits
    uint16_t ee_address;   // two-wire EEPROM: address, 13 bits used
    uint8_t no_cartridge;
    uint8_t z80_reset_held;
    uint8_t pad_delay[3];  // controller time-outs in lines (older states)
    uint8_t ee_cycle;      // two-wire EEPROM: bit cycle since START
    uint8_t ee_device;     // two-wire EEPROM: device-select byte
    uint8_t ee_status;     // two-wire EEPROM: EE_ST_* bits
    uint8_t reserved1[4];
    uint8_t eeprom_latch[2];  // byte writes: [0] even (high), [1] odd (low)
    uint32_t frame_count;
};

// The save RAM descriptor.
struct LumoSram {
    uint8_t *data;
    uint32_t start;  // 68000 byte addresses, inclusive
    uint32_t end;
    uint8_t flags;    // SRAM_*
    uint8_t changed;  // 1 after a write that changed a byte
    uint8_t eeprom_type;
    uint8_t eeprom_lines[3];
    uint32_t size;
};

// The frame's sound: the sources' positions (samples in 12.20 fixed point), the frame's
// length and the rate's steps.
struct LumoSoundPos {
    uint32_t psg_pos, dac_pos, fm_pos, fmu_pos, pcm_pos;
    uint32_t z80_to_sample;  // samples per Z80 cycle, 12.20
    uint16_t len;            // samples per frame
    uint16_t len_use;        // samples this frame: len, or len + 1 when the fraction overflows
    int32_t frac_step;       // fraction of a sample per frame, 16.16
    int32_t frac_acc;
    int16_t dac_val;    // the DAC level latched at the last catch-up
    int16_t dac_val2;   // the first sample of the next span
    int32_t cdda_step;  // 44.1 kHz frames per output sample, 16.16
    int32_t cdda_step_inv;
    int32_t fir_num, fir_den;  // the FM resampler's ratio
    uint8_t fm_unit_on;        // the Master System FM unit's address port has been written
};

// The Master System family's state (96 bytes, saved whole).
struct SmsState {
    uint8_t bank_regs[16];  // mapper registers
    uint8_t io_control;     // port 0x3F: bits 0-3 TR/TH A/B directions (1 input), 4-7 their levels
    uint8_t pause_latch;    // pad 1 START at the previous frame
    uint8_t mapper_kind;    // SMS_MAPPER_*
    uint8_t fm_control;     // FM unit port 0xF2
    uint8_t read_ahead;     // the video chip's read buffer, also the Game Gear palette latch
    uint8_t hcount_latch;
    uint8_t gg_regs[8];     // Game Gear ports 0x00-0x07
    uint8_t detect_count;   // mapper writes examined while the kind is Auto
    uint8_t ppi_c;          // SC-3000 PPI port C: 0-2 keyboard row, 4 cassette, 5-7 printer
    uint8_t vdp_hscroll;    // latched for the line renderer
    uint8_t vdp_sprmode;    // register 1 bits 0-1 and register 0 bit 3, latched likewise
    uint8_t sprite_status;  // overflow and collision bits of the sprite parse
    uint8_t reserved[61];
};

// The render state; the renderers read the machine through these addresses.
struct LumoRenderState {
    struct LumoRecord *lumo;
    uint16_t *vram;
    uint16_t *cram;
    struct LumoInRecord *in;
    void *out_buf;       // the output lines
    int32_t out_stride;  // bytes per output line
    uint16_t *high_pal;  // the output palette
    uint32_t rendstatus;
    int32_t rendstatus_old;
};

struct LumoRecord {
    LumoVideo video;
    LumoMisc m;
    uint32_t m68k_cycles;  // cycles of the frame up to the end of the running slice
    uint32_t m68k_target;
    uint32_t m68k_frame_start;
    uint32_t m68k_line_start;
    uint32_t lost_cycle_fraction;
    uint32_t z80_cycles;  // Z80 cycles done in the frame
    uint32_t z80_target;
    uint32_t z80_line_start;
    int32_t z80_scanline;
    int32_t m68k_stall;      // sixteenths of a 68000 cycle owed to Z80 bus accesses
    uint32_t z80_bus_delay;  // Z80 cycles run past a stop point, x 256
    int32_t timer_a_next, timer_a_step;
    int32_t timer_b_next, timer_b_step;
    int32_t ym2612_busy;
    int32_t ym2612_status_hold;
    int32_t vcount_wrap;
    int32_t vcount_adjust;
    LumoSram sram;
    LumoSoundPos snd;
    LumoRenderState est;
    SmsState ms;    // the Master System family's state
    uint16_t *rom;  // cartridge image, 16-bit words in host order
    uint32_t rom_size;
    uint32_t rom_alloc_size;  // bytes of the cartridge buffer (plat_mmap'd), 0 when not known
};

static_assert(sizeof(LumoVideo) == 64, "the VDP block is saved whole");
static_assert(sizeof(LumoMisc) == 32, "the machine block is saved whole");
static_assert(offsetof(LumoMisc, frame_count) == 28, "the machine block is saved whole");
static_assert(offsetof(LumoRecord, m) == 64, "the VDP block comes first");
static_assert(sizeof(SmsState) == 96 && offsetof(SmsState, sprite_status) == 34, "the 8-bit block is saved whole");

// The machine's memories.
struct LumoMemRecord {
    uint16_t ram[0x8000];  // 68000 work RAM, 16-bit words in host order
    uint16_t vram[0x8000];
    uint8_t zram[0x2000];  // Z80 RAM
    uint8_t ioports[16];
    uint16_t cram[0x40];
    uint16_t vsram[0x40];
};

extern LumoInRecord LumoIn;
extern LumoRecord Lumo;
extern LumoMemRecord LumoMem;

extern uint32_t vtrl_seed;  // generator state; 1 at power-on

// Log lines with the frame counter and the scan line in front; log_access for the
// per-access diagnostics that only the 64-bit builds write.
#define log_event(fmt, ...) lprintf("%05i:%03i: " fmt, (int)Lumo.m.frame_count, (int)Lumo.m.scanline, ##__VA_ARGS__)
#define log_access(fmt, ...) \
    LPRINTF_ACCESS("%05i:%03i: " fmt, (int)Lumo.m.frame_count, (int)Lumo.m.scanline, ##__VA_ARGS__)

// 68000 cycles done in the frame now (the running slice's remainder taken off).
uint32_t lumo_m68k_now(void);
// The Z80 time of a 68000 cycle count: ((m - frame start) x 3823) >> 13.
uint32_t lumo_z80_time_of(uint32_t m68k_cycles);

// The YM2612's timers stopped and reloaded, its busy and hold times, overflow flags and
// last status cleared.
void lumo_ym2612_timers_reset(void);

void LumoInit(void);
void LumoExit(void);
int LumoPower(void);
int LumoReset(void);
int LumoDetectRegion(void);
void LumoLoopPrepare(void);
void LumoFrame(void);
