// The Pico's memory above the cartridge: the I/O block at 0x800000, the keyboard port at
// 0x200000 (no keyboard is ever attached), and the console's start-up and reset.
#include <cstring>

#include "carthw.h"
#include "frame_loop.h"
#include "lumo.h"
#include "memmap.h"
#include "pico.h"

// Connects the Pico's I/O block and keyboard port to the 68000 and hands the console's functions
// to the machine's hooks. LumoBindPico fills the hook table; LumoInitPico then installs the line,
// reset and memory-map hooks for a Pico. Reads of the I/O block are built from LumoPicohw and the
// latched pad, while writes pass to the speech chip. Both sides share LumoPicohw, which is also
// saved and loaded whole.
LumoPicohwState LumoPicohw;

// I/O block ------------------------------------------------------------------------------------
static uint32_t page_bits(void)
{
    // The page is held to 0-7, then shown as that many low bits set: page 3 gives 7 and page 0
    // gives 0. Page 7 has its own pattern, 0x2A.
    int32_t page = LumoPicohw.page < 0 ? 0 : LumoPicohw.page > 7 ? 7 : LumoPicohw.page;
    return page == 7 ? 0x2A : (1u << page) - 1;
}

static uint32_t LumoRead16_pico(uint32_t a)
{
    switch (a & 0x1E) {
    case 0x00: return LumoPicohw.r1;
    case 0x02: {
        uint32_t pad = LumoIn.latched_pads[0];
        // Pad bit 5 moves to bit 7 and all bits are inverted, so a pressed button reads 0: pad
        // 0x21 becomes 0x81 and reads 0xFF7E.
        return ~((pad & 0x1F) | (pad & 0x20) << 2) & 0xFFFF;
    }
    case 0x04: return ((uint32_t)LumoPicohw.pen_pos[0] >> 8) & 0xFFFF;
    case 0x06: return (uint32_t)LumoPicohw.pen_pos[0] & 0xFF;
    case 0x08: return ((uint32_t)LumoPicohw.pen_pos[1] >> 8) & 0xFFFF;
    case 0x0A: return (uint32_t)LumoPicohw.pen_pos[1] & 0xFF;
    case 0x0C: return page_bits();
    // Room left in the FIFO: 63 when empty, 0 from 63 bytes on, never negative when the count runs
    // past the buffer.
    case 0x10: return LumoPicohw.fifo_bytes > 63 ? 0 : (uint32_t)(63 - LumoPicohw.fifo_bytes);
    // Bit 15 is the chip's idle state, whatever was last written there.
    case 0x12: return (pico_pcm_idle() ? 0x8000u : 0) | (LumoPicohw.r12 & 0x7FFF);
    default: return 0;
    }
}

static uint32_t LumoRead8_pico(uint32_t a)
{
    // Byte reads past the first 0x20 bytes give 0, while word reads repeat the registers.
    if ((a & 0xFFFF) >= 0x20) return 0;
    uint32_t w = LumoRead16_pico(a & ~1u);
    return (a & 1) ? w & 0xFF : (w >> 8) & 0xFF;
}

// Byte writes are dropped; the ports take words only.
static void LumoWrite8_pico(uint32_t, uint32_t) {}

static void LumoWrite16_pico(uint32_t a, uint32_t d)
{
    switch (a & 0xFFFF) {
    case 0x10: pico_fifo_write(d & 0xFFFF); break;
    case 0x12:
        LumoPicohw.r12 = (uint16_t)d;
        LumoPicoPCMControl(d & 0xFFFF);
        break;
    default: break;
    }
}

// Keyboard port ------------------------------------------------------------------------------------
static uint32_t LumoRead8_pico_kb(uint32_t)
{
    LumoPicohw.kb_read_seen = 1;
    return 0;
}

static uint32_t LumoRead16_pico_kb(uint32_t) { return LumoPicohw.kb_port & 0xFFFF; }

// Follows the handshake in the written byte. 0x60 starts again at nibble 0, 0x20 moves on only if
// a byte read came since then, and 0x00 always moves on.
static void LumoWrite8_pico_kb(uint32_t, uint32_t d)
{
    d &= 0xFF;
    LumoPicohw.kb_port = (LumoPicohw.kb_port & ~0xFFu) | d;
    switch (d) {
    case 0x60:
        LumoPicohw.kb_nibble = 0;
        LumoPicohw.kb_mode ^= 1;
        LumoPicohw.kb_read_seen = 0;
        break;
    case 0x20:
        LumoPicohw.kb_inverted = 1;
        if (LumoPicohw.kb_read_seen) LumoPicohw.kb_nibble++;
        break;
    case 0x00:
        LumoPicohw.kb_nibble++;
        LumoPicohw.kb_inverted = 0;
        break;
    default: break;
    }
}

static void LumoWrite16_pico_kb(uint32_t, uint32_t d) { LumoPicohw.kb_port = d & 0xFFFF; }

// The console -------------------------------------------------------------------------------------
void LumoMemSetupPico(void)
{
    cpu68k_map_all_funcs(0x200000, 0x20FFFF, LumoRead8_pico_kb, LumoRead16_pico_kb, LumoWrite8_pico_kb,
                         LumoWrite16_pico_kb, 0);
    m68k_map_unmap(0x400000, 0x7FFFFF);
    // The two unmapped ranges leave 0x800000-0x80FFFF free for the I/O block.
    m68k_map_unmap(0x810000, 0xBFFFFF);
    cpu68k_map_all_funcs(0x800000, 0x80FFFF, LumoRead8_pico, LumoRead16_pico, LumoWrite8_pico, LumoWrite16_pico, 0);
}

void LumoResetPico(void)
{
    LumoPicoPCMReset();
    LumoPicohw.r12 = 0;
    LumoPicohw.pen_pos[0] = LumoPicohw.pen_pos[1] = 0x8000;
    LumoDetectRegion();
    // The top two version bits choose the region value: 0xA0 masks to 0x80 and gives 0x60.
    switch (Lumo.m.version & 0xC0) {
    case 0x80: LumoPicohw.r1 = 0x60; break;
    case 0xC0: LumoPicohw.r1 = 0x20; break;
    case 0x40: LumoPicohw.r1 = 0x00; break;
    default: LumoPicohw.r1 = 0x40; break;
    }
}

void LumoInitPico(void)
{
    log_event("Pico startup\n");
    LumoLineHook = LumoLinePico;
    LumoResetHook = LumoResetPico;
    LumoCartMemSetup = LumoMemSetupPico;
    LumoIn.hardware = HW_PICO;
    // Skips the two pen positions at the front of the record, which the next line sets to pen up.
    std::memset(reinterpret_cast<uint8_t *>(&LumoPicohw) + 8, 0, sizeof LumoPicohw - 8);
    LumoPicohw.pen_pos[0] = LumoPicohw.pen_pos[1] = 0x8000;
}

// State chunk 56 ----------------------------------------------------------------------------------
uint32_t lumo_pico_hw_save(uint8_t *out)
{
    std::memcpy(out, &LumoPicohw, sizeof LumoPicohw);
    return sizeof LumoPicohw;
}

int lumo_pico_hw_load(const uint8_t *data, uint32_t len)
{
    if (len != sizeof LumoPicohw)
        log_event("unexpected len %i, wanted %i (%s)\n", (int)len, (int)sizeof LumoPicohw, "sizeof(LumoPicohw)");
    // A longer record is refused before anything changes; a shorter one replaces only the front of
    // the record.
    if (len > sizeof LumoPicohw) return -1;
    std::memcpy(&LumoPicohw, data, len);
    LumoPicohw.fifo_pos_saved = 0;
    if (LumoPicohw.page < 0 || LumoPicohw.page > 7) LumoPicohw.page = LumoPicohw.page < 0 ? 0 : 7;
    // Needs the loaded fifo_bytes, since the write position is kept outside the record and has to
    // be worked out again.
    pico_fifo_pos_from_count();
    return 1;
}

void LumoBindPico(void)
{
    LumoPicoHooks &h = LumoSystems.pico;
    h.init = LumoInitPico;
    h.irq_ack = LumoPicoIrqAck;
    h.pcm_irq_level = pico_pcm_irq_level;
    h.pcm_queue_count = pico_pcm_queue_count;
    h.pcm_update = LumoPicoPCMUpdate;
    h.pcm_rerate = LumoPicoPCMRerate;
    h.pcm_save = LumoPicoPCMSave;
    h.pcm_load = LumoPicoPCMLoad;
    h.hw_save = lumo_pico_hw_save;
    h.hw_load = lumo_pico_hw_load;
}
