// One entry of the library's page tables (the 68000's 64 KB pages and the Z80's 1 KB
// pages): either where the page lies in host memory or the handler that serves it.
#pragma once

#include <cstdint>

// memory:  (host pointer - range start) >> 1, bit 63 clear; doubling the entry and adding
//          the full CPU address gives the host address of that CPU address.
// handler: (handler address >> 1) with bit 63 set; doubling the entry gives the handler.
// Host pointers and handler addresses are even, so the shift loses nothing.
typedef uint64_t LumoMapEntry;

enum : uint64_t { LUMO_MAP_HANDLER = 1ull << 63 };

inline LumoMapEntry lumo_map_memory(const void *host, uint32_t start)
{
    return (uint64_t)((uintptr_t)host - start) >> 1;
}

inline LumoMapEntry lumo_map_handler(uintptr_t handler) { return ((uint64_t)handler >> 1) | LUMO_MAP_HANDLER; }

inline bool lumo_map_is_handler(LumoMapEntry entry) { return (entry & LUMO_MAP_HANDLER) != 0; }

// The host address (memory) or the handler's address (handler) an entry stands for.
inline uintptr_t lumo_map_base(LumoMapEntry entry) { return (uintptr_t)(entry << 1); }
