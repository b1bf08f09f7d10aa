// 93C46 three-wire EEPROM: 64 16-bit words, kept little-endian at the start of
// backup_ram.data.
#include <cstring>

#include "backup_ram.h"
#include "eeprom.h"

// Runs the 93C46 as a state machine fed with one CS/CLK/DI sample per eeprom93c_write call. Each
// rising clock with CS high shifts one bit, and eeprom93c_read returns the output bit between
// writes. After a start bit, eight bits collect in opcode, two of command and six of word address,
// and decode_opcode picks the next state. Data words then move high bit first to or from
// backup_ram.data.
Eeprom93cState eeprom93c;

namespace {

uint32_t word_offset(void) { return (eeprom93c.opcode & 0x3Fu) * 2; }

uint16_t load_word(uint32_t offset) { return uint16_t(backup_ram.data[offset] | (backup_ram.data[offset + 1] << 8)); }

void store_word(uint32_t offset, uint16_t value)
{
    backup_ram.data[offset] = uint8_t(value);
    backup_ram.data[offset + 1] = uint8_t(value >> 8);
}

void decode_opcode(void)
{
    Eeprom93cState &e = eeprom93c;
    const uint32_t w = word_offset();
    switch (e.opcode >> 6) {
    case 2:  // read
        e.data = load_word(w);
        // DO drops to 0 ahead of the data; bit 15 appears on the next rising clock.
        e.do_bit = 0;
        e.cycles = 0;
        e.state = E93C_READ;
        return;
    case 3:  // erase
        if (e.write_enable) store_word(w, 0xFFFF);
        e.state = E93C_WAIT_STANDBY;
        return;
    case 1:  // write
        e.cycles = 0;
        e.data = 0;
        e.state = E93C_WRITE;
        return;
    default: break;
    }
    // With the top two bits zero, the next two select the command and the low four are ignored:
    // 0x30 enables writes, 0x00 disables them.
    switch (e.opcode >> 4) {
    case 1:  // write all
        e.cycles = 0;
        e.data = 0;
        e.state = E93C_WRITE;
        return;
    case 2:  // erase all
        if (e.write_enable) std::memset(backup_ram.data, 0xFF, 128);
        break;
    case 0: e.write_enable = 0; break;
    default: e.write_enable = 1; break;
    }
    e.state = E93C_WAIT_STANDBY;
}

void clock_rise(uint8_t di)
{
    Eeprom93cState &e = eeprom93c;
    switch (e.state) {
    case E93C_WAIT_START:
        if (di) {
            e.opcode = 0;
            e.cycles = 0;
            e.state = E93C_OPCODE;
        }
        break;
    case E93C_OPCODE:
        e.opcode = uint8_t((e.opcode << 1) | di);
        if (++e.cycles == 8) decode_opcode();
        break;
    case E93C_WRITE:
        e.data = uint16_t((e.data << 1) | di);
        if (++e.cycles < 16) break;
        if (e.write_enable) {
            if ((e.opcode >> 6) == 1) {
                store_word(word_offset(), e.data);
            } else {
                for (uint32_t i = 0; i < 128; i += 2) store_word(i, e.data);
            }
        }
        e.state = E93C_WAIT_STANDBY;
        break;
    case E93C_READ:
        e.do_bit = (e.data >> (15 - e.cycles)) & 1;
        if (++e.cycles < 16) break;
        e.cycles = 0;
        // A read runs on into the next word while CS stays high. Only the six address bits step,
        // so opcode 0xBF (word 63) wraps to 0x80 (word 0).
        e.opcode = uint8_t((e.opcode & 0xC0) | ((e.opcode + 1) & 0x3F));
        e.data = load_word(word_offset());
        break;
    default: break;
    }
}

}  // namespace

void eeprom93c_init(void)
{
    std::memset(&eeprom93c, 0, sizeof eeprom93c);
    eeprom93c.do_bit = 1;
    eeprom93c.state = E93C_WAIT_START;
    backup_ram.kind = BACKUP_KIND_93C46;
}

void eeprom93c_write(uint32_t data)
{
    Eeprom93cState &e = eeprom93c;
    const uint8_t cs = (data >> 2) & 1, clk = (data >> 1) & 1, di = data & 1;
    if (!cs) {
        // Dropping CS abandons an unfinished command but leaves write_enable as it was.
        if (e.cs) {
            e.do_bit = 1;
            e.state = E93C_WAIT_START;
        }
    } else if (clk && !e.prev_clk) {
        clock_rise(di);
    }
    e.cs = cs;
    e.prev_clk = clk;
}

uint32_t eeprom93c_read(void) { return (uint32_t(eeprom93c.cs) << 2) | eeprom93c.do_bit | 2; }
