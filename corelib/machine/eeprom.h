// Serial EEPROMs: the two-wire kind wired to data bits of the save-memory window, and the
// SPI kind of the Pier Solar board.
#pragma once

#include <cstdint>

// Bits of Lumo.m ee_status.
enum : uint8_t {
    EE_ST_SDA = 0x01,  // lines as last processed
    EE_ST_SCL = 0x02,
    EE_ST_OPEN = 0x08,         // a transfer is open (START seen, no STOP yet)
    EE_ST_LATCHED_SDA = 0x40,  // lines as last written
    EE_ST_LATCHED_SCL = 0x80,
};

// 68000 cycles of the last change of the latched lines (not saved).
extern uint32_t last_write;

// The 68000 wrote a word into the window: its clock and data-in bits are latched; lines
// held for more than 15 cycles are processed first.
void EEPROM_write16(uint32_t d);
// A byte write: into the two-byte latch, then the latch goes on as a word.
void EEPROM_write8(uint32_t a, uint32_t d);
// One change of the lines: bit 1 SCL, bit 0 SDA.
void EEPROM_write_do(uint32_t lines);
// The data line, at the data-out bit position.
uint32_t EEPROM_read(void);

// The SPI EEPROM's state, saved raw (16 bytes, little-endian fields).
struct SpiEeprom {
    uint8_t cs;      // chip select as last written (1 = deselected)
    uint8_t clk;     // clock as last written
    uint8_t out;     // data-out bit
    uint8_t status;  // bit 1 write enable, bits 2-3 block protection
    uint8_t opcode;
    uint8_t data;
    uint16_t addr;
    int32_t count;  // bits of the current field
    int32_t state;  // SPI_*
};
enum : int32_t {
    SPI_IDLE = 0,
    SPI_OPCODE = 1,
    SPI_ADDRESS = 2,
    SPI_DATA_IN = 3,
    SPI_DATA_OUT = 4,
};
extern SpiEeprom spi_eeprom;

// The initial state; size_out (when given) takes the state's size.
SpiEeprom *eeprom_spi_init(int *size_out);
// Bit 0 data in, bit 1 clock, bit 2 hold (0 = held), bit 3 chip select (1 = deselected).
void eeprom_spi_write(uint32_t v);
uint32_t eeprom_spi_read(void);
