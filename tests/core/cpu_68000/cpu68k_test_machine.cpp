/*
 * Builds a bench with two 68000 instances, each with its own 16 MB of RAM held as 16-bit words.
 * init sets up the memory maps, special banks and vectors, and has to run before either CPU does.
 * The handlers are plain functions without a context argument, so they reach their state through
 * the global test_machine.
 */
#include "cpu68k_test_machine.h"

#include "cpu68k_fakes.h"

TestMachine test_machine;

static int test_hook(uint32_t kind, uint32_t size, uint32_t address, uint32_t value)
{
    test_machine.reports.push_back({kind, size, address, value});
    return 0;
}

static void main_io_write16(uint32_t address, uint32_t value)
{
    test_machine.main_ram[address >> 1] = (uint16_t)value;
    if (test_machine.main_io_write) test_machine.main_io_write(address, value);
}
static void main_io_write8(uint32_t address, uint32_t value)
{
    uint8_t *bytes = (uint8_t *)test_machine.main_ram.data();
    // The RAM holds words in the host's little-endian order, so the 68000's even, high byte sits
    // at the odd offset: a write to 0xC00000 lands in byte 0xC00001.
    bytes[address ^ 1] = (uint8_t)value;
    if (test_machine.main_io_write) test_machine.main_io_write(address, value);
}

// Reads of the I/O bank answer 0xBEEF whatever is stored behind it.
static uint32_t main_io_read16(uint32_t address)
{
    test_machine.io_reads++;
    return 0xBEEF;
}

static uint32_t sub_wait_read16(uint32_t address)
{
    // While sub_wait is set, the access aborts the instruction and RAM is not touched. Once it is
    // cleared, the bank acts as plain RAM.
    if (test_machine.sub_wait) {
        cpu68k_sub_abort_instruction(address, 0);
        return 0xFFFF;
    }
    return test_machine.sub_ram[address >> 1];
}
static void sub_wait_write16(uint32_t address, uint32_t value)
{
    if (test_machine.sub_wait) {
        cpu68k_sub_abort_instruction(address, 1);
        return;
    }
    test_machine.sub_ram[address >> 1] = (uint16_t)value;
}

void TestMachine::init()
{
    main_ram.assign(0x800000, 0);
    sub_ram.assign(0x800000, 0);
    reports.clear();
    main_io_write = nullptr;
    sub_wait = false;
    fake_acks_clear();
    // Cleared before the init calls, which would otherwise lose what they set.
    cpu68k_main_state = Cpu68kState{};
    cpu68k_sub_state = Cpu68kState{};
    cpu68k_main_init(fake_vdp_irq_ack);
    cpu68k_sub_init(fake_sub_irq_ack);
    for (int bank = 0; bank < 256; bank++) {
        Cpu68kMapEntry m{}, s{};
        // 0x8000 words are 64 KB, so bank 0xC0 starts at address 0xC00000.
        m.base = main_ram.data() + bank * 0x8000;
        s.base = sub_ram.data() + bank * 0x8000;
        cpu68k_main_state.memory_map[bank] = m;
        cpu68k_sub_state.memory_map[bank] = s;
    }
    // Set after the loop, which overwrites whole map entries.
    cpu68k_main_state.memory_map[0xC0].write16 = main_io_write16;
    cpu68k_main_state.memory_map[0xC0].write8 = main_io_write8;
    cpu68k_main_state.memory_map[0xC0].read16 = main_io_read16;
    io_reads = 0;
    cpu68k_sub_state.memory_map[0x08].read16 = sub_wait_read16;
    cpu68k_sub_state.memory_map[0x08].write16 = sub_wait_write16;
    cpu68k_main_state.address_error_check = 1;
    cpu68k_sub_state.address_error_check = 1;
    for (int which = 0; which < 2; which++) {
        std::vector<uint16_t> &ram = which ? sub_ram : main_ram;
        auto put32 = [&](uint32_t a, uint32_t v) { poke(ram, a, {(uint16_t)(v >> 16), (uint16_t)v}); };
        // Offsets 0 and 4 are the reset stack pointer and start address; the others are exception
        // vectors, at four times their number.
        put32(0, TEST_SSP);
        put32(4, TEST_START);
        put32(12, TEST_ADDRESS_ERROR);
        put32(16, TEST_ILLEGAL);
        put32(60, TEST_UNINITIALISED);
        put32(0x70, TEST_LEVEL4);
        put32(0x78, TEST_LEVEL6);
        // Every handler spins on itself (BRA.S *).
        for (uint32_t h : {TEST_ADDRESS_ERROR, TEST_ILLEGAL, TEST_LEVEL4, TEST_LEVEL6, TEST_UNINITIALISED})
            poke(ram, h, {0x60FE});
    }
}

void TestMachine::poke(std::vector<uint16_t> &ram, uint32_t address, std::initializer_list<uint16_t> words)
{
    for (uint16_t w : words) {
        // Masking to 24 bits wraps the address at 16 MB, as on the 68000 bus.
        ram[(address & 0xFFFFFF) >> 1] = w;
        address += 2;
    }
}

void TestMachine::record_hook(bool on)
{
    // Turning the hook off keeps the reports, so they can be read afterwards.
    if (on) reports.clear();
    cpu68k_set_debug_hook(on ? test_hook : nullptr);
}

std::vector<HookReport> TestMachine::data_reports() const
{
    std::vector<HookReport> out;
    for (const HookReport &r : reports)
        if (r.kind == CPU_DEBUG_READ || r.kind == CPU_DEBUG_WRITE) out.push_back(r);
    return out;
}
