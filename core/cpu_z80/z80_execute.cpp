// Z80 run loop, the unprefixed instructions and the DD / FD tables.
//
// One template, op<P, OP>, holds every one-byte instruction: P selects the
// register that stands for HL (0 HL, 1 IX, 2 IY) and OP is decoded at compile
// time, so each table entry is its own small function. The DD and FD tables
// are the same template with IX or IY; bytes that do not name HL run exactly
// as their unprefixed form.
#include <utility>

#include "z80_internal.h"

namespace {

enum { USE_HL = 0, USE_IX = 1, USE_IY = 2 };

template <int P> inline uint32_t &xy_pair()
{
    if constexpr (P == USE_IX) return z80_state.ix;
    else if constexpr (P == USE_IY) return z80_state.iy;
    else return z80_state.hl;
}

// Register field R (0-7, 6 excluded); H and L become the index halves under a prefix.
template <int P, int R> inline uint8_t &reg()
{
    if constexpr (R == 4) return ((uint8_t *)&xy_pair<P>())[1];
    else if constexpr (R == 5) return ((uint8_t *)&xy_pair<P>())[0];
    else return z80_reg8(R);
}

// 16-bit register field of LD rr,nn / INC rr / ADD HL,rr: BC, DE, HL, SP.
template <int P, int RR> inline uint32_t &pair_sp()
{
    if constexpr (RR == 0) return z80_state.bc;
    else if constexpr (RR == 1) return z80_state.de;
    else if constexpr (RR == 2) return xy_pair<P>();
    else return z80_state.sp;
}

// PUSH / POP field: BC, DE, HL, AF.
template <int P, int RR> inline uint32_t &pair_af()
{
    if constexpr (RR == 3) return z80_state.af;
    else return pair_sp<P, RR>();
}

// Address of the memory operand: HL, or IX/IY plus a fetched displacement.
template <int P> inline uint32_t mem_addr()
{
    if constexpr (P == USE_HL) {
        return z80_state.hl;
    } else {
        int8_t d = (int8_t)z80_fetch_byte();
        uint32_t ea = (xy_pair<P>() + (uint32_t)(int32_t)d) & 0xFFFF;
        z80_state.wz = ea;
        z80_ea = ea;
        return ea;
    }
}

template <int CC> inline bool condition()
{
    uint8_t f = Z80_F;
    switch (CC) {
    case 0: return !(f & Z80_FLAG_Z);
    case 1: return (f & Z80_FLAG_Z) != 0;
    case 2: return !(f & Z80_FLAG_C);
    case 3: return (f & Z80_FLAG_C) != 0;
    case 4: return !(f & Z80_FLAG_PV);
    case 5: return (f & Z80_FLAG_PV) != 0;
    case 6: return !(f & Z80_FLAG_S);
    default: return (f & Z80_FLAG_S) != 0;
    }
}

template <int K> inline void alu(uint8_t v)
{
    uint32_t a = Z80_A;
    uint32_t c = Z80_F & Z80_FLAG_C;
    uint32_t n;
    uint8_t f;
    switch (K) {
    case 0:
        n = (a + v) & 0xFF;
        f = flags_add[0][a][n];
        break;
    case 1:
        n = (a + v + c) & 0xFF;
        f = flags_add[c][a][n];
        break;
    case 2:
        n = (a - v) & 0xFF;
        f = flags_sub[0][a][n];
        break;
    case 3:
        n = (a - v - c) & 0xFF;
        f = flags_sub[c][a][n];
        break;
    case 4:
        n = a & v;
        f = (uint8_t)(flags_szp[n] | Z80_FLAG_H);
        break;
    case 5:
        n = a ^ v;
        f = flags_szp[n];
        break;
    case 6:
        n = a | v;
        f = flags_szp[n];
        break;
    default:
        // CP: Y and X come from the operand.
        f = (uint8_t)((flags_sub[0][a][(a - v) & 0xFF] & ~(Z80_FLAG_Y | Z80_FLAG_X)) | (v & (Z80_FLAG_Y | Z80_FLAG_X)));
        Z80_F = f;
        return;
    }
    z80_state.af = (n << 8) | f;
}

inline void jr(void)
{
    int8_t e = (int8_t)z80_fetch_byte();
    z80_state.pc = z80_state.wz = (z80_state.pc + (uint32_t)(int32_t)e) & 0xFFFF;
}

// A halted CPU repeats HALT at 4 T-states and one R step each time; a JP or JR to its
// own address with no interrupt to take adds only its clocks and a refresh count. When
// no interrupt can be accepted before the target, every repetition that starts below
// the target is counted at once (the last one included: it would change nothing else).
inline void repeat_to_target(uint32_t step)
{
    Z80State &s = z80_state;
    if (s.irq_line && s.iff1) return;
    uint32_t target = z80_run_target;
    if (s.cycles >= target) return;
    uint32_t n = (target - s.cycles - 1) / step + 1;
    s.cycles += n * step;
    s.r = (uint8_t)(s.r + n);
}

// Whole turns of a loop of step clocks a turn that no interrupt can break, at most limit:
// those whose last instruction, last clocks into the turn, starts below the target.
inline uint32_t turns_to_target(uint32_t step, uint32_t limit, uint32_t last = 0)
{
    Z80State &s = z80_state;
    if ((s.irq_line && s.iff1) || (uint64_t)s.cycles + last >= z80_run_target) return 0;
    uint32_t n = (z80_run_target - s.cycles - last - 1) / step + 1;
    return n < limit ? n : limit;
}

inline uint8_t z80_peek(uint32_t address) { return z80_bus.read_pages[address >> 10][address & 0x3FF]; }

// A poll of memory that does not change while the Z80 runs, just taken back to its load:
// LD A,(nn), one operation on A, then JR cc (its opcode at jr). When the operation,
// run again on the byte read, gives A and F as they are, every later turn is the same:
// they are counted until the target at once.
template <int OP> inline void repeat_poll(uint32_t jr)
{
    Z80State &s = z80_state;
    const uint32_t at = s.pc;
    if (((jr - at) & 0xFFFF) != 4 || z80_peek(at) != 0x3A) return;
    const uint32_t nn = z80_peek((at + 1) & 0xFFFF) | (uint32_t)z80_peek((at + 2) & 0xFFFF) << 8;
    const uint8_t test = z80_peek((at + 3) & 0xFFFF);
    // Rotations of A and ALU operations of A with itself touch nothing but A and F.
    const bool plain = test == 0x07 || test == 0x0F || test == 0x17 || test == 0x1F || test == 0x87 || test == 0x8F ||
                       test == 0xA7 || test == 0xB7 || test == 0xBF;
    if (!plain || nn >= z80_bus.still_below || z80_bus.read_memory != z80_bus.still_read) return;
    const uint32_t af = s.af;
    Z80_A = z80_peek(nn);
    z80_op_handlers[test]();
    const bool same = s.af == af;
    s.af = af;
    if (!same) return;
    const uint32_t step = cycles_op[0x3A] + cycles_op[test] + cycles_op[OP] + cycles_ex[OP];
    const uint32_t n = turns_to_target(step, 0xFFFFFFFFu, cycles_op[0x3A] + cycles_op[test]);
    s.cycles += n * step;
    s.r = (uint8_t)(s.r + 3 * n);
}

template <int P> void xy_cb_dispatch(void);
void cb_dispatch(void);
void dd_dispatch(void);
void fd_dispatch(void);

template <int P, int OP> void op(void)
{
    Z80State &s = z80_state;
    constexpr int X = OP >> 6, Y = (OP >> 3) & 7, Z = OP & 7;

    if constexpr (X == 1) {
        if constexpr (OP == 0x76) {
            // HALT: stay on the opcode; DD 76 halts on the 76 byte as well.
            s.pc = (s.pc - 1) & 0xFFFF;
            s.halt = 1;
            repeat_to_target(cycles_op[0x76]);
        } else if constexpr (Y == 6) {
            uint32_t a = mem_addr<P>();
            z80_write8(a, reg<USE_HL, Z>());
        } else if constexpr (Z == 6) {
            reg<USE_HL, Y>() = z80_read8(mem_addr<P>());
        } else {
            reg<P, Y>() = reg<P, Z>();
        }
    } else if constexpr (X == 2) {
        if constexpr (Z == 6) alu<Y>(z80_read8(mem_addr<P>()));
        else alu<Y>(reg<P, Z>());
    } else if constexpr (X == 0) {
        if constexpr (Z == 0) {
            if constexpr (Y == 0) {
                // NOP
            } else if constexpr (Y == 1) {
                uint32_t t = s.af;
                s.af = s.af2;
                s.af2 = t;
            } else if constexpr (Y == 2) {
                Z80_B = (uint8_t)(Z80_B - 1);
                if (Z80_B) {
                    const uint32_t at = (s.pc - 1) & 0xFFFF;
                    jr();
                    s.cycles += cycles_ex[OP];
                    if (s.pc == at) {
                        // A delay loop on itself: the turns that keep B above 0 at once,
                        // the last one stepped.
                        const uint32_t n = turns_to_target(cycles_op[OP] + cycles_ex[OP], Z80_B - 1u);
                        s.cycles += n * (cycles_op[OP] + cycles_ex[OP]);
                        s.r = (uint8_t)(s.r + n);
                        Z80_B = (uint8_t)(Z80_B - n);
                    }
                } else {
                    s.pc = (s.pc + 1) & 0xFFFF;
                }
            } else if constexpr (Y == 3) {
                const uint32_t at = (s.pc - 1) & 0xFFFF;
                jr();
                if constexpr (P == USE_HL) {
                    if (s.pc == at) repeat_to_target(cycles_op[0x18]);
                }
            } else {
                if (condition<Y - 4>()) {
                    const uint32_t at = (s.pc - 1) & 0xFFFF;
                    jr();
                    s.cycles += cycles_ex[OP];
                    if constexpr (P == USE_HL) repeat_poll<OP>(at);
                } else {
                    s.pc = (s.pc + 1) & 0xFFFF;
                }
            }
        } else if constexpr (Z == 1) {
            if constexpr ((Y & 1) == 0) {
                pair_sp<P, Y / 2>() = z80_fetch_word();
            } else {
                uint32_t &hl = xy_pair<P>();
                uint32_t rr = pair_sp<P, Y / 2>();
                uint32_t h = hl;
                uint32_t sum = h + rr;
                s.wz = (h + 1) & 0xFFFF;
                Z80_F =
                    (uint8_t)((Z80_F & (Z80_FLAG_S | Z80_FLAG_Z | Z80_FLAG_PV)) | (((h ^ rr ^ sum) >> 8) & Z80_FLAG_H) |
                              ((sum >> 16) & Z80_FLAG_C) | ((sum >> 8) & (Z80_FLAG_Y | Z80_FLAG_X)));
                hl = sum & 0xFFFF;
            }
        } else if constexpr (Z == 2) {
            if constexpr (OP == 0x02 || OP == 0x12) {
                uint32_t a = OP == 0x02 ? s.bc : s.de;
                z80_write8(a, Z80_A);
                s.wz = ((a + 1) & 0xFF) | ((uint32_t)Z80_A << 8);
            } else if constexpr (OP == 0x0A || OP == 0x1A) {
                uint32_t a = OP == 0x0A ? s.bc : s.de;
                Z80_A = z80_read8(a);
                s.wz = (a + 1) & 0xFFFF;
            } else if constexpr (OP == 0x22) {
                uint32_t nn = z80_fetch_word();
                z80_ea = nn;
                z80_write16(nn, xy_pair<P>());
                s.wz = (nn + 1) & 0xFFFF;
            } else if constexpr (OP == 0x2A) {
                uint32_t nn = z80_fetch_word();
                z80_ea = nn;
                xy_pair<P>() = z80_read16(nn);
                s.wz = (nn + 1) & 0xFFFF;
            } else if constexpr (OP == 0x32) {
                uint32_t nn = z80_fetch_word();
                z80_write8(nn, Z80_A);
                s.wz = ((nn + 1) & 0xFF) | ((uint32_t)Z80_A << 8);
            } else {
                uint32_t nn = z80_fetch_word();
                Z80_A = z80_read8(nn);
                s.wz = (nn + 1) & 0xFFFF;
            }
        } else if constexpr (Z == 3) {
            uint32_t &rr = pair_sp<P, Y / 2>();
            rr = (rr + ((Y & 1) ? 0xFFFF : 1)) & 0xFFFF;
        } else if constexpr (Z == 4 || Z == 5) {
            if constexpr (Y == 6) {
                uint32_t a = mem_addr<P>();
                uint8_t n = (uint8_t)(z80_read8(a) + (Z == 4 ? 1 : -1));
                Z80_F = (uint8_t)((Z80_F & Z80_FLAG_C) | (Z == 4 ? flags_inc[n] : flags_dec[n]));
                z80_write8(a, n);
            } else {
                uint8_t &r = reg<P, Y>();
                uint8_t n = (uint8_t)(r + (Z == 4 ? 1 : -1));
                r = n;
                Z80_F = (uint8_t)((Z80_F & Z80_FLAG_C) | (Z == 4 ? flags_inc[n] : flags_dec[n]));
            }
        } else if constexpr (Z == 6) {
            if constexpr (Y == 6) {
                uint32_t a = mem_addr<P>();
                z80_write8(a, z80_fetch_byte());
            } else {
                reg<P, Y>() = z80_fetch_byte();
            }
        } else {
            uint8_t a = Z80_A, f = Z80_F;
            const uint8_t keep = Z80_FLAG_S | Z80_FLAG_Z | Z80_FLAG_PV;
            const uint8_t yx = Z80_FLAG_Y | Z80_FLAG_X;
            uint8_t n;
            if constexpr (Y == 0) {  // RLCA
                n = (uint8_t)((a << 1) | (a >> 7));
                s.af = ((uint32_t)n << 8) | (f & keep) | (n & yx) | (a >> 7);
            } else if constexpr (Y == 1) {  // RRCA
                n = (uint8_t)((a >> 1) | (a << 7));
                s.af = ((uint32_t)n << 8) | (f & keep) | (n & yx) | (a & 1);
            } else if constexpr (Y == 2) {  // RLA
                n = (uint8_t)((a << 1) | (f & Z80_FLAG_C));
                s.af = ((uint32_t)n << 8) | (f & keep) | (n & yx) | (a >> 7);
            } else if constexpr (Y == 3) {  // RRA
                n = (uint8_t)((a >> 1) | ((f & Z80_FLAG_C) << 7));
                s.af = ((uint32_t)n << 8) | (f & keep) | (n & yx) | (a & 1);
            } else if constexpr (Y == 4) {  // DAA
                uint8_t diff = 0;
                if ((f & Z80_FLAG_H) || (a & 0x0F) > 9) diff = 0x06;
                if ((f & Z80_FLAG_C) || a > 0x99) diff |= 0x60;
                n = (f & Z80_FLAG_N) ? (uint8_t)(a - diff) : (uint8_t)(a + diff);
                s.af = ((uint32_t)n << 8) | (f & (Z80_FLAG_N | Z80_FLAG_C)) | (a > 0x99 ? Z80_FLAG_C : 0) |
                       ((a ^ n) & Z80_FLAG_H) | flags_szp[n];
            } else if constexpr (Y == 5) {  // CPL
                n = (uint8_t)~a;
                s.af = ((uint32_t)n << 8) | (f & (keep | Z80_FLAG_C)) | Z80_FLAG_H | Z80_FLAG_N | (n & yx);
            } else if constexpr (Y == 6) {  // SCF
                Z80_F = (uint8_t)((f & (keep | yx)) | (a & yx) | Z80_FLAG_C);
            } else {  // CCF
                Z80_F = (uint8_t)((f & (keep | yx)) | (a & yx) | ((f & Z80_FLAG_C) ? Z80_FLAG_H : Z80_FLAG_C));
            }
        }
    } else {
        if constexpr (Z == 0) {
            if (condition<Y>()) {
                s.pc = s.wz = z80_pop();
                s.cycles += cycles_ex[OP];
            }
        } else if constexpr (Z == 1) {
            if constexpr ((Y & 1) == 0) {
                pair_af<P, Y / 2>() = z80_pop();
            } else if constexpr (Y == 1) {
                s.pc = s.wz = z80_pop();
            } else if constexpr (Y == 3) {
                uint32_t t;
                t = s.bc;
                s.bc = s.bc2;
                s.bc2 = t;
                t = s.de;
                s.de = s.de2;
                s.de2 = t;
                t = s.hl;
                s.hl = s.hl2;
                s.hl2 = t;
            } else if constexpr (Y == 5) {
                s.pc = xy_pair<P>();
            } else {
                s.sp = xy_pair<P>();
            }
        } else if constexpr (Z == 2) {
            uint32_t nn = z80_fetch_word();
            s.wz = nn;
            if (condition<Y>()) s.pc = nn;
        } else if constexpr (Z == 3) {
            if constexpr (Y == 0) {
                const uint32_t at = (s.pc - 1) & 0xFFFF;
                s.pc = s.wz = z80_fetch_word();
                if constexpr (P == USE_HL) {
                    if (s.pc == at) repeat_to_target(cycles_op[0xC3]);
                }
            } else if constexpr (Y == 1) {
                if constexpr (P == USE_HL) cb_dispatch();
                else xy_cb_dispatch<P>();
            } else if constexpr (Y == 2) {
                uint8_t n = z80_fetch_byte();
                uint8_t a = Z80_A;
                z80_bus.write_port(((uint32_t)a << 8) | n, a);
                s.wz = ((n + 1u) & 0xFF) | ((uint32_t)a << 8);
            } else if constexpr (Y == 3) {
                uint32_t port = ((uint32_t)Z80_A << 8) | z80_fetch_byte();
                Z80_A = z80_bus.read_port(port);
                s.wz = (port + 1) & 0xFFFF;
            } else if constexpr (Y == 4) {
                uint32_t v = z80_read16(s.sp);
                z80_write16(s.sp, xy_pair<P>());
                xy_pair<P>() = s.wz = v;
            } else if constexpr (Y == 5) {
                uint32_t t = s.de;
                s.de = s.hl;
                s.hl = t;
            } else if constexpr (Y == 6) {
                s.iff1 = s.iff2 = 0;
            } else {
                s.iff1 = s.iff2 = 1;
                s.after_ei = 1;
            }
        } else if constexpr (Z == 4) {
            uint32_t nn = z80_fetch_word();
            s.wz = nn;
            if (condition<Y>()) {
                z80_push(s.pc);
                s.pc = nn;
                s.cycles += cycles_ex[OP];
            }
        } else if constexpr (Z == 5) {
            if constexpr ((Y & 1) == 0) {
                z80_push(pair_af<P, Y / 2>());
            } else if constexpr (Y == 1) {
                uint32_t nn = z80_fetch_word();
                s.wz = nn;
                z80_push(s.pc);
                s.pc = nn;
            } else if constexpr (Y == 3) {
                if constexpr (P == USE_HL) dd_dispatch();
                else z80_prefix_dd();
            } else if constexpr (Y == 5) {
                z80_ed_dispatch();
            } else {
                if constexpr (P == USE_HL) fd_dispatch();
                else z80_prefix_fd();
            }
        } else if constexpr (Z == 6) {
            alu<Y>(z80_fetch_byte());
        } else {
            z80_push(s.pc);
            s.pc = s.wz = OP & 0x38;
        }
    }
}

template <int P, size_t... I> constexpr Z80HandlerTable make_table(std::index_sequence<I...>)
{
    return {{&op<P, (int)I>...}};
}

}  // namespace

const Z80HandlerTable z80_op_handlers = make_table<USE_HL>(std::make_index_sequence<256>{});
const Z80HandlerTable z80_dd_handlers = make_table<USE_IX>(std::make_index_sequence<256>{});
const Z80HandlerTable z80_fd_handlers = make_table<USE_IY>(std::make_index_sequence<256>{});

namespace {

// Prefix bytes seen in the current DD / FD chain.
enum : uint32_t { CHAIN_CHECK_AFTER = 16 };
uint32_t chain_prefixes;

// First prefix byte of an instruction: R counts it and the byte after it.
void cb_dispatch(void)
{
    z80_state.r++;
    uint8_t b = z80_fetch_opcode();
    z80_state.cycles += cycles_cb[b];
    z80_cb_handlers[b]();
}

void dd_dispatch(void)
{
    chain_prefixes = 0;
    z80_state.r++;
    uint8_t b = z80_fetch_opcode();
    z80_state.cycles += cycles_xy[b];
    z80_dd_handlers[b]();
}

void fd_dispatch(void)
{
    chain_prefixes = 0;
    z80_state.r++;
    uint8_t b = z80_fetch_opcode();
    z80_state.cycles += cycles_xy[b];
    z80_fd_handlers[b]();
}

// DD or FD after a prefix: the last prefix chooses the register. Each prefix
// has already cost 4 T-states. A chain longer than any real code uses stops,
// once the run target is reached, in front of this prefix, which then begins
// the next instruction: the cost, R and registers come out the same, and the
// run call returns however long the chain (a memory full of DD bytes would
// otherwise never leave it). No interrupt is accepted at that point.
template <int P> void prefix_chain(void)
{
    Z80State &s = z80_state;
    if (++chain_prefixes >= CHAIN_CHECK_AFTER && s.cycles >= z80_run_target) {
        s.pc = (s.pc - 1) & 0xFFFF;
        s.r = (uint8_t)(s.r - 2);
        s.after_ei = 1;
        return;
    }
    uint8_t b = z80_fetch_opcode();
    s.cycles += cycles_xy[b];
    if constexpr (P == USE_IX) z80_dd_handlers[b]();
    else z80_fd_handlers[b]();
}

}  // namespace

void z80_prefix_dd(void) { prefix_chain<USE_IX>(); }
void z80_prefix_fd(void) { prefix_chain<USE_IY>(); }

namespace {

// DD CB d op / FD CB d op: neither d nor op is an opcode fetch.
template <int P> void xy_cb_dispatch(void)
{
    int8_t d = (int8_t)z80_fetch_byte();
    uint32_t ea = (xy_pair<P>() + (uint32_t)(int32_t)d) & 0xFFFF;
    z80_state.wz = ea;
    z80_ea = ea;
    uint8_t b = z80_fetch_byte();
    z80_state.cycles += cycles_xycb[b];
    z80_xycb_handlers[b]();
}

}  // namespace

void z80_ed_dispatch(void)
{
    z80_state.r++;
    uint8_t b = z80_fetch_opcode();
    z80_state.cycles += cycles_ed[b];
    z80_ed_handlers[b]();
}

void z80_execute_until(uint32_t target)
{
    Z80State &s = z80_state;
    z80_run_target = target;
    for (;;) {
        if (s.cycles >= target) return;
        if (s.irq_line && s.iff1 && !s.after_ei) {
            z80_take_interrupt();
            if (s.cycles >= target) return;
        }
        s.after_ei = 0;
        s.r++;
        uint8_t op = z80_fetch_opcode();
        s.cycles += cycles_op[op];
        z80_op_handlers[op]();
    }
}
