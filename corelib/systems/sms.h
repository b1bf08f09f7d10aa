// The Master System family (Master System, Game Gear, SG-1000, SC-3000): the machine around
// the library's Z80, its cartridge mappers and its line renderer (Mode 4 and the TMS9918
// modes).
#pragma once

#include <cstdint>

#include "lumo_systems.h"

// Machine flags, kept in Lumo.m.version on these machines.
enum : uint8_t {
    MS_FLAG_GG_LCD = 0x02,  // the Game Gear picture is cut to the LCD window
    MS_FLAG_JAPAN = 0x04,
    MS_FLAG_FM = 0x08,           // FM unit present: ports 0xF0-0xFF decoded
    MS_FLAG_TMS_PALETTE = 0x10,  // the TMS9918's own colours in TMS modes
    MS_FLAG_PHASER = 0x40,       // light phaser on the pad ports
    MS_FLAG_FM_USED = 0x80,      // the game wrote the FM unit
};

// Mapper kinds (SmsState::mapper_kind and the host's mapper option).
enum : uint8_t {
    SMS_MAPPER_AUTO = 0,
    SMS_MAPPER_SEGA,
    SMS_MAPPER_CODEM,
    SMS_MAPPER_KOREA,
    SMS_MAPPER_MSX,
    SMS_MAPPER_XIN1,
    SMS_MAPPER_4PAK,
    SMS_MAPPER_JANGGUN,
    SMS_MAPPER_NEMESIS,
    SMS_MAPPER_TAIWAN8K,
    SMS_MAPPER_XOR,
    SMS_MAPPER_32K,
    SMS_MAPPER_COUNT,
};

// Video register bits of Mode 4 and the TMS modes.
enum : uint8_t {
    SMS_R0_M2 = 0x02,  // graphics II / extended heights
    SMS_R0_MODE4 = 0x04,
    SMS_R0_SPRITE_SHIFT = 0x08,
    SMS_R0_LINE_IRQ = 0x10,
    SMS_R0_BLANK_LEFT = 0x20,
    SMS_R0_LOCK_TOP = 0x40,    // lines 0-15 not scrolled horizontally
    SMS_R0_LOCK_RIGHT = 0x80,  // columns 24-31 not scrolled vertically
    SMS_R1_MAG = 0x01,
    SMS_R1_LARGE = 0x02,
    SMS_R1_M3 = 0x08,  // multicolour; 240 lines in Mode 4
    SMS_R1_M1 = 0x10,  // text; 224 lines in Mode 4
    SMS_R1_FRAME_IRQ = 0x20,
    SMS_R1_DISPLAY = 0x40,
};
enum : uint8_t {
    SMS_R0_TALL = SMS_R0_M2 | SMS_R0_MODE4,  // both: register 1 picks 224 or 240 lines
    SMS_R1_HEIGHT = SMS_R1_M1 | SMS_R1_M3,
};
// Status bits: frame interrupt, too many sprites on a line, sprite collision.
enum : uint8_t { SMS_ST_FRAME = 0x80, SMS_ST_OVERFLOW = 0x40, SMS_ST_COLLISION = 0x20 };
// The sprite mode latched for the renderer: register 1 bits 0-1 and register 0 bit 3.
inline uint8_t sms_sprite_mode(const uint8_t *reg)
{
    return (uint8_t)((reg[1] & (SMS_R1_MAG | SMS_R1_LARGE)) | (reg[0] & SMS_R0_SPRITE_SHIFT));
}
// Bits of Lumo.video.pending_ints on these machines.
enum : uint8_t { SMS_PEND_FRAME = 0x01, SMS_PEND_LINE = 0x02 };

enum : int {
    SMS_STATE_CHUNK = 25,
    SMS_FM_CHUNK = 54,
    SMS_CYCLES_PER_LINE = 228,
};

extern uint32_t bank_mask;  // mask of 16 KB ROM bank numbers
extern const char *const mappers[SMS_MAPPER_COUNT];

// Machine (sms.cpp), and the family's group of the machine's hooks.
void LumoBindMS(void);
void LumoPowerMS(void);
void LumoResetMS(void);
void LumoMemSetupMS(void);
void LumoPrepareMS(void);
void LumoFrameMS(void);
void LumoFrameDrawOnlyMS(void);
uint8_t z80_sms_in(uint16_t port);
void z80_sms_out(uint16_t port, uint8_t value);
void vdp_reg_write(uint8_t reg, uint8_t value);
// The current horizontal counter.
uint8_t sms_hcounter(void);
// The cassette of the SC-3000 is not modelled: nothing to close.
void LumoCloseTape(void);

// The save-state chunks in the order they are written: 25, 54 (only once the FM unit was
// used), 10 PSG, 9 Z80, 4 Z80 RAM, 3 VRAM, 5 CRAM, 7 Lumo.m, 58, 8 video. Returns the count.
int sms_state_chunks(int ids[10]);
// Chunk 25 from a state: 1 when read (a shorter chunk fills the start of the record), 0 when
// longer than the record (nothing changed; the load fails). A mapper kind beyond the table
// is taken as Auto.
int sms_state_chunk_load(const uint8_t *data, uint32_t len);
// Chunk 54 from a state: the FM unit was used.
void sms_fm_chunk_load(void);

// Mappers (sms_mapper.cpp).
void xwrite(uint16_t address, uint8_t value);
void sms_mapper_setup(void);
void LumoStateLoadedMS(void);

// Renderer (sms_draw.cpp).
extern int line_offset;
extern int screen_offset;
extern int sprites;
void LumoFrameStartSMS(void);
void LumoParseSATSMS(int line);
void LumoLineSMS(int line);
void FinalizeLine8bitSMS(int line);
void FinalizeLineRGB555SMS(int line);
void LumoDoHighPal555SMS(void);
void LumoDrawSetOutputSMS(int which);
// The finaliser of the output format in force, chosen before these machines were on: run
// at power-on, buffers left as they are.
void LumoDrawFollowFormatSMS(void);
