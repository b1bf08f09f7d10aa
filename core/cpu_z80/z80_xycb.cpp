// Z80 DD CB d op / FD CB d op: the CB operations on the byte at IX+d or IY+d.
// The address is already in z80_ea (and wz). Except for BIT, the low three
// bits of op name a main register (B, C, D, E, H, L, -, A) that also receives
// the result.
#include <utility>

#include "z80_internal.h"

namespace {

template <int OP> void xycb_op(void)
{
    constexpr int K = OP >> 6, Y = (OP >> 3) & 7, Z = OP & 7;
    uint32_t ea = z80_ea;
    uint8_t v = z80_read8(ea);
    if constexpr (K == 1) {
        z80_bit_op(Y, v, (uint8_t)(ea >> 8));
    } else {
        uint8_t n = z80_cb_result<K, Y>(v);
        if constexpr (Z != 6) z80_reg8(Z) = n;
        z80_write8(ea, n);
    }
}

template <size_t... I> constexpr Z80HandlerTable make_xycb(std::index_sequence<I...>)
{
    return {{&xycb_op<(int)I>...}};
}

}  // namespace

const Z80HandlerTable z80_xycb_handlers = make_xycb(std::make_index_sequence<256>{});
