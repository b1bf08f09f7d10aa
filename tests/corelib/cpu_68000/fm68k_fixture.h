// A flat 1 MB memory for the library's 68000, mirrored over the 24-bit bus: every fetch
// page on it, the callbacks served from it as the machine serves them (bytes at the
// address, words and longs at the even address below, a long as two words, high first),
// and every callback recorded. Code at 0x1000, the supervisor stack at 0x8000.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "fm68k.h"

// How often the fake machine's end of the idle-loop scheme was called.
extern int fm68k_test_idle_finished;

// What the fake machine's idle-loop side answers, and what it was asked.
struct Fm68kIdleFake {
    int ready = 0;         // ready
    int accept = 0;        // judge
    int patch_result = 0;  // record_patch
    const uint16_t *body = nullptr;
    int body_length = -1;
    uint32_t patch_address = 0;
    int patch_opcode = 0, patch_marker = 0, registered = 0;
};
extern Fm68kIdleFake fm68k_idle_fake;
// Puts the fakes into fm68k_idle_host, as the machine puts its side when its scheme starts.
void fm68k_idle_fake_attach(void);

enum Fm68kAccessKind { R8, R16, R32, W8, W16, W32 };

struct Fm68kAccess {
    Fm68kAccessKind kind;
    uint32_t address;
    uint32_t value;
    uint32_t pc = 0;     // fm68k_get_pc during the call (not compared)
    int32_t cycles = 0;  // cycles_left during the call (not compared)
    bool operator==(const Fm68kAccess &o) const { return kind == o.kind && address == o.address && value == o.value; }
};

inline std::ostream &operator<<(std::ostream &os, const Fm68kAccess &a)
{
    static const char *names[] = {"read8", "read16", "read32", "write8", "write16", "write32"};
    char buf[64];
    snprintf(buf, sizeof buf, "%s(%06X, %X)", names[a.kind], a.address, a.value);
    return os << buf;
}

class Fm68kTest : public ::testing::Test {
public:
    enum : uint32_t { CODE = 0x1000, STACK = 0x8000, MEM_SIZE = 0x100000 };

protected:
    static Fm68kTest *current;
    static uint16_t memory[MEM_SIZE / 2];
    Fm68kContext *ctx = &LumoCpuFM68k;
    std::vector<Fm68kAccess> log;
    bool logging = true;

    void SetUp() override
    {
        current = this;
        fm68k_test_idle_finished = 0;
        fm68k_idle_fake = Fm68kIdleFake{};
        fm68k_idle_fake_attach();
        std::memset(memory, 0, sizeof memory);
        attach(&LumoCpuFM68k);
        attach(&LumoCpuFS68k);
        use(&LumoCpuFM68k);
    }

    // The machine's calling order: zeros, init, SR 0x2704, callbacks and pages, reset.
    void attach(Fm68kContext *c)
    {
        std::memset(c, 0, sizeof *c);
        fm68k_init();
        c->stored_sr = 0x2704;
        c->read8 = r8;
        c->read16 = r16;
        c->read32 = r32;
        c->write8 = w8;
        c->write16 = w16;
        c->write32 = w32;
        map_flat(c);
        put32(0, STACK);
        put32(4, CODE);
        logging = false;
        EXPECT_EQ(fm68k_reset(c), 0);
        logging = true;
    }
    static void map_flat(Fm68kContext *c)
    {
        for (uint32_t p = 0; p < FM68K_PAGES; p++)
            c->fetch_pages[p] = (uintptr_t)memory + ((p & 0xF) << 16) - (p << 16);
    }
    void use(Fm68kContext *c) { ctx = c; }

    // Memory holds 68000 words in host order.
    static uint32_t at(uint32_t a) { return (a & (MEM_SIZE - 1)) >> 1; }
    static void put16(uint32_t a, uint16_t v) { memory[at(a)] = v; }
    static void put32(uint32_t a, uint32_t v)
    {
        put16(a, (uint16_t)(v >> 16));
        put16(a + 2, (uint16_t)v);
    }
    static uint16_t get16(uint32_t a) { return memory[at(a)]; }
    static uint32_t get32(uint32_t a) { return (uint32_t)get16(a) << 16 | get16(a + 2); }
    static uint8_t get8(uint32_t a) { return (uint8_t)(a & 1 ? get16(a) : get16(a) >> 8); }
    static void put8(uint32_t a, uint8_t v)
    {
        uint16_t w = get16(a);
        put16(a, a & 1 ? (uint16_t)((w & 0xFF00) | v) : (uint16_t)((w & 0xFF) | v << 8));
    }
    void code(const std::vector<uint16_t> &words, uint32_t at_address = CODE)
    {
        for (size_t i = 0; i < words.size(); i++) put16(at_address + 2 * (uint32_t)i, words[i]);
    }
    // The program at CODE, PC there, SR as given, the log emptied.
    void start(const std::vector<uint16_t> &words, uint16_t sr = 0x2700)
    {
        code(words);
        ctx->stored_pc = CODE;
        ctx->stored_sr = sr;
        log.clear();
    }
    int32_t run(int32_t budget) { return fm68k_emulate(ctx, budget); }
    uint32_t &d(int n) { return ctx->regs[n]; }
    uint32_t &a(int n) { return ctx->regs[8 + n]; }

    static void record(Fm68kAccessKind k, uint32_t address, uint32_t value)
    {
        if (current->logging)
            current->log.push_back({k, address, value, fm68k_get_pc(current->ctx), current->ctx->cycles_left});
    }
    static uint8_t r8(uint32_t a)
    {
        uint8_t v = get8(a & 0xFFFFFF);
        record(R8, a, v);
        return v;
    }
    static uint16_t r16(uint32_t a)
    {
        uint16_t v = get16(a & 0xFFFFFE);
        record(R16, a, v);
        return v;
    }
    static uint32_t r32(uint32_t a)
    {
        uint32_t v = get32(a & 0xFFFFFE);
        record(R32, a, v);
        return v;
    }
    static void w8(uint32_t a, uint8_t v)
    {
        record(W8, a, v);
        put8(a & 0xFFFFFF, v);
    }
    static void w16(uint32_t a, uint16_t v)
    {
        record(W16, a, v);
        put16(a & 0xFFFFFE, v);
    }
    static void w32(uint32_t a, uint32_t v)
    {
        record(W32, a, v);
        put32(a & 0xFFFFFE, v);
    }
};
