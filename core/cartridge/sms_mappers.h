// 8-bit cartridges (SG-1000, Mark III, Master System, Game Gear, Power Base Converter):
// the cartridge and BIOS slots, the mapper kinds, the game database and the state block.
#pragma once

#include <cstdint>

// Mapper kinds. The kind's bits give its bank size: below 0x10 1 KB, 0x10-0x1D 16 KB,
// bit 5 set 8 KB, bit 6 set 32 KB.
enum : uint8_t {
    SMS_MAPPER_ROM = 0x00,
    SMS_MAPPER_TABLET = 0x01,
    SMS_MAPPER_RAM_2K = 0x02,
    SMS_MAPPER_RAM_8K = 0x03,
    SMS_MAPPER_RAM_8K_LOW = 0x04,
    SMS_MAPPER_SEGA = 0x10,
    SMS_MAPPER_SEGA_NO_OFFSET = 0x11,
    SMS_MAPPER_EEPROM = 0x12,
    SMS_MAPPER_CODEMASTERS = 0x13,
    SMS_MAPPER_4PAK = 0x14,
    SMS_MAPPER_KOREAN_A000 = 0x15,
    SMS_MAPPER_CODEMASTERS_SEGA = 0x16,
    SMS_MAPPER_MULTI_FFFE = 0x17,
    SMS_MAPPER_MULTI_BFFC = 0x18,
    SMS_MAPPER_MULTI_BFEF = 0x19,
    SMS_MAPPER_MULTI_FFF0 = 0x1A,
    SMS_MAPPER_MULTI_0000 = 0x1B,
    SMS_MAPPER_MULTI_2000 = 0x1C,
    SMS_MAPPER_KOREAN_8000 = 0x1D,
    SMS_MAPPER_BITREV = 0x20,
    SMS_MAPPER_8K_0000 = 0x21,
    SMS_MAPPER_8K_FIXED = 0x22,
    SMS_MAPPER_8K_ADDR = 0x23,
    SMS_MAPPER_8K_XOR_2000 = 0x24,
    SMS_MAPPER_8K_XOR_8000 = 0x25,
    SMS_MAPPER_32K_2000 = 0x40,
    SMS_MAPPER_32K_LAYOUTS = 0x41,
    SMS_MAPPER_32K_FFFF = 0x42,
};

struct EightBitRomHw {
    uint8_t regs[4];
    uint8_t mapper;
    uint16_t pages;  // ROM size in banks of the kind's size; 0 empty
};

struct EightBitSlot {
    uint8_t *rom;
    uint8_t *regs;
    uint8_t mapper;
    uint16_t pages;
};

struct EightBitGameEntry {
    uint32_t crc;
    uint8_t special;  // bit 0: the shutter byte at $DFFB
    uint8_t fm;
    uint8_t device;  // port-1 kind to plug in, 0 none
    uint8_t mapper;
    uint8_t system;  // console_model
    uint8_t region;  // as region_bits
    uint8_t pad[2];
};

enum : uint32_t {
    EIGHTBIT_GAME_DB_ROWS = 302,
    EIGHTBIT_SCRATCH_OFFSET = 0x510000,  // 2 KB: write sink, then the 0xFF page
    EIGHTBIT_STATE_MAX = 8196,
};

// Told after every bank switch that changed the Z80 read pages (the host's cheat
// layer puts its ROM patches where the new pages show them); null: nobody listens.
struct EightBitHooks {
    void (*pages_changed)(void);
};
extern EightBitHooks eightbit_hooks;

extern EightBitRomHw eightbit_cart_hw;
extern EightBitRomHw eightbit_bios_hw;
extern EightBitSlot eightbit_slot;
extern const EightBitGameEntry eightbit_game_db[EIGHTBIT_GAME_DB_ROWS];

// zlib's CRC-32, initial value 0.
uint32_t eightbit_crc32(const uint8_t *data, uint32_t size);
// Last matching row, or null.
const EightBitGameEntry *eightbit_game_lookup(uint32_t crc);

void eightbit_cart_init(void);
void eightbit_cart_reset(void);
// mode: the NOT of the byte written to port $3E, so a set bit enables.
void eightbit_cart_memory_control(uint8_t mode);
uint8_t eightbit_cart_region(void);
// The cartridge block of a save state: the four mapper registers of the slot in use,
// then the cartridge's own RAM. 4, 2052 or 8196 bytes, decided by the cartridge's kind
// alone; the loader returns 0 and changes nothing when length is short of that.
uint32_t eightbit_cart_state_size(void);
uint32_t eightbit_cart_save_state(uint8_t *out);
uint32_t eightbit_cart_load_state(const uint8_t *in, uint32_t length);

void eightbit_map_slot(void);
void eightbit_bank16k_write(uint8_t index, uint8_t value);
void eightbit_bank8k_write(uint8_t index, uint8_t value);
void eightbit_bank32k_write(uint8_t value);

// Z80 memory handlers installed by eightbit_map_slot.
uint8_t eightbit_read_page(uint32_t address);
void eightbit_write_page(uint32_t address, uint8_t data);
uint8_t eightbit_read_open_bus(uint32_t address);
uint8_t eightbit_read_bitrev(uint32_t address);
uint8_t eightbit_read_tablet(uint32_t address);
void eightbit_write_tablet(uint32_t address, uint8_t data);
uint8_t eightbit_read_eeprom(uint32_t address);
