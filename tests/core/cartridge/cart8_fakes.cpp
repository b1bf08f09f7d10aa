#include "cart8_fakes.h"

#include <cstring>

#include "backup_ram.h"
#include "cart_machine.h"
#include "config.h"
#include "eeprom.h"
#include "machine.h"
#include "md_cart.h"
#include "sms_mappers.h"
#include "z80.h"

Cart8Fakes cart8;

namespace {
// Large enough for the BIOS at 4 MB plus the 2 MB that the fixed layouts reach.
const uint32_t BUFFER_SIZE = 8u * 1024 * 1024;
std::vector<uint8_t> rom_buffer(BUFFER_SIZE);
uint32_t rom_size;
}  // namespace

uint8_t console_model;
uint8_t work_ram[0x10000];
uint8_t region_bits;
uint8_t bios_state;
RomHeaderInfo rom_header_info;
InputState input_state;
CoreConfig core_config;
uint8_t io_registers[16];
int saved_port1_kind = -1;
BackupRam backup_ram;
Eeprom93cState eeprom93c;

uint8_t *cart_rom_buffer(void) { return rom_buffer.data(); }
uint32_t cart_rom_size(void) { return rom_size; }
MdCartridge md_cart;
void backup_ram_init(void) { memset(backup_ram.data, 0, sizeof backup_ram.data); }
void eeprom93c_init(void) { cart8.eeprom_inits++; }
void eeprom93c_write(uint32_t data) { cart8.eeprom_writes.push_back((uint8_t)data); }
uint32_t eeprom93c_read(void) { return 0x03; }
int32_t rom_load_bios(uint8_t) { return cart8.bios_size; }
uint32_t cart_tablet_read(void) { return cart8.tablet_value; }
void cart_tablet_select_axis(uint8_t data) { cart8.tablet_axis = data; }

// The machine's table as the 8-bit mappers reach it: the tablet, the memory-control port
// and the BIOS loader of the fakes above.
const CartMachineHooks cart_machine_hooks = {
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    cart_tablet_read,
    cart_tablet_select_axis,
    [] { return io_registers[0x0E]; },
    rom_load_bios,
    nullptr,
};

uint8_t *cart8_buffer(void) { return rom_buffer.data(); }

void cart8_reset_fakes(void)
{
    cart8 = Cart8Fakes();
    eightbit_hooks.pages_changed = [] { cart8.cheat_calls++; };
    md_cart.special = 0;
    cart8.tablet_axis = -1;
    std::fill(rom_buffer.begin(), rom_buffer.end(), 0);
    rom_size = 0;
    console_model = MODEL_SMS;
    region_bits = REGION_USA;
    bios_state = 0;
    memset(work_ram, 0, sizeof work_ram);
    memset(&rom_header_info, 0, sizeof rom_header_info);
    memset(&input_state, 0, sizeof input_state);
    memset(&core_config, 0, sizeof core_config);
    memset(io_registers, 0, sizeof io_registers);
    memset(&eeprom93c, 0, sizeof eeprom93c);
    memset(&backup_ram, 0, sizeof backup_ram);
    saved_port1_kind = -1;
    z80_bus = Z80Bus();
    eightbit_cart_hw = EightBitRomHw();
    eightbit_bios_hw = EightBitRomHw();
    eightbit_slot = EightBitSlot();
}

void cart8_load_rom(const std::vector<uint8_t> &rom)
{
    memcpy(rom_buffer.data(), rom.data(), rom.size());
    rom_size = (uint32_t)rom.size();
}

std::vector<uint8_t> cart8_page_rom(uint32_t size)
{
    std::vector<uint8_t> rom(size);
    for (uint32_t i = 0; i < size; i++) rom[i] = (uint8_t)(i >> 10);
    for (uint32_t p = 0; p * 1024 + 1 < size; p++) rom[p * 1024 + 1] = (uint8_t)(p >> 8);
    return rom;
}

// The CRC register after the image is known; four more bytes can steer it to any value
// because the CRC step is invertible: run the wanted final register backwards four bytes.
void cart8_force_crc(std::vector<uint8_t> &rom, uint32_t crc)
{
    uint32_t table[256];
    uint8_t top_index[256];  // table entry whose top byte is the key
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
        top_index[c >> 24] = (uint8_t)i;
    }
    uint32_t reg = eightbit_crc32(rom.data(), (uint32_t)rom.size()) ^ 0xFFFFFFFFu;
    // Walk back from the wanted register to find the table indices of the four steps.
    uint32_t want = crc ^ 0xFFFFFFFFu;
    uint8_t idx[4];
    for (int k = 3; k >= 0; k--) {
        idx[k] = top_index[want >> 24];
        want = ((want ^ table[idx[k]]) << 8) | idx[k];
    }
    // Forward: byte k = index k XOR the low byte of the running register.
    for (int k = 0; k < 4; k++) {
        uint8_t b = (uint8_t)((reg ^ idx[k]) & 0xFF);
        rom.push_back(b);
        reg = table[(reg ^ b) & 0xFF] ^ (reg >> 8);
    }
}

// The 68000 and Z80 bank maps that the SVP fills in.
#include "cpu68k.h"
#include "host.h"
#include "io_chip.h"
#include "input_devices.h"
Cpu68kState cpu68k_main_state;
Z80BankHandler z80_bank_map[256];
