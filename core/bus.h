// Helpers shared by the 68000-side and Z80-side bus handlers.
#pragma once

#include <cstdint>

// The Sega Pico's Storyware page the shell has selected (0 closed book, up to 7).
extern uint8_t pico_page;

// The main 68000's open bus: the word at its PC, and that word's byte on the
// address's lane (high byte at even addresses).
uint32_t bus_open_bus_word(void);
uint32_t bus_open_bus_byte(uint32_t address);

// A bad 68000 access: halts the main CPU until the next reset and ends its slice
// (nothing happens with lock-ups switched off).
void bus_lockup_68k(void);

// A bad Z80 access on the Mega Drive: the Z80 stops until its reset is released again.
void bus_lockup_z80(void);

// Charges a Z80 bank-window access to the 68000 bus, waiting out a DMA from that bus.
void z80_window_wait(void);

// PSG data write of the core's ports.
void bus_psg_write(uint32_t time, uint32_t data);
