// The Mega CD side as the machine sees it: the sub CPU's set-up, run and interrupt
// acknowledge, the BIOS area and the boot flags of the two boot paths.
#pragma once

#include <cstdint>

enum : uint32_t { MEGACD_BIOS_SIZE = 128u * 1024 };

uint8_t *megacd_bios_area(void);               // MEGACD_BIOS_SIZE bytes, host-order words
void megacd_set_boot_cartridge(uint8_t flag);  // 0x40 a cartridge sits in the slot
uint8_t megacd_boot_cartridge(void);
// The backup RAM: 8 KB, one byte per entry.
uint8_t *megacd_backup_ram(void);
void megacd_set_bios_kind(uint8_t kind);

void megacd_init(void);
void megacd_reset(int hard);
// Runs the main and the sub 68000 and the Mega CD's timed parts to the line end (the
// main CPU's master-clock target).
void megacd_run(uint32_t line_end);
// After the frame's last line (its length in master clocks): rebases every Mega CD time
// by the units the frame counted and carries the stopwatch on.
void megacd_end_frame(uint32_t frame_length);
// The sub 68000's interrupt acknowledge (result ignored).
int megacd_sub_irq_ack(int level);
