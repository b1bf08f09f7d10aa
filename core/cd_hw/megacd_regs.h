// The Mega CD gate array as the main 68000 sees it at $A12000-$A1203F: sub-CPU reset,
// halt and level-2 request, the PRG-RAM window, the word RAM hand-over, the
// communication registers, and the polling park and wake that keep both CPUs in step.
#pragma once

#include <cstdint>

#include "base/machine_globals.h"
#include "megacd_hw.h"

// Present sub time: the main CPU's cycles in sub-CPU units.
uint32_t megacd_present_sub_time(void);

// Catches the sub CPU up to the present, unless it is stopped or already running.
void megacd_sync_sub(void);
// Polling detection for a main-CPU read of a register that only the sub side changes;
// the mask names the register by bits 8 and up.
void megacd_main_poll(uint32_t mask);
// Before a main-CPU write that the sub CPU may wait for.
void megacd_wake_sub(uint32_t mask);

// Test hook: 0 turns the polling detection of both CPUs off (spin loops then run
// instruction by instruction). 1 by default.
extern int megacd_poll_detection;

// $A120xx accesses of the main 68000 (the full address is passed). On every model but
// the Mega CD the page reads as open bus and ignores writes; on the Mega CD the
// registers answer at $A12000-$A1202F and the rest of the page reads as open bus.
uint32_t megacd_regs_read8(uint32_t address);
uint32_t megacd_regs_read16(uint32_t address);
void megacd_regs_write8(uint32_t address, uint32_t data);
void megacd_regs_write16(uint32_t address, uint32_t data);

// The main CPU's Mega CD area, by bank relative to its first bank: the entry of bank rel
// (base kept when base is null) with its Z80 bank-window entry, copied into the banks
// that mirror it (the PRG-RAM window at banks 2 and 3, word RAM at banks 32 to 35).
void megacd_main_bank_set(uint32_t rel, uint16_t *base, uint32_t (*read8)(uint32_t), uint32_t (*read16)(uint32_t),
                          void (*write8)(uint32_t, uint32_t), void (*write16)(uint32_t, uint32_t), Z80BankHandler z80);
// Bank rel with direct access, or reading the open bus and ignoring writes.
void megacd_main_bank_direct(uint32_t rel, uint16_t *base);
void megacd_main_bank_open_bus(uint32_t rel);
// Points the PRG-RAM window (banks 2, 3 and their mirrors) at a 128 KB quarter.
void megacd_main_prg_window(uint32_t quarter);
// Sub banks 8-11 (in every 1 MB copy) with direct access to the 2M layout.
void megacd_sub_word_ram_direct(void);
