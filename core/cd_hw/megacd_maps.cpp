// The main CPU's Mega CD area and the sub CPU's map, and the handlers of the sub CPU's
// banks that are not plain memory.
#include "megacd_maps.h"

#include "base/bus_banks.h"
#include "cpu_68000/cpu68k.h"
#include "gate_array.h"
#include "gfx_asic.h"
#include "megacd_hw.h"
#include "megacd_regs.h"

namespace {

// Points the 64 KB banks of both 68000s at the Mega CD's memories and supplies handlers for
// sub-CPU banks that are not plain memory. The init function lays down the fixed banks and ends
// with the main CPU owning 2M word RAM; the three word RAM functions then re-point the banks when
// mode or owner changes. The two copy functions move data and leave the maps alone, so a change of
// mode takes both a copy and a map call. Main banks count from cd_area_bank.
uint16_t *words(uint8_t *bytes) { return reinterpret_cast<uint16_t *>(bytes); }

// PRG-RAM banks 0 and 1: nothing below WP x 512 bytes is written.
bool protected_offset(uint32_t address) { return (address & 0x7FFFF) < (uint32_t)mcd_reg_high(MCD_REG_MEMORY) * 512u; }

// A write below the limit is dropped silently. With a protect byte of 2 the limit is 1024, so
// offset 0x3FF is refused and 0x400 is stored.
void prg_write8(uint32_t address, uint32_t data)
{
    if (!protected_offset(address)) megacd_hw.prg_ram[(address & 0x7FFFF) ^ 1] = (uint8_t)data;
}
void prg_write16(uint32_t address, uint32_t data)
{
    // The limit is a multiple of 512, so a word lies wholly on one side of it and one test is
    // enough.
    if (!protected_offset(address)) words(megacd_hw.prg_ram)[(address & 0x7FFFF) >> 1] = (uint16_t)data;
}

// 2M word RAM held by the main CPU: the sub CPU's access waits for the hand-over.
uint32_t abort_read8(uint32_t address)
{
    cpu68k_sub_abort_instruction(address, 0);
    return 0xFF;
}
uint32_t abort_read16(uint32_t address)
{
    cpu68k_sub_abort_instruction(address, 0);
    return 0xFFFF;
}
void abort_write8(uint32_t address, uint32_t) { cpu68k_sub_abort_instruction(address, 1); }
void abort_write16(uint32_t address, uint32_t) { cpu68k_sub_abort_instruction(address, 1); }

uint32_t pc_read8(uint32_t) { return mcd_sub_pc_word() >> 8; }
uint32_t pc_read16(uint32_t) { return mcd_sub_pc_word(); }
void ignore_write(uint32_t, uint32_t) {}

// Backup RAM: one byte per word, on the odd addresses.
uint8_t &backup_byte(uint32_t address) { return megacd_hw.backup_ram[(address >> 1) & 0x1FFF]; }
uint32_t backup_read8(uint32_t address) { return (address & 1) ? backup_byte(address) : 0xFF; }
// Address 3 reaches entry 1. The 13-bit index makes the 8 KB repeat every 16 KB of addresses.
uint32_t backup_read16(uint32_t address) { return 0xFF00u | backup_byte(address); }
void backup_write8(uint32_t address, uint32_t data)
{
    if (address & 1) backup_byte(address) = (uint8_t)data;
}
void backup_write16(uint32_t address, uint32_t data) { backup_byte(address) = (uint8_t)data; }

Cpu68kMapEntry entry(uint16_t *base, uint32_t (*r8)(uint32_t), uint32_t (*r16)(uint32_t),
                     void (*w8)(uint32_t, uint32_t), void (*w16)(uint32_t, uint32_t))
{
    return Cpu68kMapEntry{base, r8, r16, w8, w16};
}

// The low two bits pick the quarter, so main banks 32-35 and sub banks 8-11 both give 0-3, and sub
// banks 12 and 13 give 0 and 1.
uint16_t *word_ram_2m(uint32_t k) { return words(megacd_hw.word_ram_2m + (k & 3) * 0x10000); }

void sub_pc_banks(void)
{
    // Data reads here ignore base, but mcd_sub_pc_word needs it when the program counter lies in
    // one of these banks.
    for (uint32_t k = 12; k < 14; k++)
        mcd_sub_bank_set(k, entry(word_ram_2m(k), pc_read8, pc_read16, ignore_write, ignore_write));
}

void main_word_ram_2m(bool direct)
{
    for (uint32_t rel = 32; rel < 36; rel++) {
        if (direct) {
            megacd_main_bank_direct(rel, word_ram_2m(rel));
        } else {
            // base keeps naming the word RAM quarter even while the main CPU's accesses get the
            // open bus.
            cpu68k_main_state.memory_map[(megacd_hw.cd_area_bank + rel) & 0xFF].base = word_ram_2m(rel);
            megacd_main_bank_open_bus(rel);
        }
    }
}

}  // namespace

uint32_t mcd_sub_pc_word(void)
{
    // The lookup goes by base and bypasses the handlers. A pc of 0x0C0102 takes word 0x81 of bank
    // 0x0C; a bank without a base gives 0xFFFF.
    const uint32_t pc = cpu68k_sub_state.pc;
    const Cpu68kMapEntry &e = cpu68k_sub_state.memory_map[(pc >> 16) & 0xFF];
    return e.base ? e.base[(pc & 0xFFFF) >> 1] : 0xFFFF;
}

void mcd_sub_bank_set(uint32_t k, const Cpu68kMapEntry &e)
{
    // Bank 9 fills entries 0x09, 0x19 and so on to 0xF9, which keeps all copies alike.
    for (uint32_t copy = 0; copy < 0x100; copy += 0x10) cpu68k_sub_state.memory_map[copy + (k & 15)] = e;
}

void mcd_maps_word_ram_2m_main(void)
{
    main_word_ram_2m(true);
    for (uint32_t k = 8; k < 12; k++)
        mcd_sub_bank_set(k, entry(word_ram_2m(k), abort_read8, abort_read16, abort_write8, abort_write16));
    sub_pc_banks();
}

void mcd_maps_word_ram_2m_sub(void)
{
    main_word_ram_2m(false);
    megacd_sub_word_ram_direct();
    sub_pc_banks();
}

void mcd_maps_word_ram_1m(int ret)
{
    uint8_t *main_bank = megacd_hw.word_ram_1m[ret ? 1 : 0];
    uint8_t *sub_bank = megacd_hw.word_ram_1m[ret ? 0 : 1];
    for (uint32_t rel = 32; rel < 34; rel++) megacd_main_bank_direct(rel, words(main_bank + (rel & 1) * 0x10000));
    // These two banks show the same 128 KB as the two before them, but through the cell-image
    // handlers; base still names the raw memory.
    for (uint32_t rel = 34; rel < 36; rel++) {
        cpu68k_main_state.memory_map[(megacd_hw.cd_area_bank + rel) & 0xFF].base =
            words(main_bank + (rel & 1) * 0x10000);
        megacd_main_bank_set(rel, nullptr, gfx_cell_image_read8, gfx_cell_image_read16, gfx_cell_image_write8,
                             gfx_cell_image_write16,
                             Z80BankHandler{gfx_cell_image_zbank_read, gfx_cell_image_zbank_write});
    }
    // The dot image spans 256 KB for a 128 KB bank, so the handlers translate addresses while base
    // just repeats the two raw halves.
    for (uint32_t k = 8; k < 12; k++)
        mcd_sub_bank_set(k, entry(words(sub_bank + (k & 1) * 0x10000), gfx_dot_image_read8, gfx_dot_image_read16,
                                  gfx_dot_image_write8, gfx_dot_image_write16));
    for (uint32_t k = 12; k < 14; k++)
        mcd_sub_bank_set(k, entry(words(sub_bank + (k & 1) * 0x10000), nullptr, nullptr, nullptr, nullptr));
}

void mcd_word_ram_2m_to_1m(void)
{
    const uint16_t *w = words(megacd_hw.word_ram_2m);
    uint16_t *b0 = words(megacd_hw.word_ram_1m[0]);
    uint16_t *b1 = words(megacd_hw.word_ram_1m[1]);
    // Even words go to bank 0 and odd words to bank 1: byte offset 4 is word 2 and lands in bank 0
    // at word 1, offset 6 in bank 1 at word 1.
    for (uint32_t i = 0; i < MEGACD_WORD_RAM_1M_SIZE / 2; i++) {
        b0[i] = w[2 * i];
        b1[i] = w[2 * i + 1];
    }
}

void mcd_word_ram_1m_to_2m(void)
{
    uint16_t *w = words(megacd_hw.word_ram_2m);
    const uint16_t *b0 = words(megacd_hw.word_ram_1m[0]);
    const uint16_t *b1 = words(megacd_hw.word_ram_1m[1]);
    // The exact inverse of the split above, so a round trip gives back the same data.
    for (uint32_t i = 0; i < MEGACD_WORD_RAM_1M_SIZE / 2; i++) {
        w[2 * i] = b0[i];
        w[2 * i + 1] = b1[i];
    }
}

void mcd_maps_init(void)
{
    // Main CPU: the BIOS in the first two banks and in the mirrors of the first 2 MB
    // without bit 1; the PRG-RAM window; word RAM.
    for (uint32_t rel = 0; rel < 32; rel++) {
        // Banks 2 and 3 are skipped for the PRG-RAM window set below; 6, 7, 10, 11 and so on are
        // left untouched.
        if (rel >= 2 && (rel & 2)) continue;
        const uint32_t bank = (megacd_hw.cd_area_bank + rel) & 0xFF;
        cpu68k_main_state.memory_map[bank].base = words(megacd_hw.bios + (rel & 1) * 0x10000);
        bus_set_bank(bank, nullptr, nullptr, mem68k_write8_unused, mem68k_write16_unused,
                     Z80BankHandler{nullptr, zbank_write_unused});
    }
    for (uint32_t rel = 2; rel < 4; rel++) megacd_main_bank_direct(rel, words(megacd_hw.prg_ram + (rel - 2) * 0x10000));

    // Sub CPU, one 1 MB copy repeated.
    for (uint32_t k = 0; k < 8; k++) {
        uint16_t *base = words(megacd_hw.prg_ram + k * 0x10000);
        // The protect byte reaches at most 255 x 512 = 130560 bytes, just inside the 128 KB of
        // banks 0 and 1, so the other banks need no check.
        if (k < 2) mcd_sub_bank_set(k, entry(base, nullptr, nullptr, prg_write8, prg_write16));
        else mcd_sub_bank_set(k, entry(base, nullptr, nullptr, nullptr, nullptr));
    }
    mcd_sub_bank_set(14, entry(words(megacd_hw.prg_ram), backup_read8, backup_read16, backup_write8, backup_write16));
    mcd_sub_bank_set(15, entry(words(megacd_hw.prg_ram), mcd_sub_reg_read8, mcd_sub_reg_read16, mcd_sub_reg_write8,
                               mcd_sub_reg_write16));
    // Fills main banks 32-35 and sub banks 8-13, which the steps above leave out.
    mcd_maps_word_ram_2m_main();
}
