#include "memory_spaces.h"

#include <cstring>

#include "cartridge/md_cart.h"
#include "core.h"
#include "cd_hw/megacd_hw.h"
#include "cpu_68000/cpu68k.h"
#include "cpu_z80/z80.h"
#include "machine.h"
#include "cd_hw/megacd.h"
#include "ops/notice_ops.h"
#include "ops/lib32x_ops.h"
#include "vdp.h"

namespace {

// Kinds 11 and 12: one buffer, overwritten by each lookup.
uint8_t register_snapshot[72];

bool game_32x(void) { return memory_game_32x(); }

MemorySpace space(uint8_t *base, uint32_t size, bool swapped, bool writable)
{
    MemorySpace s{nullptr, 0, 0, 0};
    if (!base || !size) return s;
    s.base = base;
    s.size = size;
    s.byte_swapped = swapped ? 1 : 0;
    s.writable = writable ? 1 : 0;
    return s;
}

MemorySpace library_space(int region, bool swapped, uint32_t limit)
{
    uint32_t size = 0;
    uint8_t *base = lib32x_ops.memory(region, &size);
    if (size > limit) size = limit;
    return space(base, size, swapped, true);
}

void put_be(uint8_t *p, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; i++) p[i] = (uint8_t)(value >> (8 * (bytes - 1 - i)));
}

MemorySpace register_space(int cpu)
{
    uint32_t r[CPU_REGISTERS_ROOM];
    int n = cpu_registers_read(cpu, r);
    if (n < CPU68K_REG_SR + 1) return space(nullptr, 0, false, false);
    uint8_t *p = register_snapshot;
    if (cpu == REGS_CPU_68K) {
        for (int i = 0; i <= CPU68K_REG_SR; i++) put_be(p + 4 * i, r[i], 4);
        return space(p, 72, false, !game_32x());
    }
    for (int i = 0; i < 12; i++) put_be(p + 2 * i, r[i], 2);
    for (int i = 0; i < 6; i++) p[24 + i] = (uint8_t)r[12 + i];
    return space(p, 30, false, false);
}

uint8_t *word_ram_bank(void)
{
    if (!(megacd_hw.regs[MCD_REG_MEMORY] & MCD_MODE_1M)) return megacd_hw.word_ram_2m;
    uint32_t block = megacd_boot_cartridge() ? 0x60 : 0x20;
    return (uint8_t *)cpu68k_main_state.memory_map[block].base;
}

void write_68k_register(int64_t offset, int value)
{
    uint32_t r[CPU_REGISTERS_ROOM];
    if (cpu_registers_read(REGS_CPU_68K, r) < 18 || offset > 71) return;
    int index = (int)(offset >> 2);
    int shift = 8 * (3 - (int)(offset & 3));
    uint32_t merged = (r[index] & ~(0xFFu << shift)) | ((uint32_t)(value & 0xFF) << shift);
    cpu68k_main_write_register(index, merged);
}

// The main core's own space of a kind the debugger shows.
int core_space(int kind)
{
    switch (kind) {
    case MEM_RAM: return CORE_MEMORY_WORK_RAM;
    case MEM_Z80_RAM: return CORE_MEMORY_Z80_RAM;
    case MEM_VRAM: return CORE_MEMORY_VRAM;
    case MEM_CRAM: return CORE_MEMORY_CRAM;
    case MEM_PRG_RAM: return CORE_MEMORY_PRG_RAM;
    case MEM_WORD_RAM: return CORE_MEMORY_WORD_RAM;
    default: return CORE_MEMORY_VSRAM;
    }
}

}  // namespace

bool memory_game_32x(void) { return lib32x_ops.active() != 0; }
bool memory_big_endian(void) { return memory_game_32x() || model_is_md_family(console_model); }

MemorySpace memory_space_get(int kind)
{
    bool md = model_is_md_family(console_model) || game_32x();
    switch (kind) {
    case MEM_RAM: return space(work_ram, md ? 0x10000 : 0x2000, md, true);
    case MEM_Z80_RAM: return space(z80_ram, sizeof z80_ram, false, true);
    case MEM_VRAM:
        if (game_32x()) return library_space(LIB32X_REGION_VRAM, true, 0xFFFFFFFF);
        return space(vdp.vram, md ? 0x10000 : 0x4000, md, true);
    case MEM_CRAM:
        if (game_32x()) return library_space(LIB32X_REGION_CRAM, true, 0xFFFFFFFF);
        return space((uint8_t *)vdp.cram, md ? 128 : 64, md, true);
    case MEM_VSRAM:
        if (game_32x()) return library_space(LIB32X_REGION_VSRAM, true, 80);
        return space((uint8_t *)vdp.vsram, 80, md, true);
    case MEM_ROM: {
        uint32_t size = cart_rom_size();
        if (size > MD_ROM_CAPACITY) size = MD_ROM_CAPACITY;
        return space(cart_rom_buffer(), size, md, true);
    }
    case MEM_PRG_RAM:
        if (console_model != MODEL_MEGA_CD) break;
        return space(megacd_hw.prg_ram, MEGACD_PRG_RAM_SIZE, true, true);
    case MEM_WORD_RAM:
        if (console_model != MODEL_MEGA_CD) break;
        return space(word_ram_bank(),
                     (megacd_hw.regs[MCD_REG_MEMORY] & MCD_MODE_1M) ? MEGACD_WORD_RAM_1M_SIZE : MEGACD_WORD_RAM_SIZE,
                     true, true);
    case MEM_32X_RAM:
    case MEM_32X_ROM:
    case MEM_32X_SDRAM:
        if (!game_32x()) break;
        return library_space(kind == MEM_32X_RAM   ? LIB32X_REGION_RAM
                             : kind == MEM_32X_ROM ? LIB32X_REGION_ROM
                                                   : LIB32X_REGION_SDRAM,
                             true, 0xFFFFFFFF);
    case MEM_68K_REGS: return register_space(REGS_CPU_68K);
    case MEM_Z80_REGS: return register_space(REGS_CPU_Z80);
    case MEM_VDP_REGS:
        if (game_32x()) return library_space(LIB32X_REGION_VDP_REGS, false, 0xFFFFFFFF);
        return space(vdp.regs, sizeof vdp.regs, false, true);
    default: break;
    }
    return space(nullptr, 0, false, false);
}

int memory_space_read(int kind, int64_t offset)
{
    MemorySpace s = memory_space_get(kind);
    if (!s.base || offset < 0 || offset >= (int64_t)s.size) return -1;
    if (kind == MEM_CRAM && !game_32x()) return core_memory_peek(CORE_MEMORY_CRAM, (uint32_t)offset);
    return s.base[s.byte_swapped ? (offset ^ 1) : offset];
}

void memory_space_write(int kind, int64_t offset, int value)
{
    MemorySpace s = memory_space_get(kind);
    if (!s.base || !s.writable || offset < 0 || offset >= (int64_t)s.size) return;
    value &= 0xFF;
    switch (kind) {
    case MEM_VDP_REGS: vdp_set_register((int)(offset & 0x1F), value); return;
    case MEM_68K_REGS: write_68k_register(offset, value); return;
    case MEM_RAM:
    case MEM_Z80_RAM:
        if (game_32x()) break;
        core_memory_poke(core_space(kind), (uint32_t)offset, (uint8_t)value);
        return;
    case MEM_VRAM:
    case MEM_CRAM:
    case MEM_VSRAM:
        if (game_32x()) {
            int region = kind == MEM_VRAM   ? LIB32X_REGION_VRAM
                         : kind == MEM_CRAM ? LIB32X_REGION_CRAM
                                            : LIB32X_REGION_VSRAM;
            lib32x_ops.poke_vdp(region, (uint32_t)offset, (uint8_t)value);
        } else {
            core_memory_poke(core_space(kind), (uint32_t)offset, (uint8_t)value);
        }
        return;
    case MEM_ROM:
        if (game_32x()) break;
        core_memory_poke(CORE_MEMORY_ROM, (uint32_t)offset, (uint8_t)value);
        return;
    case MEM_PRG_RAM:
    case MEM_WORD_RAM: core_memory_poke(core_space(kind), (uint32_t)offset, (uint8_t)value); return;
    default: break;
    }
    s.base[s.byte_swapped ? (offset ^ 1) : offset] = (uint8_t)value;
}

uint32_t memory_space_size(int kind) { return memory_space_get(kind).size; }

const char *memory_kind_name(int kind)
{
    static const char *const names[MEMORY_KIND_COUNT] = {
        "68000 RAM",       "Z80 RAM",          "VRAM",      "CRAM (Colors)", "VSRAM (Scroll)",   "ROM",
        "Mega CD PRG-RAM", "Mega CD Word RAM", "68000 RAM", "ROM",           "32X SDRAM (SH-2)", "68000 Registers",
        "Z80 Registers",   "VDP Registers",
    };
    if (kind < 0 || kind >= MEMORY_KIND_COUNT) return "";
    if (kind == MEM_RAM && !model_is_md_family(console_model) && !game_32x()) return "RAM";
    return names[kind];
}

uint32_t memory_kind_base_address(int kind)
{
    switch (kind) {
    case MEM_RAM: return (model_is_md_family(console_model) || game_32x()) ? 0xFF0000 : 0xC000;
    case MEM_Z80_RAM: return 0xA00000;
    case MEM_WORD_RAM: return 0x200000;
    case MEM_32X_RAM: return 0xFF0000;
    case MEM_32X_SDRAM: return 0x6000000;
    default: return 0;
    }
}

void pattern_cache_mark_dirty(uint32_t address) { vdp_mark_dirty(address); }

int cpu_registers_read(int cpu, uint32_t *out)
{
    if (game_32x()) {
        int n = lib32x_ops.registers(cpu, out, CPU_REGISTERS_ROOM);
        if (cpu == REGS_CPU_Z80 && n == 18) {
            // The library keeps F in the high byte.
            out[2] = ((out[2] & 0xFF) << 8) | ((out[2] >> 8) & 0xFF);
            out[8] = ((out[8] & 0xFF) << 8) | ((out[8] >> 8) & 0xFF);
        }
        return n < 0 ? -1 : n;
    }
    if (cpu == REGS_CPU_68K) {
        if (!model_is_md_family(console_model)) return -1;
        for (int i = CPU68K_REG_D0; i <= CPU68K_REG_SR; i++) out[i] = cpu68k_main_read_register(i);
        return CPU68K_REG_SR + 1;
    }
    if (cpu != REGS_CPU_Z80) return -1;
    const Z80State &z = z80_state;
    const uint32_t pairs[12] = {z.pc, z.sp, z.af, z.bc, z.de, z.hl, z.ix, z.iy, z.af2, z.bc2, z.de2, z.hl2};
    for (int i = 0; i < 12; i++) out[i] = pairs[i] & 0xFFFF;
    out[12] = (uint32_t)((z.r & 0x7F) | (z.r2 & 0x80));
    out[13] = z.i;
    out[14] = z.im;
    out[15] = z.iff1;
    out[16] = z.iff2;
    out[17] = z.halt;
    return 18;
}

void vdp_set_register(int reg, int value)
{
    if (game_32x()) {
        if (!lib32x_ops.set_vdp_register(reg, value))
            notice_ops.notify("The 32X library cannot set a video register: use the Plugins folder of the newest zip");
        return;
    }
    core_vdp_register_set(reg, (uint8_t)value);
}
