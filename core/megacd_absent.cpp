// The Mega CD side as the core sees it when no Mega CD hardware is built in: no drive,
// no disc, no sub CPU. The cartridge area of a Mega CD model reads the open bus.
#include <cstring>

#include "bus.h"
#include "cd_hw/cd_controller.h"
#include "cd_hw/cd_drive.h"
#include "cd_hw/megacd_pcm.h"
#include "cpu_68000/cpu68k.h"
#include "megacd.h"

static uint8_t bios_area[MEGACD_BIOS_SIZE];
static uint8_t boot_cartridge;
static uint8_t bios_kind;

uint8_t* megacd_bios_area(void) { return bios_area; }
void megacd_set_boot_cartridge(uint8_t flag) { boot_cartridge = flag; }
uint8_t megacd_boot_cartridge(void) { return boot_cartridge; }
void megacd_set_bios_kind(uint8_t kind) { bios_kind = kind; }

int cd_drive_disc_loaded(void) { return 0; }
void cd_drive_set_disc_unloaded(void) {}
void cd_drive_set_audio_rate(int rate) {}
void cd_drive_update_audio(int samples) {}


static void map_open_bus(Cpu68kMapEntry& e) {
    e.read8 = mem68k_read8_open_bus;
    e.read16 = mem68k_read16_open_bus;
    e.write8 = mem68k_write8_unused;
    e.write16 = mem68k_write16_unused;
}

// Main banks $00-$7F and the whole sub map read the open bus and ignore writes.
void megacd_init(void) {
    for (int bank = 0; bank < 0x80; bank++) map_open_bus(cpu68k_main_state.memory_map[bank]);
    for (Cpu68kMapEntry& e : cpu68k_sub_state.memory_map) map_open_bus(e);
}

// The sub CPU never runs.
void megacd_reset(int hard) { cpu68k_sub_halt(); }

void megacd_pcm_init(double clock, int rate) {}
void megacd_pcm_update(int samples) {}

int megacd_sub_irq_ack(int level) { return -1; }

void megacd_run(uint32_t line_end) { cpu68k_main_execute_until(line_end); }
void megacd_end_frame(uint32_t frame_length) {}

// The CD controller: no data ever arrives, so its DMA has nothing to move.
void cd_controller_dma_update(uint32_t sub_time) {}
uint32_t cd_controller_host_read(int cpu) { return 0; }
void cd_controller_dma_prg_ram(uint32_t n) {}
void cd_controller_dma_word_ram_2m(uint32_t n) {}
