#include "cheat_engine.h"

#include <cstring>

#include "base/app_settings.h"
#include "cartridge/md_cart.h"
#include "cd_hw/megacd.h"
#include "cd_hw/megacd_hw.h"
#include "core/host.h"
#include "cpu_z80/z80.h"
#include "machine.h"
#include "ops/lib32x_ops.h"
#include "ops/netplay_ops.h"

CheatList cheat_list;
CheatFreezeHost cheat_freeze_host;

namespace {

CheatList &L = cheat_list;

bool is_32x(void) { return lib32x_ops.active() != 0; }
// A Mega CD that boots from its disc has no cartridge ROM.
bool megacd_disc_only(void) { return !is_32x() && console_model == MODEL_MEGA_CD && !megacd_boot_cartridge(); }

struct Rom {
    uint8_t *bytes;
    uint32_t size;
};
Rom the_rom(void)
{
    Rom r{nullptr, 0};
    if (is_32x()) {
        r.bytes = lib32x_ops.memory(LIB32X_REGION_ROM, &r.size);
    } else {
        r.bytes = cart_rom_buffer();
        r.size = cart_rom_size();
        if (r.size > MD_ROM_CAPACITY) r.size = MD_ROM_CAPACITY;
    }
    if (!r.bytes) r.size = 0;
    return r;
}

// The word of a Mega Drive family ROM that holds address, when it lies in the ROM.
uint8_t *rom_word(const Rom &rom, uint32_t address)
{
    uint32_t at = address & 0xFFFFFE;
    // The cartridge buffer is larger than any game, so an odd size's last byte has a pair.
    uint32_t limit = is_32x() ? rom.size : rom.size + 1;
    if (!rom.bytes || address >= rom.size || at + 2 > limit) return nullptr;
    return rom.bytes + at;
}
uint16_t word_at(const uint8_t *p)
{
    uint16_t w;
    std::memcpy(&w, p, 2);
    return w;
}
void word_put(uint8_t *p, uint16_t w) { std::memcpy(p, &w, 2); }

// A word put into the main core's memory as word_put leaves it at the stored offset at:
// the two host bytes in their stored order, each at its processor offset.
void core_word_put(int space, uint32_t at, uint16_t w, bool swap)
{
    uint8_t b[2];
    std::memcpy(b, &w, 2);
    for (uint32_t i = 0; i < 2; i++) core_memory_poke(space, swap ? (at + i) ^ 1 : at + i, b[i]);
}

// The slot's ROM word at a ROM word pointer: through the main core unless the 32X holds it.
void rom_word_put(uint8_t *p, uint16_t w)
{
    if (is_32x()) {
        word_put(p, w);
        return;
    }
    core_word_put(CORE_MEMORY_ROM, (uint32_t)(p - cart_rom_buffer()), w, model_is_md_family(console_model));
}

// Puts a byte in or back at a pointer rom_byte gave.
void rom_byte_put(const uint8_t *p, uint8_t byte)
{
    uint32_t at = (uint32_t)(p - cart_rom_buffer());
    core_memory_poke(CORE_MEMORY_ROM, model_is_md_family(console_model) ? at ^ 1 : at, byte);
}

// The cartridge ROM byte the Z80 sees at address. Null when the page is not mapped or maps
// anything but the game's ROM (a mapper's RAM bank, a RAM adapter): a patch there would
// overwrite the game's RAM, so it waits as a compare code waits for its bank.
uint8_t *rom_byte(uint32_t address)
{
    if (address > 0xFFFF) return nullptr;
    uint8_t *page = z80_bus.read_pages[address >> 10];
    if (!page) return nullptr;
    uint8_t *p = page + (address & 0x3FF);
    const uint8_t *rom = cart_rom_buffer();
    uint32_t size = cart_rom_size();
    if (!rom || p < rom || p >= rom + size) return nullptr;
    return p;
}

void patch_8bit(CheatEntry &e)
{
    uint8_t *p = rom_byte(e.address);
    if (!p || (e.compare && *p != (uint8_t)e.compare)) return;
    e.saved_byte = *p;
    rom_byte_put(p, (uint8_t)e.value);
    e.patched_byte = p;
}

void undo_rom_patches(void)
{
    if (!L.patches_applied) return;
    L.patches_applied = 0;
    bool machine_there = game_running && !megacd_disc_only();
    Rom rom = the_rom();
    // Last to first: where two patches cover one place the oldest byte goes back last.
    for (int i = L.count - 1; i >= 0; i--) {
        CheatEntry &e = L.entries[i];
        if (e.applied) {
            uint8_t *p = machine_there ? rom_word(rom, e.address) : nullptr;
            if (p) rom_word_put(p, e.compare);
            e.applied = 0;
        }
        if (e.patched_byte) {
            if (machine_there) rom_byte_put(e.patched_byte, e.saved_byte);
            e.patched_byte = nullptr;
        }
    }
}

bool netplay_on(void) { return netplay_ops.active() != 0; }

void log_rom_codes(const char *why, int frames)
{
    if (L.count > 0) log_printf("Cheats: ROM codes go in %s (%d frames after the start)", why, frames);
}

void write_ram(uint8_t *base, uint32_t mask, uint32_t address, uint16_t value, bool swap)
{
    if (value < 0x100) {
        uint32_t at = address & (mask + 1);
        base[swap ? at ^ 1 : at] = (uint8_t)value;
    } else {
        word_put(base + (address & mask), value);
    }
}

// The same write into one of the main core's memories, whose processor offsets are the
// stored ones with the 68000's byte order undone.
void write_core_ram(int space, uint32_t mask, uint32_t address, uint16_t value, bool swap)
{
    if (value < 0x100) core_memory_poke(space, address & (mask + 1), (uint8_t)value);
    else core_word_put(space, address & mask, value, swap);
}

void apply_ram_code(const CheatEntry &e)
{
    uint32_t a = e.address;
    if ((a >> 24) == 0x06) {
        uint32_t size = 0;
        uint8_t *sdram = lib32x_ops.memory(LIB32X_REGION_SDRAM, &size);
        if (!sdram || size < 0x40000) return;
        write_ram(sdram, 0x3FFFE, a, e.value, true);
        return;
    }
    bool swap = is_32x() || model_is_md_family(console_model);  // the 68000's byte order
    switch ((a >> 20) & 0xF) {
    case 0x0: write_core_ram(CORE_MEMORY_PRG_RAM, 0x7FFFE, a, e.value, swap); return;
    case 0x2:
        if (!(megacd_hw.regs[MCD_REG_MEMORY] & MCD_MODE_1M)) {
            write_core_ram(CORE_MEMORY_WORD_RAM, 0x3FFFE, a, e.value, swap);
        } else if (!(a & 0x20000)) {
            // The 128 KB bank the main CPU sees.
            write_core_ram(CORE_MEMORY_WORD_RAM, 0x1FFFE, a, e.value, swap);
        }
        return;
    default:
        if (is_32x()) {
            uint32_t size = 0;
            uint8_t *ram = lib32x_ops.memory(LIB32X_REGION_RAM, &size);
            if (ram && size >= 0x10000) write_ram(ram, 0xFFFE, a, e.value, swap);
        } else {
            write_core_ram(CORE_MEMORY_WORK_RAM, 0xFFFE, a, e.value, swap);
        }
        return;
    }
}

void write_frozen_values(void)
{
    if (!cheat_freeze_host.count || !cheat_freeze_host.entry) return;
    int n = cheat_freeze_host.count();
    for (int i = 0; i < n; i++) {
        const CheatFreeze *f = cheat_freeze_host.entry(i);
        if (!f) continue;
        if ((f->kind == CHEAT_MEMORY_PRG_RAM || f->kind == CHEAT_MEMORY_WORD_RAM) && !megacd_disc_only()) continue;
        if (f->kind == CHEAT_MEMORY_SDRAM && !is_32x()) continue;
        if (f->two_bytes) {
            if (cheat_freeze_host.write_value) cheat_freeze_host.write_value(f->kind, f->offset, f->value);
        } else if (cheat_freeze_host.write_byte) {
            cheat_freeze_host.write_byte(f->kind, f->offset, (uint8_t)f->value);
        }
    }
}

}  // namespace

int cheats_add(const char *code, const char *description)
{
    if (!code || !*code || L.count >= CHEATS_MAX) return -1;
    char normal[CHEAT_CODE_SIZE];
    cheat_normalize_code(code, normal);
    if (!normal[0]) return -1;
    undo_rom_patches();
    int highest = 0;
    for (int i = 0; i < L.count; i++)
        if (L.entries[i].number > highest) highest = L.entries[i].number;
    CheatEntry &e = L.entries[L.count];
    std::memset(&e, 0, sizeof e);
    std::memcpy(e.code, normal, sizeof normal);
    const char *name = description && *description ? description : "Unnamed";
    std::strncpy(e.description, name, sizeof e.description - 1);
    e.enabled = 1;
    e.number = highest + 1;
    int index = L.count++;
    if (!L.batch) cheats_rebuild();
    return index;
}

void cheats_remove_at(int index)
{
    if (index < 0 || index >= L.count) return;
    undo_rom_patches();
    std::memmove(&L.entries[index], &L.entries[index + 1], sizeof(CheatEntry) * (size_t)(L.count - index - 1));
    L.count--;
    cheats_rebuild();
}

void cheats_set_enabled(int index, int on)
{
    if (index < 0 || index >= L.count) return;
    int32_t flag = on ? 1 : 0;
    if (L.entries[index].enabled == flag) return;
    undo_rom_patches();
    L.entries[index].enabled = flag;
    if (!L.batch) cheats_rebuild();
}

void cheats_clear(void)
{
    undo_rom_patches();
    L.count = 0;
    L.ram_count = L.rom_count = 0;
}

int cheats_count(void) { return L.count; }

void cheats_remove_patches(void)
{
    undo_rom_patches();
    L.ram_count = L.rom_count = 0;
}

void cheats_delay_rom_codes(void) { L.rom_delay = CHEATS_ROM_WAIT; }

void cheats_rebuild(void)
{
    undo_rom_patches();
    L.ram_count = L.rom_count = 0;
    bool running = game_running != 0;
    for (int i = 0; i < L.count; i++) {
        CheatEntry &e = L.entries[i];
        e.patched_byte = nullptr;
        e.applied = 0;
        uint32_t a = 0;
        uint16_t v = 0;
        uint8_t k = 0;
        e.valid = running && cheat_decode(e.code, &a, &v, &k) ? 1 : 0;
        if (e.valid) {
            e.address = a;
            e.value = v;
            e.compare = k;
        }
    }
    if (!running || !app_settings.cheats_enabled) return;
    bool md = is_32x() || model_is_md_family(console_model);
    bool cartridge = !megacd_disc_only();
    Rom rom = the_rom();
    for (int i = 0; i < L.count; i++) {
        CheatEntry &e = L.entries[i];
        if (!e.enabled || !e.valid) continue;
        if ((e.address >> 24) == 0x06) {
            uint32_t size = 0;
            if (is_32x() && lib32x_ops.memory(LIB32X_REGION_SDRAM, &size)) L.active_index[L.ram_count++] = (uint16_t)i;
        } else if (e.address > 0xFEFFFF) {
            L.active_index[L.ram_count++] = (uint16_t)i;
        } else if (cartridge) {
            if (L.rom_delay > 0 || !rom.bytes || e.address >= rom.size) continue;
            if (md) {
                uint8_t *p = rom_word(rom, e.address);
                if (!p) continue;
                e.compare = word_at(p);
                rom_word_put(p, e.value);
                e.applied = 1;
            } else {
                L.rom_count++;
                L.active_index[CHEATS_MAX - L.rom_count] = (uint16_t)i;
                patch_8bit(e);
            }
        } else if (e.address <= 0x7FFFF || (e.address >= 0x200000 && e.address <= 0x23FFFF)) {
            L.active_index[L.ram_count++] = (uint16_t)i;
        }
    }
    L.patches_applied = 1;
}

void cheats_apply_frame(void)
{
    if (L.rom_delay > 0) {
        L.rom_delay--;
        if (L.rom_delay <= CHEATS_ROM_WAIT - CHEATS_ROM_EARLY) {
            if (!netplay_on() && (input_state.pad[0] || input_state.pad[4])) {
                log_rom_codes("after a button press", CHEATS_ROM_WAIT - L.rom_delay);
                L.rom_delay = 0;
                cheats_rebuild();
            } else if (L.rom_delay == 0) {
                log_rom_codes("after the waiting time", CHEATS_ROM_WAIT);
                cheats_rebuild();
            }
        }
    }
    // Frozen values are Cheat Search's own: not while any netplay session exists.
    if (netplay_ops.state() == 0) write_frozen_values();
    for (int i = L.ram_count - 1; i >= 0; i--) apply_ram_code(L.entries[L.active_index[i]]);
}

void cheats_reapply_rom_patches(void)
{
    // Every byte goes back first, from the last added (lowest slot) to the first, so that
    // two patches of one byte still put the ROM's own byte back; then the patches go in
    // again in list order through the new pages.
    uint16_t *rom_list = L.active_index + CHEATS_MAX - L.rom_count;
    for (int n = 0; n < L.rom_count; n++) {
        CheatEntry &e = L.entries[rom_list[n]];
        if (e.patched_byte) {
            rom_byte_put(e.patched_byte, e.saved_byte);
            e.patched_byte = nullptr;
        }
    }
    for (int n = L.rom_count - 1; n >= 0; n--) patch_8bit(L.entries[rom_list[n]]);
}

uint32_t cheats_fingerprint(void)
{
    if (!app_settings.cheats_enabled) return 0;
    uint32_t sum = 0;
    for (int i = 0; i < L.count; i++) {
        const CheatEntry &e = L.entries[i];
        if (!e.enabled || !e.valid) continue;
        uint32_t h = 0x811C9DC5u;
        for (const char *p = e.code; *p; p++) h = (h ^ (uint8_t)*p) * 16777619u;
        sum += h | 1;
    }
    return sum;
}
