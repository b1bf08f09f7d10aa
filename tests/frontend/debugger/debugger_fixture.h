// The CPU Debugger's test fixtures: a plain 1 MB of 68000 memory at address 0 in place
// of the machine's map, and a fake 32X library with its memory areas and registers.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "cpu_68000/cpu68k.h"
#include "debugger/cpu_debugger.h"
#include "ops/lib32x_ops.h"

// Banks 0-15 of the main 68000's map become a zeroed buffer; the map, the engine's
// state and the 32X library are put back at the end.
class DebugMemory {
public:
    DebugMemory()
    {
        std::memcpy(saved_, cpu68k_main_state.memory_map, sizeof saved_);
        words().assign(0x80000, 0);
        for (int bank = 0; bank < 16; bank++)
            cpu68k_main_state.memory_map[bank] = {words().data() + bank * 0x8000, nullptr, nullptr, nullptr, nullptr};
        std::memset(&cpu_debugger_state, 0, sizeof cpu_debugger_state);
    }
    ~DebugMemory()
    {
        std::memcpy(cpu68k_main_state.memory_map, saved_, sizeof saved_);
        std::memset(&cpu_debugger_state, 0, sizeof cpu_debugger_state);
        lib32x_ops_reset();
    }
    void place(uint32_t address, std::initializer_list<uint16_t> list)
    {
        uint32_t i = address >> 1;
        for (uint16_t w : list) words()[i++] = w;
    }
    void place(uint32_t address, const std::vector<uint16_t> &list)
    {
        uint32_t i = address >> 1;
        for (uint16_t w : list) words()[i++] = w;
    }
    static std::vector<uint16_t> &words()
    {
        static std::vector<uint16_t> w;
        return w;
    }

private:
    Cpu68kMapEntry saved_[256];
};

// A 32X library: ROM (0x300200 bytes), work RAM and SDRAM as host-order words, the ROM
// bank register (CPU number 4), the CPUs' 24 registers and the CPU hook it was given.
struct Fake32x {
    static inline uint32_t bank;
    static inline bool bank_readable;
    static inline bool can_debug;
    static inline Lib32xCpuHook hook;
    static inline uint32_t regs[4][24];
    static inline bool regs_readable[4];
    static std::vector<uint8_t> &area(int region)
    {
        static std::vector<uint8_t> areas[3];
        return areas[region];
    }

    Fake32x()
    {
        area(LIB32X_REGION_ROM).assign(0x300200, 0);
        area(LIB32X_REGION_RAM).assign(0x10000, 0);
        area(LIB32X_REGION_SDRAM).assign(0x40000, 0);
        bank = 0;
        bank_readable = true;
        can_debug = true;
        hook = nullptr;
        std::memset(regs, 0, sizeof regs);
        for (bool &r : regs_readable) r = true;
        lib32x_ops.active = [] { return 1; };
        lib32x_ops.memory = [](int region, uint32_t *size) -> uint8_t * {
            if (region < 0 || region > 2) {
                *size = 0;
                return nullptr;
            }
            *size = (uint32_t)area(region).size();
            return area(region).data();
        };
        lib32x_ops.registers = [](int cpu, uint32_t *out, int room) {
            if (cpu == 4) {
                if (!bank_readable || room < 1) return -1;
                out[0] = bank;
                return 1;
            }
            if (cpu < 0 || cpu > 3 || !regs_readable[cpu]) return -1;
            int n = room < 24 ? room : 24;
            std::memcpy(out, regs[cpu], sizeof(uint32_t) * (size_t)n);
            return n;
        };
        lib32x_ops.set_cpu_hook = [](Lib32xCpuHook h) {
            if (!can_debug) return 0;
            hook = h;
            return 1;
        };
    }
    static void word(int region, uint32_t offset, uint16_t w) { std::memcpy(&area(region)[offset], &w, 2); }
    void rom_word(uint32_t offset, uint16_t w) { word(LIB32X_REGION_ROM, offset, w); }
    void ram_word(uint32_t offset, uint16_t w) { word(LIB32X_REGION_RAM, offset, w); }
    void sdram_word(uint32_t offset, uint16_t w) { word(LIB32X_REGION_SDRAM, offset, w); }
    int open() { return cpu_debugger_open_check(); }
};
