// The I/O chip: Mega Drive registers $A10001-$A1001F and the 8-bit consoles' ports.
#pragma once

#include <cstdint>

#include "core.h"
#include "input_devices.h"

extern uint8_t io_registers[16];  // byte 0x0E: last memory-control port value
extern IoPort io_ports[3];        // port A, port B, port C (never a device)

void io_reset(void);
// The registers' block of a save state, the 16 registers as they lie; the loader keeps
// the machine's own version register, and returns 0 changing nothing when length is
// short of the block.
uint32_t io_state_size(void);
uint32_t io_save_state(uint8_t *buffer);
uint32_t io_load_state(const uint8_t *buffer, uint32_t length);
uint32_t io_read(uint32_t reg);
void io_write(uint32_t reg, uint32_t data);
uint32_t io_port_read(uint32_t port);
void io_port_control_write(uint32_t port, uint32_t data, uint32_t time);
void gg_port_write(uint32_t port, uint32_t data);
uint32_t gg_port_read(uint32_t port);
