// Game Genie and Action Replay: their ROMs at bank $00, their registers, and the
// ROM words they patch and put back.
#include "adaptors.h"

#include <cstring>

#include "base/bus_banks.h"
#include "base/host.h"
#include "cpu68k.h"
#include "md_cart.h"

GameGenieState game_genie;
ActionReplayState action_replay;

namespace {

Cpu68kMapEntry &bank(uint32_t n) { return cpu68k_main_state.memory_map[n]; }
uint16_t *addon_base(void) { return reinterpret_cast<uint16_t *>(md_cart.addon_rom); }

// Patch addresses are byte addresses of the cartridge; words sit on even offsets.
uint16_t rom_word(uint32_t address)
{
    uint16_t w;
    std::memcpy(&w, md_cart.rom + ((address & ~1u) % MD_ROM_CAPACITY), 2);
    return w;
}
void rom_word_put(uint32_t address, uint16_t w)
{
    std::memcpy(md_cart.rom + ((address & ~1u) % MD_ROM_CAPACITY), &w, 2);
}

void swap_words(uint8_t *p, uint32_t size)
{
    // The file has the high byte of each word first, while the memory map reads host-order words.
    for (uint32_t i = 0; i + 1 < size; i += 2) {
        const uint8_t t = p[i];
        p[i] = p[i + 1];
        p[i + 1] = t;
    }
}

int32_t read_addon_file(const char *name, uint32_t max_size)
{
    const char *path = path_resolve(name);
    if (!path) return 0;
    char ext[4] = {0};
    return game_file_read(path, md_cart.addon_rom, max_size, ext);
}

void cartridge_at_bank0(void)
{
    Cpu68kMapEntry &e = bank(0);
    e.base = reinterpret_cast<uint16_t *>(md_cart.rom);
    // Register handlers that gg_control may have set must go as well. The write handlers stay, so
    // the Game Genie's registers can be written until the lock.
    e.read8 = nullptr;
    e.read16 = nullptr;
}

// Game Genie ------------------------------------------------------------------

void gg_restore(void)
{
    // Backwards, because two codes may hit one word: the later one's old value is then the earlier
    // one's patch, and undoing it first brings the original back.
    for (int i = 5; i >= 0; --i)
        if (game_genie.regs[0] & (1u << i)) rom_word_put(game_genie.addr[i], game_genie.old[i]);
}

void gg_control(uint16_t v)
{
    Cpu68kMapEntry &e = bank(0);
    if (v & 0x400) {
        cartridge_at_bank0();
    } else {
        e.base = addon_base();
        e.read8 = (v & 0x200) ? game_genie_read8 : nullptr;
        e.read16 = (v & 0x200) ? game_genie_read16 : nullptr;
    }
    // Bit 8 is the lock: without it only the mapping changes and no code is taken.
    if (!(v & 0x100)) return;
    for (int i = 0; i < 6; ++i) {
        const uint16_t *r = &game_genie.regs[2 + 3 * i];
        // Code i sits in registers 2+3i to 4+3i: 0x0012 and 0x3456 in the first two give address
        // 0x123456, and the third is the new word.
        game_genie.addr[i] = (uint32_t(r[0] & 0x3F) << 16) + r[1];
        game_genie.data[i] = r[2];
    }
    // After the lock, writes to bank $00 no longer reach the registers, so regs[0] keeps the
    // enable bits gg_restore relies on.
    e.write8 = mem68k_write8_unused;
    e.write16 = mem68k_write16_unused;
    for (int i = 0; i < 6; ++i) {
        if (v & (1u << i)) {
            game_genie.old[i] = rom_word(game_genie.addr[i]);
            rom_word_put(game_genie.addr[i], game_genie.data[i]);
        }
    }
}

void gg_after_write(uint32_t reg)
{
    // Register 1 reads back with bit 0 set whatever was written. A write to register 0 acts at
    // once, even if just one byte of it changed.
    if (reg == 1) game_genie.regs[1] |= 1;
    else if (reg == 0) gg_control(game_genie.regs[0]);
}

// Action Replay ---------------------------------------------------------------

void ar_remove(void)
{
    if (action_replay.applied) {
        for (int i = 0; i < 4; ++i) rom_word_put(action_replay.addr[i], action_replay.old[i]);
        action_replay.applied = 0;
    }
}

void ar_switch_on(void)
{
    ActionReplayState &a = action_replay;
    // Switching on twice would save already patched words as the originals.
    if (a.sw == 1) return;
    // Register 3 is skipped: action_replay_reg_write watches it for 0xFFFF.
    static const int patch_reg[4] = {0, 4, 7, 10};
    for (int i = 0; i < 4; ++i) {
        const uint16_t *r = &a.regs[patch_reg[i]];
        a.data[i] = r[0];
        // Bits 8 to 13 of the third register become bits 16 to 21 of a word address, then doubled
        // to bytes: 0x0100 with 0x1234 gives 0x11234, so byte 0x22468.
        a.addr[i] = ((uint32_t(r[2] * 256u) & 0x3F0000) | r[1]) * 2;
    }
    for (int i = 0; i < 4; ++i) {
        a.old[i] = rom_word(a.addr[i]);
        rom_word_put(a.addr[i], a.data[i]);
    }
    a.applied = 1;
    a.sw = 1;
}

void ar_switch_off(uint8_t position)
{
    ActionReplayState &a = action_replay;
    if (a.sw == 1) ar_remove();
    a.sw = (position == 2 && a.type != 2) ? 2 : 0;
}

void ar_clear_codes(void)
{
    ActionReplayState &a = action_replay;
    std::memset(a.regs, 0, sizeof a.regs);
    std::memset(a.old, 0, sizeof a.old);
    std::memset(a.data, 0, sizeof a.data);
    std::memset(a.addr, 0, sizeof a.addr);
}

}  // namespace

void game_genie_init(void)
{
    game_genie.enabled = 0;
    if (read_addon_file("BIOS\\ggenie.bin", 0x8000) <= 0) return;
    // Swapped before the copy, so both 32 KB halves of the bank hold the same host-order words.
    swap_words(md_cart.addon_rom, 0x8000);
    std::memcpy(md_cart.addon_rom + 0x8000, md_cart.addon_rom, 0x8000);
    game_genie.enabled = 1;
}

void game_genie_reset(int hard)
{
    if (!game_genie.enabled) return;
    // Needs regs[0], addr and old intact, hence before the clearing; a soft reset keeps the
    // registers.
    gg_restore();
    if (hard) {
        std::memset(game_genie.regs, 0, sizeof game_genie.regs);
        std::memset(game_genie.old, 0, sizeof game_genie.old);
        std::memset(game_genie.data, 0, sizeof game_genie.data);
        std::memset(game_genie.addr, 0, sizeof game_genie.addr);
    }
    Cpu68kMapEntry &e = bank(0);
    e.base = addon_base();
    e.read8 = nullptr;
    e.read16 = nullptr;
    e.write8 = game_genie_write8;
    e.write16 = game_genie_write16;
}

void game_genie_shutdown(void)
{
    if (!game_genie.enabled) return;
    gg_restore();
    game_genie.enabled = 0;
}

void game_genie_write16(uint32_t address, uint32_t data)
{
    const uint32_t reg = (address >> 1) & 31;
    game_genie.regs[reg] = uint16_t(data);
    gg_after_write(reg);
}

void game_genie_write8(uint32_t address, uint32_t data)
{
    const uint32_t reg = (address >> 1) & 31;
    uint16_t &r = game_genie.regs[reg];
    r = (address & 1) ? uint16_t((r & 0xFF00) | (data & 0xFF)) : uint16_t((r & 0x00FF) | ((data & 0xFF) << 8));
    gg_after_write(reg);
}

uint32_t game_genie_read16(uint32_t address) { return game_genie.regs[(address >> 1) & 31]; }

uint32_t game_genie_read8(uint32_t address)
{
    const uint16_t r = game_genie.regs[(address >> 1) & 31];
    return (address & 1) ? (r & 0xFF) : (r >> 8);
}

void action_replay_init(void)
{
    ActionReplayState &a = action_replay;
    a.type = 0;
    a.sw = 0;
    a.applied = 0;
    a.position = 1;
    const int32_t got = read_addon_file("BIOS\\areplay.bin", 0x10000);
    if (got <= 0) return;
    if (uint32_t(got) < 0x10000) std::memset(md_cart.addon_rom + got, 0xFF, 0x10000 - uint32_t(got));
    const uint8_t *f = md_cart.addon_rom;
    // The signatures are compared in file order, so this must come before swap_words.
    if (std::memcmp(f + 0x120, "ACTION REPLAY   ", 16) == 0) {
        a.type = 2;
        std::memcpy(md_cart.addon_rom + 0x8000, md_cart.addon_rom, 0x8000);
        bank(0x01).write16 = action_replay_reg_write;
    } else if (f[1] == 0x42 && std::memcmp(f + 0x120, "ACTION REPLAY 2 ", 16) == 0) {
        a.type = 0x12;
        bank(0x01).write16 = action_replay_reg_write;
    } else if (f[1] == 0x60 && std::memcmp(f + 0x3C6, "ACTION REPLAY II", 16) == 0) {
        a.type = 0x22;
        bank(0x10).write16 = action_replay_exit_write;
    } else {
        return;
    }
    // The RAM bank is named by the file; banks $00 and $01 hold the adaptor itself.
    if (f[1] < 2) {
        swap_words(md_cart.addon_rom, 0x10000);
        return;
    }
    // Byte 1 holds bits 16 to 23 of the 68000's initial stack pointer, so a file with 0x42 there
    // gets its RAM at bank $42. It must be read before the swap moves it.
    Cpu68kMapEntry &ram = bank(f[1]);
    ram.base = reinterpret_cast<uint16_t *>(a.ram);
    ram.read8 = nullptr;
    ram.read16 = nullptr;
    ram.write16 = nullptr;
    ram.write8 = action_replay_ram_write8;
    swap_words(md_cart.addon_rom, 0x10000);
}

void action_replay_reset(int hard)
{
    ActionReplayState &a = action_replay;
    if (!a.type) return;
    // A soft reset acts only in the trainer position; otherwise codes and mapping stay.
    if (!hard && a.sw != 2) return;
    // Put the patched words back before forgetting them.
    ar_remove();
    if (a.sw == 1) a.sw = 0;
    ar_clear_codes();
    Cpu68kMapEntry &e = bank(0);
    e.base = addon_base();
    e.read8 = nullptr;
    e.read16 = nullptr;
    if (hard) std::memset(a.ram, 0xFF, sizeof a.ram);
}

void action_replay_set_switch(uint8_t position)
{
    ActionReplayState &a = action_replay;
    a.position = position <= 2 ? position : 0;
    if (!a.type) return;
    if (a.position == 1) ar_switch_on();
    else ar_switch_off(a.position);
}

void action_replay_reg_write(uint32_t address, uint32_t data)
{
    ActionReplayState &a = action_replay;
    const uint32_t offset = address & 0xFFFF;
    if (offset >= 26) return;
    a.regs[offset >> 1] = uint16_t(data);
    if (a.regs[3] != 0xFFFF) return;
    // The adaptor's program is done: codes go in by the switch, the cartridge takes bank $00.
    if (a.position == 1) {
        // ar_switch_on returns at once while sw is 1, so the old patches come off first and the
        // new codes can be taken.
        ar_switch_off(0);
        ar_switch_on();
    }
    cartridge_at_bank0();
}

void action_replay_exit_write(uint32_t address, uint32_t data)
{
    if ((address & 0xFF) == 0x78 && (data & 0xFFFF) == 0xFFFF) cartridge_at_bank0();
}

void action_replay_ram_write8(uint32_t address, uint32_t data)
{
    // Both bytes of the word get the value: a write to offset 0x1235 fills 0x1234 and 0x1235.
    const uint32_t offset = address & 0xFFFE;
    action_replay.ram[offset] = uint8_t(data);
    action_replay.ram[offset + 1] = uint8_t(data);
}

void action_replay_shutdown(void)
{
    ActionReplayState &a = action_replay;
    if (!a.type) return;
    ar_remove();
    a.sw = 0;
    a.type = 0;
}
