/*
 * Backs the Z80 core with one global 64 KB array, reachable through page pointers and through
 * callbacks that log each access with the F of that moment. SetUp empties this shared state,
 * connects tables and handlers, then initialises the core.
 */
#include "z80_fixture.h"

Z80TestBus z80_test_bus;

static uint8_t test_read(uint32_t address)
{
    uint8_t v = z80_test_bus.memory[address & 0xFFFF];
    // Logs the unmasked address, so 0x10000 stays visible although memory[0] answered.
    z80_test_bus.log.push_back({'r', address, v, (uint8_t)z80_state.af});
    return v;
}

static void test_write(uint32_t address, uint8_t data)
{
    z80_test_bus.memory[address & 0xFFFF] = data;
    z80_test_bus.log.push_back({'w', address, data, (uint8_t)z80_state.af});
}

static uint8_t test_in(uint32_t port)
{
    z80_test_bus.log.push_back({'i', port, z80_test_bus.port_value, (uint8_t)z80_state.af});
    return z80_test_bus.port_value;
}

static void test_out(uint32_t port, uint8_t data)
{
    z80_test_bus.log.push_back({'o', port, data, (uint8_t)z80_state.af});
}

static uint32_t test_ack(int line)
{
    z80_test_bus.ack_calls++;
    return z80_test_bus.ack_value;
}

void Z80Test::SetUp()
{
    memset(z80_test_bus.memory, 0, sizeof z80_test_bus.memory);
    z80_test_bus.log.clear();
    z80_test_bus.port_value = 0;
    z80_test_bus.ack_value = 0xFFFFFFFFu;
    z80_test_bus.ack_calls = 0;
    // 64 pages of 0x400 bytes cover the array exactly; the last starts at 0xFC00.
    for (int p = 0; p < 64; p++) {
        z80_bus.read_pages[p] = z80_test_bus.memory + p * 0x400;
        z80_bus.write_pages[p] = z80_test_bus.memory + p * 0x400;
    }
    z80_bus.read_memory = test_read;
    z80_bus.write_memory = test_write;
    z80_bus.read_port = test_in;
    z80_bus.write_port = test_out;
    z80_core_init(nullptr, test_ack);
}
