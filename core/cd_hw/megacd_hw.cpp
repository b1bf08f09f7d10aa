// The Mega CD's record, its set-up when the machine's maps are built, and its resets.
#include "megacd_hw.h"

#include <cstring>

#include "base/machine_globals.h"
#include "cart_port.h"
#include "cd_controller.h"
#include "cd_drive.h"
#include "cpu_68000/cpu68k.h"
#include "gfx_asic.h"
#include "megacd.h"
#include "megacd_maps.h"
#include "megacd_pcm.h"
#include "megacd_regs.h"

// Holds the one record the Mega CD parts share and brings it to its starting states. Set-up builds
// the maps from cd_area_bank, so that must be set first, and then clears the RAMs. A hard reset
// wipes the registers, returns word RAM to 2M and halts the sub CPU; a soft one clears only some
// registers. Both end in the same steps for register defaults, clocks and chips.
MegaCdHardware megacd_hw;

uint8_t *megacd_bios_area(void) { return megacd_hw.bios; }
void megacd_set_boot_cartridge(uint8_t flag) { megacd_hw.cd_area_bank = flag & 0x40; }
uint8_t megacd_boot_cartridge(void) { return megacd_hw.cd_area_bank; }
void megacd_set_bios_kind(uint8_t kind) { megacd_hw.model = kind; }
uint8_t *megacd_backup_ram(void) { return megacd_hw.backup_ram; }

void megacd_line_clock_init(void)
{
    // A clock of 0 would divide by zero, so NTSC stands in. At 53693175 Hz and 3420 clocks a line
    // the result is 3184, cut down from 3184.8.
    const float clock = system_clock_hz ? (float)system_clock_hz : (float)MASTER_CLOCK_NTSC;
    megacd_hw.cycles_per_line = (int32_t)((float)MEGACD_UNITS_PER_SECOND / clock * (float)MCLOCKS_PER_LINE);
}

void megacd_init(void)
{
    MegaCdHardware &hw = megacd_hw;
    mcd_cart_port_init();
    mcd_maps_init();
    cdc_init();
    gfx_init();
    megacd_line_clock_init();
    std::memset(hw.prg_ram, 0, sizeof hw.prg_ram);
    std::memset(hw.word_ram_1m, 0, sizeof hw.word_ram_1m);
    std::memset(hw.word_ram_2m, 0, sizeof hw.word_ram_2m);
    std::memset(hw.backup_ram, 0, sizeof hw.backup_ram);
}

void megacd_reset(int hard)
{
    MegaCdHardware &hw = megacd_hw;
    Cpu68kState &sub = cpu68k_sub_state;
    if (hard) {
        // Word RAM goes back to 2M; its 1M copy is the current one only in 1M mode.
        const bool was_1m = (mcd_reg_low(MCD_REG_MEMORY) & MCD_MODE_1M) != 0;
        // This wipes the 1M bit as well, so the mode has to be read before it.
        std::memset(hw.regs, 0, sizeof hw.regs);
        hw.dmna_request = 0;
        uint16_t *vectors = cpu68k_main_state.memory_map[hw.cd_area_bank].base;
        if (vectors) {
            vectors[0x70 >> 1] = 0xFFFF;  // the level-4 vector the H-INT register overlays
            vectors[0x72 >> 1] = 0xFFFF;
        }
        hw.regs[MCD_REG_RESET] = MCD_SBRQ;
        hw.regs[MCD_REG_MEMORY] = MCD_RET;
        // Done only from 1M: in 2M mode the copy would overwrite current data with stale banks.
        if (was_1m) mcd_word_ram_1m_to_2m();
        mcd_maps_word_ram_2m_main();
        megacd_main_prg_window(0);
        megacd_main_bank_direct(2, nullptr);
        megacd_main_bank_direct(3, nullptr);
        sub.cycles = 0;
        cpu68k_sub_reset();
        cpu68k_sub_halt();
        hw.cycles = 0;
    } else {
        hw.regs[MCD_REG_CDC_MODE] = 0;
        // 0x18 words are 0x30 bytes, so words 0x18 to 0xFF are cleared and the memory mode, flags
        // and communication words survive.
        std::memset(&hw.regs[0x18], 0, sizeof hw.regs - 0x30);
        hw.regs[MCD_REG_STOPWATCH] = 0;
    }
    hw.regs[0x20] = 0x000F;                                  // $40, $41
    hw.regs[0x21] = hw.regs[0x22] = hw.regs[0x23] = 0xFFFF;  // $42-$47
    hw.regs[MCD_REG_CDD_CONTROL] = 0x0100;
    hw.regs[MCD_REG_HOST_DATA] = hw.regs[MCD_REG_DMA_ADDRESS] = 0xFFFF;
    hw.regs[0x24] = hw.regs[0x25] = 0xFFFF;  // $48, $4A
    mcd_set_reg_low(MCD_REG_LED, 1);
    hw.stopwatch_base = (int32_t)sub.cycles;
    hw.timer_count = 0;
    // With hw.cycles 1000 and sub.cycles 1200, a soft reset gives -600.
    hw.drive.cycles = 3 * ((hard ? 0 : hw.cycles) - (int32_t)sub.cycles);
    hw.irq_pending = 0;
    mcd_update_irq();
    sub.poll = Cpu68kPoll{};
    cpu68k_main_state.poll = Cpu68kPoll{};
    cd_drive_reset();
    cdc_reset();
    gfx_reset();
    megacd_pcm_reset();
}
