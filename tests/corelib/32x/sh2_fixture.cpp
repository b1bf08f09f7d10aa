/*
 * Backs both SH-2 contexts with one flat 64 KB memory and resets the first, so a test can run code
 * at once. The read maps point straight into that memory, while writes go through store handlers
 * that end in the same put functions the tests call, so both sides agree on byte order. The maps
 * and the memory are static, so SetUp rebuilds them before each test.
 */
#include "sh2_fixture.h"

#include <cstdio>
#include <cstring>

#include "lumo_host.h"

Sh2Test *Sh2Test::current;
alignas(4) uint8_t Sh2Test::memory[Sh2Test::MEMORY_SIZE];

namespace {

Sh2MapEntry read8_map[SH2_MAP_ENTRIES], read16_map[SH2_MAP_ENTRIES], read32_map[SH2_MAP_ENTRIES];
Sh2WriteHandler write8_map[SH2_MAP_ENTRIES], write16_map[SH2_MAP_ENTRIES], write32_map[SH2_MAP_ENTRIES];

void store8(uint32_t a, uint32_t v, Sh2Context *) { Sh2Test::put8(a & 0xFFFF, v); }
void store16(uint32_t a, uint32_t v, Sh2Context *) { Sh2Test::put16(a & 0xFFFE, v); }
void store32(uint32_t a, uint32_t v, Sh2Context *) { Sh2Test::put32(a & 0xFFFC, v); }

// The 32X acknowledge: a 32X interrupt above the on-chip one, else the on-chip one,
// consumed.
int32_t ack(Sh2Context *sh2, int32_t)
{
    // A tie goes to the on-chip interrupt. External level 8 alone gives vector 64 + 4 = 68. When
    // the on-chip one is taken only its level is cleared, and the external level stays pending in
    // irq_level.
    if (sh2->ext_irq_level > sh2->int_irq_level) return 64 + sh2->ext_irq_level / 2;
    sh2->irq_level = sh2->ext_irq_level;
    sh2->int_irq_level = 0;
    return sh2->int_irq_vector;
}

std::vector<std::pair<int, uint32_t>> *hook_log;

void hook(int cpu, uint32_t pc) { hook_log->push_back({cpu, pc}); }

}  // namespace

void Sh2Test::SetUp()
{
    current = this;
    std::memset(memory, 0, sizeof memory);
    for (int i = 0; i < SH2_MAP_ENTRIES; i++) {
        read8_map[i] = {lumo_map_memory(memory, 0), 0xFFFF};
        read16_map[i] = {lumo_map_memory(memory, 0), 0xFFFE};
        read32_map[i] = {lumo_map_memory(memory, 0), 0xFFFC};
        write8_map[i] = store8;
        write16_map[i] = store16;
        write32_map[i] = store32;
    }
    for (int i = 0; i < 2; i++) {
        Sh2Context *c = &sh2s[i];
        sh2_init(c, i, &sh2s[1 - i]);
        c->read8_map = read8_map;
        c->read16_map = read16_map;
        c->read32_map = read32_map;
        c->write8_map = write8_map;
        c->write16_map = write16_map;
        c->write32_map = write32_map;
        c->irq_ack = ack;
        c->run_fn = sh2_execute_interpreter;
    }
    // The reset reads PC and R15 from these two vectors through the maps, so maps and vectors must
    // be in place first.
    put32(0, CODE);
    put32(4, STACK);
    sh2_reset(sh2);
    vtrl_cpu_hook = nullptr;
}

// The hook appends to a vector owned by the fixture, so it must not outlive the test.
void Sh2Test::TearDown() { vtrl_cpu_hook = nullptr; }

// Words lie in host order, so on a little-endian host the byte at SH-2 address 0 sits at index 1.
void Sh2Test::put8(uint32_t a, uint32_t v) { memory[(a ^ 1) & (MEMORY_SIZE - 1)] = (uint8_t)v; }

void Sh2Test::put16(uint32_t a, uint32_t v)
{
    const uint16_t w = (uint16_t)v;
    std::memcpy(memory + (a & (MEMORY_SIZE - 2)), &w, 2);
}

void Sh2Test::put32(uint32_t a, uint32_t v)
{
    put16(a, v >> 16);
    put16(a + 2, v);
}

uint32_t Sh2Test::get8(uint32_t a) { return memory[(a ^ 1) & (MEMORY_SIZE - 1)]; }

uint32_t Sh2Test::get16(uint32_t a)
{
    uint16_t w;
    std::memcpy(&w, memory + (a & (MEMORY_SIZE - 2)), 2);
    return w;
}

uint32_t Sh2Test::get32(uint32_t a) { return (get16(a) << 16) | get16(a + 2); }

void Sh2Test::code(uint32_t a, std::initializer_list<uint16_t> ops)
{
    for (uint16_t op : ops) {
        put16(a, op);
        a += 2;
    }
}

bool Sh2Test::load(const std::string &path, uint32_t a)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    int hi, lo;
    while ((hi = std::fgetc(f)) != EOF) {
        lo = std::fgetc(f);
        // A file of odd length ends in a word whose low byte is 0.
        put16(a, (uint32_t)hi << 8 | (lo == EOF ? 0 : (uint32_t)lo));
        a += 2;
    }
    std::fclose(f);
    return true;
}

void Sh2Test::map_region(uint32_t region, uint8_t *block)
{
    read8_map[region] = {lumo_map_memory(block, 0), 0xFFFF};
    read16_map[region] = {lumo_map_memory(block, 0), 0xFFFE};
    read32_map[region] = {lumo_map_memory(block, 0), 0xFFFC};
    sh2_map_generation++;
}

void Sh2Test::record_hooks()
{
    hook_log = &hooks;
    vtrl_cpu_hook = hook;
}
