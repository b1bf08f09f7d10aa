// One walk over a state block's fields serves its save and its load: a block lists
// each field once, in stored order, and the record says which way the bytes go.
// Little-endian and alignment-free as every stored format (byte_order.h).
// A loader checks the block's length before the walk and applies its masks and
// range checks after it.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "byte_order.h"

struct StateIO {
    uint8_t *out;       // saving: the block written
    const uint8_t *in;  // loading: the block read
    uint32_t pos;       // bytes walked
};

inline StateIO state_writer(uint8_t *out) { return StateIO{out, nullptr, 0}; }
inline StateIO state_reader(const uint8_t *in) { return StateIO{nullptr, in, 0}; }
inline bool state_loading(const StateIO &io) { return io.in != nullptr; }

// A field of any integer (or bool) type stored in 8, 16, 32 or 64 bits: saved
// truncated to its width, loaded converted back to the field's type. A signed field
// is never wider than its stored width, where its sign would be lost on loading.
template <typename T, unsigned BYTES> constexpr bool state_width_fits = !std::is_signed<T>::value || sizeof(T) <= BYTES;

template <typename T> inline void state_u8(StateIO &io, T &v)
{
    static_assert(state_width_fits<T, 1>, "a signed field wider than its stored width");
    if (io.in) v = (T)io.in[io.pos];
    else io.out[io.pos] = (uint8_t)v;
    io.pos += 1;
}

template <typename T> inline void state_le16(StateIO &io, T &v)
{
    static_assert(state_width_fits<T, 2>, "a signed field wider than its stored width");
    if (io.in) v = (T)get_le16(io.in + io.pos);
    else put_le16(io.out + io.pos, (uint32_t)v);
    io.pos += 2;
}

template <typename T> inline void state_le32(StateIO &io, T &v)
{
    static_assert(state_width_fits<T, 4>, "a signed field wider than its stored width");
    if (io.in) v = (T)get_le32(io.in + io.pos);
    else put_le32(io.out + io.pos, (uint32_t)v);
    io.pos += 4;
}

template <typename T> inline void state_le64(StateIO &io, T &v)
{
    static_assert(state_width_fits<T, 8>, "a signed field wider than its stored width");
    if (io.in) v = (T)get_le64(io.in + io.pos);
    else put_le64(io.out + io.pos, (uint64_t)v);
    io.pos += 8;
}

inline void state_bytes(StateIO &io, void *p, uint32_t n)
{
    if (io.in) std::memcpy(p, io.in + io.pos, n);
    else std::memcpy(io.out + io.pos, p, n);
    io.pos += n;
}

// Bytes a save writes as zero and a load passes over.
inline void state_zeros(StateIO &io, uint32_t n)
{
    if (!io.in) std::memset(io.out + io.pos, 0, n);
    io.pos += n;
}

// Bytes a save writes and a load passes over: what the loader applies from the
// block itself, in its own order.
inline void state_saved_only(StateIO &io, const void *p, uint32_t n)
{
    if (!io.in) std::memcpy(io.out + io.pos, p, n);
    io.pos += n;
}

// A register reached through its CPU's access functions: a save stores `saved`, a load
// writes the stored value through `write`. A word register takes 16 bits.
inline void state_register(StateIO &io, int reg, bool word, uint32_t saved, void (*write)(int, uint32_t))
{
    uint32_t v = saved;
    if (word) state_le16(io, v);
    else state_le32(io, v);
    if (io.in) write(reg, v);
}
