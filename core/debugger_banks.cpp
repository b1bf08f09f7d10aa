// The cartridge slot's and the Mega CD's memories as the debugger edits them.
#include "debugger_banks.h"

#include "cartridge/md_cart.h"
#include "cd_hw/megacd.h"
#include "cd_hw/megacd_hw.h"
#include "core.h"
#include "cpu_68000/cpu68k.h"

namespace {

// The word RAM the main 68000 sees: the whole 2M layout, or in the 1M layout the bank
// mapped at its word RAM block (at $600000 when a cartridge boots the unit).
uint8_t *word_ram_bank(bool one_mega)
{
    if (!one_mega) return megacd_hw.word_ram_2m;
    const uint32_t block = megacd_boot_cartridge() ? 0x60 : 0x20;
    return (uint8_t *)cpu68k_main_state.memory_map[block].base;
}

}  // namespace

uint8_t *core_memory_bank(int space, uint32_t *size)
{
    *size = 0;
    uint8_t *bank = nullptr;
    const bool mega_cd = console_model == MODEL_MEGA_CD;
    const bool one_mega = (megacd_hw.regs[MCD_REG_MEMORY] & MCD_MODE_1M) != 0;
    switch (space) {
    case CORE_MEMORY_PRG_RAM:
        if (!mega_cd) return nullptr;
        bank = megacd_hw.prg_ram;
        *size = MEGACD_PRG_RAM_SIZE;
        break;
    case CORE_MEMORY_WORD_RAM:
        if (!mega_cd) return nullptr;
        bank = word_ram_bank(one_mega);
        *size = one_mega ? MEGACD_WORD_RAM_1M_SIZE : MEGACD_WORD_RAM_SIZE;
        break;
    case CORE_MEMORY_ROM:
        bank = cart_rom_buffer();
        *size = MD_ROM_CAPACITY;
        break;
    default: return nullptr;
    }
    if (!bank) *size = 0;
    return bank;
}
