// The memories the debugger edits, written with the effects the chips' own ports have.
#include "core.h"
#include "debugger_banks.h"
#include "vdp.h"

namespace {

// 9-bit stored colour BBBGGGRRR to the 68000's 0000 BBB0 GGG0 RRR0, and back.
uint32_t cram_widen(uint32_t c) { return ((c << 3) & 0xE00) | ((c << 2) & 0xE0) | ((c << 1) & 0xE); }
uint32_t cram_narrow(uint32_t w) { return ((w >> 3) & 0x1C0) | ((w >> 2) & 0x38) | ((w >> 1) & 7); }

// The word with the byte at an even (high) or odd (low) offset replaced.
uint32_t replace_byte(uint32_t word, uint32_t offset, uint8_t value)
{
    return (offset & 1) ? (word & 0xFF00) | value : ((uint32_t)value << 8) | (word & 0xFF);
}

bool md_family(void) { return model_is_md_family(console_model); }

bool banked(int space) { return space >= CORE_MEMORY_PRG_RAM && space <= CORE_MEMORY_ROM; }

// The stored byte of a banked space: the 68000 keeps its memories as host words, its byte
// at offset a at a ^ 1; the 8-bit consoles' ROM is in order. Null outside the space.
uint8_t *banked_byte(int space, uint32_t address)
{
    uint32_t size = 0;
    uint8_t *bank = core_memory_bank(space, &size);
    if (!bank || address >= size) return nullptr;
    const bool swapped = space != CORE_MEMORY_ROM || md_family();
    return bank + (swapped ? address ^ 1 : address);
}

uint32_t space_size(int space)
{
    const bool md = md_family();
    switch (space) {
    case CORE_MEMORY_WORK_RAM: return md ? 0x10000 : 0x2000;
    case CORE_MEMORY_Z80_RAM: return sizeof z80_ram;
    case CORE_MEMORY_VRAM: return md ? 0x10000 : 0x4000;
    case CORE_MEMORY_CRAM: return md ? 128 : 64;
    case CORE_MEMORY_VSRAM: return 80;
    default: return 0;
    }
}

void poke_video_8bit(int space, uint32_t address, uint8_t byte)
{
    if (space == CORE_MEMORY_VRAM) {
        const uint32_t a = address & 0x3FFF;
        if (vdp.vram[a] == byte) return;
        vdp.vram[a] = byte;
        if (console_model > 0x0F) vdp_mark_dirty(a);
    } else if (space == CORE_MEMORY_CRAM) {
        ((uint8_t *)vdp.cram)[address & 0x3F] = byte;
        const int e = (int)(address >> 1) & 0x1F;
        render_update_color_m4(e, vdp.cram[e]);
        if (e == (int)(vdp_backdrop_colour_m4() | 0x10)) render_update_color_m4(0x40, vdp.cram[e]);
    }
}

void poke_video_md(int space, uint32_t address, uint8_t byte)
{
    if (space == CORE_MEMORY_VRAM) {
        const uint32_t a = address & 0xFFFE;
        const uint32_t old = vdp.vram[a] | ((uint32_t)vdp.vram[a + 1] << 8);
        const uint32_t w = replace_byte(old, address, byte);
        // The chip keeps the first words of each sprite entry aside as it writes them.
        const bool h40 = vdp_h40();
        const uint32_t mask = h40 ? 0xFC00 : 0xFE00;
        if ((a & mask) == (vdp.sprite_table_base & mask)) {
            const uint32_t c = a & (h40 ? 0x3FF : 0x1FF);
            vdp.sprite_cache[c] = (uint8_t)w;
            vdp.sprite_cache[c + 1] = (uint8_t)(w >> 8);
        }
        if (w == old) return;
        vdp.vram[a] = (uint8_t)w;
        vdp.vram[a + 1] = (uint8_t)(w >> 8);
        vdp_mark_dirty(a);
    } else if (space == CORE_MEMORY_CRAM) {
        const int n = (int)(address >> 1) & 0x3F;
        const uint32_t colour = cram_narrow(replace_byte(cram_widen(vdp.cram[n]), address, byte));
        if (colour == vdp.cram[n]) return;
        vdp.cram[n] = (uint16_t)colour;
        // Entry 0 of each palette line is transparent: it shows only as the backdrop.
        if (n & 0x0F) render_update_color_m5(n, colour);
        if (n == (int)vdp_backdrop_colour()) render_update_color_m5(0, colour);
    } else if (space == CORE_MEMORY_VSRAM) {
        const uint32_t i = (address & 0x7E) >> 1;
        vdp.vsram[i] = (uint16_t)(replace_byte(vdp.vsram[i], address, byte) & 0x7FF);
    }
}

}  // namespace

int core_memory_peek(int space, uint32_t address)
{
    if (banked(space)) {
        const uint8_t *p = banked_byte(space, address);
        return p ? *p : -1;
    }
    if (address >= space_size(space)) return -1;
    const bool md = md_family();
    const uint32_t stored = md ? address ^ 1 : address;
    switch (space) {
    case CORE_MEMORY_WORK_RAM: return work_ram[stored];
    case CORE_MEMORY_Z80_RAM: return z80_ram[address];
    case CORE_MEMORY_VRAM: return vdp.vram[stored];
    case CORE_MEMORY_CRAM:
        if (md) {
            const uint32_t w = cram_widen(vdp.cram[(address >> 1) & 0x3F]);
            return (address & 1) ? (int)(w & 0xFF) : (int)(w >> 8);
        }
        return ((const uint8_t *)vdp.cram)[address];
    case CORE_MEMORY_VSRAM: return ((const uint8_t *)vdp.vsram)[stored];
    default: return -1;
    }
}

void core_memory_poke(int space, uint32_t address, uint8_t byte)
{
    if (banked(space)) {
        if (uint8_t *p = banked_byte(space, address)) *p = byte;
        return;
    }
    if (address >= space_size(space)) return;
    const bool md = md_family();
    switch (space) {
    case CORE_MEMORY_WORK_RAM: work_ram[md ? address ^ 1 : address] = byte; return;
    case CORE_MEMORY_Z80_RAM: z80_ram[address] = byte; return;
    default:
        if (md) poke_video_md(space, address, byte);
        else poke_video_8bit(space, address, byte);
        return;
    }
}
