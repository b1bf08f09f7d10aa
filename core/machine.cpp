// Memory maps of every console model, bus reset, the Mega Drive's Z80 bus arbitration,
// and the machine's init and reset entry points.
#include "machine.h"

#include <algorithm>

#include "audio_mix.h"
#include "base/bus_banks.h"
#include "bus.h"
#include "cartridge/md_cart.h"
#include "cartridge/sms_mappers.h"
#include "cd_hw/megacd.h"
#include "config.h"
#include "cpu_68000/cpu68k.h"
#include "cpu_z80/z80.h"
#include "host.h"
#include "io_chip.h"
#include "sound_chips/pico_pcm.h"
#include "sound_chips/soundchips.h"
#include "vdp.h"

namespace {

uint16_t *words(uint8_t *bytes) { return reinterpret_cast<uint16_t *>(bytes); }

void z80_area_open_bus(void)
{
    bus_set_68k_bank(0xA0, mem68k_read8_open_bus, mem68k_read16_open_bus, mem68k_write8_unused, mem68k_write16_unused);
}

void z80_area_visible(void)
{
    bus_set_68k_bank(0xA0, mem68k_read8_z80, mem68k_read16_z80, mem68k_write8_z80, mem68k_write16_z80);
}

uint32_t round_up_15(uint32_t cycles) { return (cycles + 14) / 15 * 15; }

void reset_fm(uint32_t time)
{
    if (fm_reset) fm_reset(time);
}

// Soft resets land at a pseudo-random point of the frame.
uint32_t reset_random_state = 0x2545F491u;
uint32_t random15(void)
{
    reset_random_state = reset_random_state * 1103515245u + 12345u;
    return (reset_random_state >> 16) & 0x7FFF;
}

void setup_md_family_map(void)
{
    z80_core_init(nullptr, z80_irq_ack_default);
    cpu68k_main_init(vdp_irq_ack_68k);
    // A new game finds the 68000's registers cleared, as the Z80's init leaves its own,
    // not as the last game left them.
    Cpu68kState &main_cpu = cpu68k_main_state;
    std::fill(main_cpu.d, main_cpu.d + 8, 0u);
    std::fill(main_cpu.a, main_cpu.a + 8, 0u);
    main_cpu.usp = main_cpu.isp = 0;
    main_cpu.flag_x = main_cpu.flag_n = main_cpu.flag_not_z = main_cpu.flag_v = main_cpu.flag_c = 0;
    cpu68k_main_state.address_error_check = core_config.address_error;

    // Every bank starts as an unused area over work RAM; the cartridge or the Mega CD
    // installs banks $00-$7F afterwards.
    for (int bank = 0; bank < 0xE0; bank++) {
        cpu68k_main_state.memory_map[bank].base = words(work_ram);
        bus_set_bank(bank, mem68k_read8_lockup, mem68k_read16_lockup, mem68k_write8_lockup, mem68k_write16_lockup,
                     Z80BankHandler{zbank_read_lockup, zbank_write_lockup});
    }
    // The video chip answers where address bits 16-18 are 0.
    for (int bank = 0xC0; bank < 0xE0; bank += 8)
        bus_set_bank(bank, mem68k_read8_vdp, mem68k_read16_vdp, mem68k_write8_vdp, mem68k_write16_vdp,
                     Z80BankHandler{zbank_read_vdp, zbank_write_vdp});
    // 64 KB of work RAM mirrored over $E00000-$FFFFFF. The Z80 can write it but reads 0xFF.
    for (int bank = 0xE0; bank < 0x100; bank++) {
        cpu68k_main_state.memory_map[bank].base = words(work_ram);
        bus_set_bank(bank, nullptr, nullptr, nullptr, nullptr, Z80BankHandler{zbank_read_unused, nullptr});
    }
    // Instruction fetches anywhere in the Z80's space come from the 8 KB sound RAM.
    for (int i = 0; i < 64; i++) {
        z80_bus.read_pages[i] = z80_ram + ((i * 1024) & 0x1C00);
        z80_bus.write_pages[i] = nullptr;
    }

    if (console_model == MODEL_PICO) {
        bus_set_68k_bank(0x80, mem68k_read8_pico_io, mem68k_read16_pico_io, mem68k_write8_unused,
                         mem68k_write16_unused);
        bus_set_68k_bank(0xA1, mem68k_read8_open_bus, mem68k_read16_open_bus, mem68k_write8_unused,
                         mem68k_write16_unused);
        mdcart_init();
        return;
    }

    bus_set_bank(0xA1, mem68k_read8_ctrl_io, mem68k_read16_ctrl_io, mem68k_write8_ctrl_io, mem68k_write16_ctrl_io,
                 Z80BankHandler{zbank_read_ctrl_io, zbank_write_ctrl_io});
    z80_bus.read_memory = z80_md_read_memory;
    // The sound RAM: the 68000 reaches it only while it holds the bus.
    z80_bus.still_read = z80_md_read_memory;
    z80_bus.still_below = 0x4000;
    z80_bus.write_memory = z80_md_write_memory;
    z80_bus.read_port = z80_md_read_port;
    z80_bus.write_port = z80_md_write_port;

    if (console_model == MODEL_MEGA_CD) {
        cpu68k_sub_init(megacd_sub_irq_ack);
        cpu68k_sub_state.address_error_check = core_config.address_error;
        megacd_init();
    } else {
        mdcart_init();
    }
}

void setup_8bit_map(void)
{
    z80_core_init(nullptr, z80_irq_ack_default);
    eightbit_cart_init();
    uint8_t (*read_port)(uint32_t) = nullptr;
    void (*write_port)(uint32_t, uint8_t) = nullptr;
    switch (console_model) {
    case MODEL_SG1000:
    case MODEL_SG1000_II:
    case MODEL_SG1000_II_RAM:
        read_port = z80_sg_read_port;
        write_port = z80_sg_write_port;
        break;
    case MODEL_MARK3:
        read_port = z80_m3_read_port;
        write_port = z80_m3_write_port;
        break;
    case MODEL_SMS:
    case MODEL_SMS2:
        read_port = z80_sms_read_port;
        write_port = z80_sms_write_port;
        break;
    case MODEL_GAME_GEAR:
    case MODEL_GG_SMS:
        eightbit_cart_init();
        read_port = z80_gg_read_port;
        write_port = z80_gg_write_port;
        break;
    case MODEL_PBC:
        read_port = z80_pbc_read_port;
        write_port = z80_pbc_write_port;
        break;
    default: return;
    }
    z80_bus.read_port = read_port;
    z80_bus.write_port = write_port;
}

}  // namespace

// The debugger's access hook as the video chip calls it; both 68000s hold it too.
CpuDebugHook debug_access_hook;

uint32_t z80_irq_ack_default(int line) { return 0xFFFFFFFFu; }

void m68k_set_debug_hook(CpuDebugHook hook)
{
    debug_access_hook = hook;
    cpu68k_set_debug_hook(hook);
}

void bus_setup_memory_maps(void)
{
    mdcart_hw_clear();
    if (model_is_md_family(console_model)) setup_md_family_map();
    else setup_8bit_map();
}

void bus_reset(int hard)
{
    uint32_t lines = pal_mode ? 313 : 262;
    uint32_t start;
    if (hard) {
        std::fill(work_ram, work_ram + sizeof work_ram, 0);
        std::fill(z80_ram, z80_ram + sizeof z80_ram, 0);
        // Power-on: the 68000 first runs late in the first frame's blanking.
        start = (lines - 33 - 27 * pal_mode) * MCLOCKS_PER_LINE + 1004;
    } else {
        double r = random15() / 32767.0;
        start = (uint32_t)(r * (lines * MCLOCKS_PER_LINE));
        if (start >= lines * MCLOCKS_PER_LINE) start = lines * MCLOCKS_PER_LINE - 1;
        reset_fm(0);
    }
    cpu68k_main_state.cycles = start - start % 7;
    soundchips_forget_fm_address();
    z80_state.cycles = cpu68k_main_state.cycles - cpu68k_main_state.cycles % 15;

    if (!model_is_md_family(console_model)) {
        bool japanese_sms = model_is_master_system(console_model) && region_bits == REGION_JAPAN;
        if (hard && (console_model == MODEL_MARK3 || japanese_sms))
            std::fill(work_ram, work_ram + sizeof work_ram, 0xF0);
        eightbit_cart_reset();
        cpu68k_main_halt();
        z80_core_reset();
        if (!hard) return;
        // Registers as the BIOS would leave them.
        if (console_model == MODEL_PBC) {
            z80_state.r = 4;
            z80_state.hl = 0xE001;
            z80_state.sp = 0xDFFF;
        } else if (model_is_sms_or_gg(console_model)) {
            if (!((core_config.bios & 1) && (bios_state & (BIOS_GAME_GEAR | BIOS_MASTER_SYSTEM))))
                z80_state.sp = 0xDFF0;
        }
        return;
    }

    if (console_model == MODEL_MEGA_CD) {
        if (hard) megacd_reset(1);
        if (megacd_boot_cartridge()) mdcart_reset(hard);
    } else {
        mdcart_reset(hard);
    }

    z80_bus_state = 0;
    z80_bank = 0;
    z80_area_open_bus();

    if (console_model == MODEL_MEGA_DRIVE && (core_config.bios & 1) && hard && (bios_state & BIOS_MD_BOOT_ROM)) {
        Cpu68kMapEntry &bank0 = cpu68k_main_state.memory_map[0];
        if (bank0.base != words(boot_rom)) *cart_saved_bank0() = bank0.base;
        bank0.base = words(boot_rom);
    }
    cpu68k_main_reset();
    z80_core_reset();
}

void z80_busreq_write(uint32_t request, uint32_t cycles)
{
    if (request & 1) {
        if (z80_bus_state == Z80_RUNNING) {
            z80_execute_until(cycles);
            z80_area_visible();
        }
        z80_bus_state |= Z80_BUS_REQUESTED;
    } else {
        if (z80_bus_state == Z80_BUS_GRANTED) {
            z80_state.cycles = round_up_15(cycles);
            z80_area_open_bus();
        }
        z80_bus_state &= (uint8_t)~Z80_BUS_REQUESTED;
    }
}

void z80_reset_write(uint32_t release, uint32_t cycles)
{
    if (release & 1) {
        if (z80_bus_state == 0) {
            z80_state.cycles = round_up_15(cycles);
            z80_core_reset();
            reset_fm(cycles);
            z80_bus_state = Z80_RUNNING;
        } else if (z80_bus_state == Z80_BUS_REQUESTED) {
            // The bus is already granted: Z80 RAM shows at once; the counter moves on release.
            z80_area_visible();
            z80_core_reset();
            reset_fm(cycles);
            z80_bus_state = Z80_BUS_GRANTED;
        }
        return;
    }
    if (z80_bus_state == Z80_RUNNING) z80_execute_until(cycles);
    else if (z80_bus_state == Z80_BUS_GRANTED) z80_area_open_bus();
    reset_fm(cycles);
    z80_bus_state &= (uint8_t)~Z80_RESET_RELEASED;
}

void z80_bank_write(uint32_t bit)
{
    // A serial register: each write shifts one address bit in from the top.
    z80_bank = ((z80_bank >> 1) | ((bit & 1) << 23)) & 0xFF8000;
}

void boot_rom_select(uint32_t bit)
{
    if (!(bios_state & BIOS_MD_BOOT_ROM)) return;
    Cpu68kMapEntry &bank0 = cpu68k_main_state.memory_map[0];
    uint16_t **saved = cart_saved_bank0();
    if (bit & 1) {
        if (bank0.base == words(boot_rom) && *saved) bank0.base = *saved;
    } else if (bank0.base != words(boot_rom)) {
        *saved = bank0.base;
        bank0.base = words(boot_rom);
    }
}

uint32_t boot_rom_status(void)
{
    if (!(bios_state & BIOS_MD_BOOT_ROM)) return 0xFF;
    return cpu68k_main_state.memory_map[0].base == words(boot_rom) ? 0 : 1;
}

void core_init(void)
{
    bus_setup_memory_maps();
    io_wire_ports();
    vdp_init();
    render_init_tables();
    soundchips_init();
}

void core_reset_except_sound(void)
{
    bus_reset(1);
    io_reset();
    render_reset();
    vdp_reset();
}

void core_reset(void)
{
    core_reset_except_sound();
    runahead_reset_sound_chips();
    core_audio_reset();
}

void core_reset_for_state(void)
{
    // Around a state load inside a frame the sound chips keep running.
    if (core_config.keep_sound_on_reset) core_reset_except_sound();
    else core_reset();
    pico_pcm_reset();
    if (sound_observer) sound_observer->state_reset();
}

void core_set_cpu_speed(int percent)
{
    uint32_t ratio = (uint32_t)((100ull << 20) / (uint32_t)(percent > 0 ? percent : 100));
    cpu68k_main_state.speed_ratio = ratio;
    cpu68k_sub_state.speed_ratio = ratio;
}
