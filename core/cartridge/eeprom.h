// Serial EEPROMs: the two-wire chip of Mega Drive cartridges, the SPI chip and the
// three-wire 93C46 of an 8-bit mapper. All keep their contents in backup_ram.data.
#pragma once

#include <cstdint>

enum I2cState : uint8_t {
    I2C_STANDBY,
    I2C_WAIT_STOP,
    I2C_DEVICE_ADDRESS,
    I2C_ADDRESS_7BIT,
    I2C_ADDRESS_HIGH,
    I2C_ADDRESS_LOW,
    I2C_WRITE,
    I2C_READ,
};

struct I2cEepromChip {
    uint8_t address_bits;  // 7, 8 or 16
    uint16_t size_mask;
    uint16_t page_mask;  // bytes one write cycle can fill, minus 1
};

typedef void (*I2cWiringFn)(void);

struct I2cEepromEntry {
    char product[16];
    uint32_t first_bytes;  // big-endian cartridge bytes 0-3; 0 = any
    uint16_t checksum;     // header checksum; 0 = any
    I2cWiringFn wiring;
    int32_t chip;  // -1: no EEPROM, the routine wires the other hardware only
};

struct I2cEepromState {
    uint8_t sda, scl;
    uint8_t prev_sda, prev_scl;
    uint8_t cycles;
    uint8_t rw;
    uint16_t device_mask;
    uint16_t word_address;
    uint8_t buffer;
    uint8_t state;
    uint8_t address_bits;
    uint16_t size_mask;
    uint16_t page_mask;
    uint8_t scl_in_bit, sda_in_bit, sda_out_bit;
    uint8_t remap_on_reset;  // the by-address wiring re-maps its banks at reset
};

extern I2cEepromState i2c_eeprom;
extern const I2cEepromChip i2c_eeprom_chips[12];

void i2c_eeprom_detect(void);
// Sets up the state for one chip and the line bit positions (used by detection).
void i2c_eeprom_setup(int chip, uint8_t scl_bit, uint8_t sda_bit, uint8_t out_bit);
uint32_t i2c_output_bit(void);

uint32_t i2c_read8(uint32_t address);
uint32_t i2c_read16(uint32_t address);
void i2c_write_lines(uint32_t address, uint32_t data);
void i2c_write_lines_odd(uint32_t address, uint32_t data);
void i2c_write_line_by_address(uint32_t address, uint32_t data);
void i2c_bank_mode_write16(uint32_t address, uint32_t data);
uint32_t i2c_jcart_read8(uint32_t address);
uint32_t i2c_jcart_read16(uint32_t address);

// SPI EEPROM -------------------------------------------------------------------
enum SpiState : uint8_t {
    SPI_STANDBY,
    SPI_OPCODE,
    SPI_ADDRESS,
    SPI_WRITE_BYTE,
    SPI_READ_BYTE,
};

struct SpiEepromState {
    uint8_t cs;
    uint8_t prev_clk;
    uint8_t so;
    uint8_t status;  // bit 1 write enable, bits 2-3 block protection
    uint8_t opcode;
    uint8_t buffer;
    uint16_t address;
    uint8_t cycles;
    uint8_t state;
};

extern SpiEepromState spi_eeprom_state;

void spi_eeprom_init(void);
// Bits: 3 chip select (active low), 2 hold (active low), 1 clock, 0 serial in.
void spi_eeprom_write(uint32_t data);
uint32_t spi_eeprom_read_bit(void);

// 93C46 ------------------------------------------------------------------------
enum Eeprom93cStateKind : uint8_t {
    E93C_WAIT_START,
    E93C_OPCODE,
    E93C_WRITE,
    E93C_READ,
    E93C_WAIT_STANDBY,
};

struct Eeprom93cState {
    uint8_t enabled;
    uint8_t cs;
    uint8_t prev_clk;
    uint8_t do_bit;
    uint8_t cycles;
    uint8_t write_enable;
    uint8_t opcode;
    uint16_t data;
    uint8_t state;
};

extern Eeprom93cState eeprom93c;

void eeprom93c_init(void);
// Bits: 2 CS, 1 CLK, 0 DI.
void eeprom93c_write(uint32_t data);
uint32_t eeprom93c_read(void);
