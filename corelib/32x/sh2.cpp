// The SH-2 interpreter: fetch (or the pending delay slot), the debugger's hook, one
// dispatch on a decoded-opcode table, the instruction's cycles, then interrupts between
// instructions. Wrapping arithmetic is done on unsigned 32- and 64-bit values.
//
// The run loop keeps PC, exec_pc, the pending delay slot and the budget in locals, writes
// PC, exec_pc and the budget back to the record before any call out of the interpreter (a
// read or write handler, the hook, the acknowledge) and when it returns, and takes the
// budget and the interrupt check back afterwards; a write its store map takes is made in
// place, with no call. It fetches through a window on the mirror of the last direct region
// fetched from; a write keeps the window only while no read map changed
// (sh2_map_generation) and no hook is installed, every other call out closes it, and the
// window is only opened while no hook is installed, so the hook is checked whenever the
// window is closed.
#include "sh2.h"

#include <cstring>

#include "lumo_bytes.h"
#include "lumo_host.h"

// Runs the two SH-2 CPUs. A record is set up by sh2_init and sh2_reset, then
// sh2_execute_interpreter is given a budget of cycles and returns what is left, 0 or less.
// Interrupt levels come in through sh2_irl_irq from outside and sh2_internal_irq from the
// peripherals; the run loop looks at irq_level between instructions once irq_check is set, and
// sh2_irq_cb or the record's own callback names the vector. Registers live in the record, and
// memory is reached through maps for each access size. sh2_pack and sh2_unpack carry the registers
// to and from a saved block.
Sh2Context sh2s[2];
// Code that changes a read map has to change this number too: an open fetch window holds a host
// pointer and compares the number after a handler's write to learn whether the pointer still
// applies.
uint32_t sh2_map_generation;

// The run loop and the instruction switch are one function, so that the loop's registers
// never live in memory.
#if defined(__GNUC__)
#define SH2_INLINE inline __attribute__((always_inline))
#define SH2_LIKELY(x) __builtin_expect(!!(x), 1)
#else
#define SH2_INLINE inline
#define SH2_LIKELY(x) (x)
#endif

// With GNU C (gcc, clang, mingw) the instruction is reached through a table of label
// addresses indexed by the opcode, one jump fewer than the switch's.
#if defined(__GNUC__)
#define SH2_LABEL_DISPATCH 1
// Makes each kind both a case and a label, so one body serves the switch and the label table
// alike.
#define SH2_KIND(k) \
    case k:         \
        op_##k
// Pairs a kind with the address of its label, so the dispatch table is filled by kind and not by
// position in the list.
#define SH2_LABEL(k) \
    {                \
        k, &&op_##k  \
    }
#else
#define SH2_LABEL_DISPATCH 0
#define SH2_KIND(k) case k
#endif

namespace {

// Memory --------------------------------------------------------------------------------

inline bool is_direct(const Sh2MapEntry &e) { return !lumo_map_is_handler(e.base); }
// A map entry's base is either host memory or a function. This reading of it holds only when
// is_direct is true, and read_handler only when it is false.
inline const uint8_t *region_base(const Sh2MapEntry &e) { return (const uint8_t *)lumo_map_base(e.base); }
inline Sh2ReadHandler read_handler(const Sh2MapEntry &e) { return (Sh2ReadHandler)lumo_map_base(e.base); }

// The copy lets the compiler load a word in host order without assuming that p is aligned or that
// the memory was declared as words.
inline uint32_t host16(const uint8_t *p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// A long is two host-order words with the high one first, so a single 32-bit load on a
// little-endian host would give the halves swapped.
inline uint32_t host32(const uint8_t *p) { return (host16(p) << 16) | host16(p + 2); }

// Outside the run loop: straight through the maps.
uint32_t read32(Sh2Context *sh2, uint32_t a)
{
    // The top seven address bits pick one of 128 entries, each covering 32 MB, and the entry's
    // mask folds the address onto the region's memory.
    const Sh2MapEntry &e = sh2->read32_map[a >> 25];
    return is_direct(e) ? host32(region_base(e) + (a & e.mask)) : read_handler(e)(a, sh2);
}

void write32(Sh2Context *sh2, uint32_t a, uint32_t v) { sh2->write32_map[a >> 25](a, v, sh2); }

// The run loop's registers.
struct Sh2Run {
    // The next instruction to fetch. While a delay slot runs this is already the place the branch
    // goes on to.
    uint32_t pc;
    uint32_t exec;  // the instruction being executed, the record's exec_pc
    uint32_t slot;  // the delay slot still to execute, 0 when none
    // What is left of the budget. It may fall below 0, since a slice ends only after a whole
    // instruction and its slot.
    int32_t cycles;
    // The loop goes on without a look at interrupts while cycles is above this: 0, or
    // INT32_MAX while irq_check is set.
    int32_t floor;
    // The fetch window: the mirror of a direct region from fetch_lo, fetch_size bytes
    // (0: closed), whose host memory starts at fetch_base.
    uint32_t fetch_lo;
    uint32_t fetch_size;
    const uint8_t *fetch_base;
    uint32_t fetch_generation;  // sh2_map_generation when the window was opened
};

SH2_INLINE bool window_open(const Sh2Run &run) { return run.fetch_size != 0; }

// The opcode at a through the window, when it covers a.
SH2_INLINE bool window_fetch(const Sh2Run &run, uint32_t a, uint32_t *op)
{
    // The difference is unsigned, so an address below the window wraps to a large offset and fails
    // the same test as one past the end. A closed window, of size 0, fails for every address.
    const uint32_t off = a - run.fetch_lo;
    if (off >= run.fetch_size) return false;
    *op = host16(run.fetch_base + (off & ~1u));
    return true;
}

// Must come before a call out, since the callee may read PC or shorten cycles_left in the record.
// The budget has to be taken back afterwards, or the callee's change is lost.
SH2_INLINE void leave(Sh2Context *sh2, const Sh2Run &run)
{
    sh2->pc = run.pc;
    sh2->exec_pc = run.exec;
    sh2->cycles_left = run.cycles;
}

// After a call out: the callee may have shortened the slice, remapped memory or installed
// the hook.
SH2_INLINE void back(Sh2Context *sh2, Sh2Run &run)
{
    run.cycles = sh2->cycles_left;
    // No budget can be above INT32_MAX, so the one comparison after an instruction covers both the
    // end of the slice and a waiting interrupt check.
    run.floor = sh2->irq_check ? INT32_MAX : 0;
    run.fetch_size = 0;
}

// An instruction that sets irq_check itself.
SH2_INLINE void check_irq(Sh2Context *sh2, Sh2Run &run)
{
    sh2->irq_check = 1;
    run.floor = INT32_MAX;
}

SH2_INLINE uint32_t rd8(Sh2Context *sh2, Sh2Run &run, uint32_t a)
{
    const Sh2MapEntry &e = sh2->read8_map[a >> 25];
    // Memory holds 16-bit words in host order, so on a little-endian host the two bytes of a word
    // are swapped: address 0, the high byte, is found at offset 1.
    if (SH2_LIKELY(is_direct(e))) return region_base(e)[(a & e.mask) ^ 1];
    leave(sh2, run);
    const uint32_t v = read_handler(e)(a, sh2) & 0xFF;
    back(sh2, run);
    return v;
}

SH2_INLINE uint32_t rd16(Sh2Context *sh2, Sh2Run &run, uint32_t a)
{
    const Sh2MapEntry &e = sh2->read16_map[a >> 25];
    if (SH2_LIKELY(is_direct(e))) return host16(region_base(e) + (a & e.mask));
    leave(sh2, run);
    const uint32_t v = read_handler(e)(a, sh2) & 0xFFFF;
    back(sh2, run);
    return v;
}

SH2_INLINE uint32_t rd32(Sh2Context *sh2, Sh2Run &run, uint32_t a)
{
    const Sh2MapEntry &e = sh2->read32_map[a >> 25];
    if (SH2_LIKELY(is_direct(e))) return host32(region_base(e) + (a & e.mask));
    leave(sh2, run);
    const uint32_t v = read_handler(e)(a, sh2);
    back(sh2, run);
    return v;
}

// Most writes land in memory and leave the maps alone: the window stays open unless a
// map changed or the hook was installed.
SH2_INLINE void wr(Sh2Context *sh2, Sh2Run &run, const Sh2WriteHandler *map, uint32_t a, uint32_t v)
{
    leave(sh2, run);
    map[a >> 25](a, v, sh2);
    run.cycles = sh2->cycles_left;
    run.floor = sh2->irq_check ? INT32_MAX : 0;
    // The hook is tested as well as the generation because an open window skips the hook check; a
    // hook installed by this write would otherwise go uncalled.
    if (run.fetch_generation != sh2_map_generation || vtrl_cpu_hook) run.fetch_size = 0;
}

// Whether the store map's entry takes a write at a (most writes are to plain memory).
inline bool stores(const Sh2StoreEntry &e, uint32_t a) { return SH2_LIKELY(e.base && !(a & e.handler_bits)); }

SH2_INLINE void wr8(Sh2Context *sh2, Sh2Run &run, uint32_t a, uint32_t v)
{
    const Sh2StoreEntry &e = sh2->store8_map[a >> 25];
    // A byte of 0 is stored in place only where the entry sets zero_byte. Elsewhere it goes to the
    // handler, since some regions treat a zero byte differently from other values.
    if (stores(e, a) && SH2_LIKELY((v & 0xFF) | e.zero_byte)) {
        e.base[(a & e.mask) ^ 1] = (uint8_t)v;
        return;
    }
    wr(sh2, run, sh2->write8_map, a, v & 0xFF);
}

SH2_INLINE void wr16(Sh2Context *sh2, Sh2Run &run, uint32_t a, uint32_t v)
{
    const Sh2StoreEntry &e = sh2->store16_map[a >> 25];
    if (stores(e, a)) {
        const uint16_t w = (uint16_t)v;
        std::memcpy(e.base + (a & e.mask), &w, 2);
        return;
    }
    wr(sh2, run, sh2->write16_map, a, v & 0xFFFF);
}

SH2_INLINE void wr32(Sh2Context *sh2, Sh2Run &run, uint32_t a, uint32_t v)
{
    const Sh2StoreEntry &e = sh2->store32_map[a >> 25];
    if (stores(e, a)) {
        // High half first, the order in which host32 puts a long together.
        const uint16_t w[2] = {(uint16_t)(v >> 16), (uint16_t)v};
        std::memcpy(e.base + (a & e.mask), w, 4);
        return;
    }
    wr(sh2, run, sh2->write32_map, a, v);
}

// Every write to its handler.
const Sh2StoreEntry no_stores[SH2_MAP_ENTRIES] = {};

// An opcode fetch: through the window when it covers the address, else through the map,
// opening the window on a direct region while no hook is installed.
SH2_INLINE uint32_t fetch(Sh2Context *sh2, Sh2Run &run, uint32_t a)
{
    uint32_t op;
    // The usual path. Everything below runs when the program leaves the window or the window has
    // been closed.
    if (window_fetch(run, a, &op)) return op;
    const Sh2MapEntry &e = sh2->read16_map[a >> 25];
    if (is_direct(e) && !vtrl_cpu_hook) {
        // A region's word mask is its mirror's size less 2.
        const uint32_t span = (e.mask | 1) + 1;
        // The window's start is found by masking, so its size must be a power of two, and it may
        // not reach beyond the 32 MB of one map entry. A mask of 0x3FFFE gives a span of 0x40000.
        // A region that fails the test is still fetched from, through the map each time.
        if (!(span & (span - 1)) && span <= (1u << 25)) {
            run.fetch_lo = a & ~(span - 1);
            run.fetch_size = span;
            run.fetch_base = region_base(e);
            run.fetch_generation = sh2_map_generation;
        }
    }
    // The present word still comes through the map; a window just opened serves the next fetch. If
    // the region has a handler, rd16 calls it and closes the window.
    return rd16(sh2, run, a);
}

// The idle shortcuts read the word after the instruction with address bits 27-29 clear.
enum : uint32_t { IDLE_PEEK_MASK = 0xC7FFFFFF };

// Goes by exec and not by PC, so it reads the word that follows in memory even when the
// instruction itself sits in a delay slot.
SH2_INLINE uint32_t peek_next(Sh2Context *sh2, Sh2Run &run) { return fetch(sh2, run, (run.exec + 2) & IDLE_PEEK_MASK); }

inline uint32_t sext8(uint32_t v) { return (uint32_t)(int32_t)(int8_t)(uint8_t)v; }
inline uint32_t sext16(uint32_t v) { return (uint32_t)(int32_t)(int16_t)(uint16_t)v; }
// Displacements of 12 bits are signed: 0xFFE becomes 0xFFFFFFFE, that is -2, and 0x7FF stays 2047.
inline uint32_t sext12(uint32_t v) { return (v & 0x800) ? (v | 0xFFFFF000u) : (v & 0xFFF); }

// Exceptions -----------------------------------------------------------------------------

void push_sr_pc(Sh2Context *sh2, uint32_t sr, uint32_t pc)
{
    // SR goes first and PC ends up on top of the stack, which is the order K_RTE takes them off
    // again.
    sh2->r[15] -= 4;
    write32(sh2, sh2->r[15], sr);
    sh2->r[15] -= 4;
    write32(sh2, sh2->r[15], pc);
}

inline int32_t acknowledge(Sh2Context *sh2, int32_t level)
{
    // The record's own callback comes first when it is set. Either way the result is a vector
    // number, and the call may change the levels in the record, so callers read the level before
    // it.
    return sh2->irq_ack ? sh2->irq_ack(sh2, level) : sh2_irq_cb(sh2, level);
}

// The mask as a level from 0 to 15. An interrupt is taken only when its level is above this, not
// equal to it.
inline int32_t sr_mask(const Sh2Context *sh2) { return (int32_t)((sh2->sr & SH2_SR_IMASK) >> 4); }

// An exception entry on the record: pushes SR and the return address, jumps through the
// vector and takes the cycles.
void exception_entry(Sh2Context *sh2, uint32_t return_pc, int32_t vector, int32_t cycles)
{
    // SR is pushed as it stands and its interrupt mask is left alone, unlike in sh2_do_irq, which
    // raises the mask to the level being served.
    push_sr_pc(sh2, sh2->sr, return_pc);
    // Vectors are longs counted from VBR: vector 4 with VBR 0 reads the handler's address from 16.
    sh2->pc = read32(sh2, sh2->vbr + (uint32_t)vector * 4);
    sh2->cycles_left -= cycles;
}

// The same from inside the run loop (the slow paths work on the record, so the loop's
// registers stay out of memory).
SH2_INLINE void exception(Sh2Context *sh2, Sh2Run &run, uint32_t return_pc, int32_t vector, int32_t cycles)
{
    leave(sh2, run);
    exception_entry(sh2, return_pc, vector, cycles);
    // PC is taken over by hand because back restores only the budget and the floor; without this
    // the loop would go on at the old address.
    run.pc = sh2->pc;
    back(sh2, run);
}

SH2_INLINE void call_hook(Sh2Context *sh2, Sh2Run &run)
{
    leave(sh2, run);
    // The CPUs are numbered 1 and 2 for the hook. It gets the address of the instruction about to
    // run, which leave has just put in the record.
    vtrl_cpu_hook(sh2->cpu_index + 1, sh2->exec_pc);
    back(sh2, run);
}

// Decoding -------------------------------------------------------------------------------

// One kind per instruction form; op_kinds maps every opcode to its kind.
enum Sh2Kind : uint8_t {
    // The value 0, given to every opcode the decoder finds no instruction for.
    K_ILLEGAL,
    // 0x0 group
    K_STC_SR,
    K_BSRF,
    K_CLRT,
    K_NOP,
    K_STS_MACH,
    K_RTS,
    K_STC_GBR,
    K_SETT,
    K_DIV0U,
    K_STS_MACL,
    K_SLEEP,
    K_STC_VBR,
    K_BRAF,
    K_CLRMAC,
    K_MOVT,
    K_STS_PR,
    K_RTE,
    K_MOVB_S0,
    K_MOVW_S0,
    K_MOVL_S0,
    K_MULL,
    K_MOVB_L0,
    K_MOVW_L0,
    K_MOVL_L0,
    K_MACL,
    K_MOVL_SD,  // 0x1
    // 0x2 group
    K_MOVB_S,
    K_MOVW_S,
    K_MOVL_S,
    K_MOVB_M,
    K_MOVW_M,
    K_MOVL_M,
    K_DIV0S,
    K_TST,
    K_AND,
    K_XOR,
    K_OR,
    K_CMP_STR,
    K_XTRCT,
    K_MULUW,
    K_MULSW,
    // 0x3 group
    K_CMP_EQ,
    K_CMP_HS,
    K_CMP_GE,
    K_DIV1,
    K_DMULU,
    K_CMP_HI,
    K_CMP_GT,
    K_SUB,
    K_SUBC,
    K_SUBV,
    K_ADD,
    K_DMULS,
    K_ADDC,
    K_ADDV,
    // 0x4 group
    K_SHLL,
    K_SHLR,
    K_STSL_MACH,
    K_STCL_SR,
    K_ROTL,
    K_ROTR,
    K_LDSL_MACH,
    K_LDCL_SR,
    K_SHLL2,
    K_SHLR2,
    K_LDS_MACH,
    K_JSR,
    K_LDC_SR,
    K_DT,
    K_CMP_PZ,
    K_STSL_MACL,
    K_STCL_GBR,
    K_CMP_PL,
    K_LDSL_MACL,
    K_LDCL_GBR,
    K_SHLL8,
    K_SHLR8,
    K_LDS_MACL,
    K_TAS,
    K_LDC_GBR,
    K_SHAR,
    K_STSL_PR,
    K_STCL_VBR,
    K_ROTCL,
    K_ROTCR,
    K_LDSL_PR,
    K_LDCL_VBR,
    K_SHLL16,
    K_SHLR16,
    K_LDS_PR,
    K_JMP,
    K_LDC_VBR,
    K_MACW,
    K_MOVL_LD,  // 0x5
    // 0x6 group
    K_MOVB_L,
    K_MOVW_L,
    K_MOVL_L,
    K_MOV,
    K_MOVB_P,
    K_MOVW_P,
    K_MOVL_P,
    K_NOT,
    K_SWAPB,
    K_SWAPW,
    K_NEGC,
    K_NEG,
    K_EXTUB,
    K_EXTUW,
    K_EXTSB,
    K_EXTSW,
    K_ADDI,  // 0x7
    // 0x8 group
    K_MOVB_S4,
    K_MOVW_S4,
    K_MOVB_L4,
    K_MOVW_L4,
    K_CMP_EQI,
    K_BT,
    K_BF,
    K_BTS,
    K_BFS,
    K_MOVW_PC,   // 0x9
    K_BRA,       // 0xA
    K_BRA_SELF,  // 0xAFFE, the branch to itself
    K_BSR,       // 0xB
    // 0xC group
    K_MOVB_SG,
    K_MOVW_SG,
    K_MOVL_SG,
    K_TRAPA,
    K_MOVB_LG,
    K_MOVW_LG,
    K_MOVL_LG,
    K_MOVA,
    K_TSTI,
    K_ANDI,
    K_XORI,
    K_ORI,
    K_TSTB,
    K_ANDB,
    K_XORB,
    K_ORB,
    K_MOVL_PC,  // 0xD
    K_MOVI,     // 0xE
};
// Right only while K_MOVI is the last kind. The size of by_kind and the check on the label list
// depend on it.
constexpr uint32_t K_KIND_COUNT = K_MOVI + 1;

Sh2Kind decode_0(uint32_t op)
{
    // These instructions are told apart by six bits, and whatever matches none of them is looked
    // up by its low four: 0x0346 has 6 in its low six bits, matches no case and becomes K_MOVL_S0.
    switch (op & 0x3F) {
    case 0x02: return K_STC_SR;
    case 0x03: return K_BSRF;
    case 0x08: return K_CLRT;
    case 0x09: return K_NOP;
    case 0x0A: return K_STS_MACH;
    case 0x0B: return K_RTS;
    case 0x12: return K_STC_GBR;
    case 0x18: return K_SETT;
    case 0x19: return K_DIV0U;
    case 0x1A: return K_STS_MACL;
    case 0x1B: return K_SLEEP;
    case 0x22: return K_STC_VBR;
    case 0x23: return K_BRAF;
    case 0x28: return K_CLRMAC;
    case 0x29: return K_MOVT;
    case 0x2A: return K_STS_PR;
    case 0x2B: return K_RTE;
    }
    static const Sh2Kind low[16] = {K_ILLEGAL, K_ILLEGAL, K_ILLEGAL, K_ILLEGAL, K_MOVB_S0, K_MOVW_S0,
                                    K_MOVL_S0, K_MULL,    K_ILLEGAL, K_ILLEGAL, K_ILLEGAL, K_ILLEGAL,
                                    K_MOVB_L0, K_MOVW_L0, K_MOVL_L0, K_MACL};
    return low[op & 15];
}

Sh2Kind decode_4(uint32_t op)
{
    static const Sh2Kind low6[0x30] = {
        K_SHLL,   K_SHLR,   K_STSL_MACH, K_STCL_SR,  K_ROTL,    K_ROTR,    K_LDSL_MACH, K_LDCL_SR,
        K_SHLL2,  K_SHLR2,  K_LDS_MACH,  K_JSR,      K_ILLEGAL, K_ILLEGAL, K_LDC_SR,    K_ILLEGAL,
        K_DT,     K_CMP_PZ, K_STSL_MACL, K_STCL_GBR, K_ILLEGAL, K_CMP_PL,  K_LDSL_MACL, K_LDCL_GBR,
        K_SHLL8,  K_SHLR8,  K_LDS_MACL,  K_TAS,      K_ILLEGAL, K_ILLEGAL, K_LDC_GBR,   K_ILLEGAL,
        K_SHLL,   K_SHAR,   K_STSL_PR,   K_STCL_VBR, K_ROTCL,   K_ROTCR,   K_LDSL_PR,   K_LDCL_VBR,
        K_SHLL16, K_SHLR16, K_LDS_PR,    K_JMP,      K_ILLEGAL, K_ILLEGAL, K_LDC_VBR,   K_ILLEGAL,
    };
    // MAC.W holds a register number in bits 4 to 7, so it is recognised by its low nibble before
    // the six-bit table is used, whose rows have K_ILLEGAL in that column.
    if ((op & 15) == 15) return K_MACW;
    return (op & 0x3F) < 0x30 ? low6[op & 0x3F] : K_ILLEGAL;
}

Sh2Kind decode(uint32_t op)
{
    static const Sh2Kind g2[16] = {K_MOVB_S, K_MOVW_S, K_MOVL_S, K_ILLEGAL, K_MOVB_M,  K_MOVW_M, K_MOVL_M, K_DIV0S,
                                   K_TST,    K_AND,    K_XOR,    K_OR,      K_CMP_STR, K_XTRCT,  K_MULUW,  K_MULSW};
    static const Sh2Kind g3[16] = {K_CMP_EQ, K_ILLEGAL, K_CMP_HS, K_CMP_GE, K_DIV1, K_DMULU, K_CMP_HI, K_CMP_GT,
                                   K_SUB,    K_ILLEGAL, K_SUBC,   K_SUBV,   K_ADD,  K_DMULS, K_ADDC,   K_ADDV};
    static const Sh2Kind g6[16] = {K_MOVB_L, K_MOVW_L, K_MOVL_L, K_MOV, K_MOVB_P, K_MOVW_P, K_MOVL_P, K_NOT,
                                   K_SWAPB,  K_SWAPW,  K_NEGC,   K_NEG, K_EXTUB,  K_EXTUW,  K_EXTSB,  K_EXTSW};
    static const Sh2Kind g8[16] = {K_MOVB_S4, K_MOVW_S4, K_ILLEGAL, K_ILLEGAL, K_MOVB_L4, K_MOVW_L4,
                                   K_ILLEGAL, K_ILLEGAL, K_CMP_EQI, K_BT,      K_ILLEGAL, K_BF,
                                   K_ILLEGAL, K_BTS,     K_ILLEGAL, K_BFS};
    static const Sh2Kind gc[16] = {K_MOVB_SG, K_MOVW_SG, K_MOVL_SG, K_TRAPA, K_MOVB_LG, K_MOVW_LG, K_MOVL_LG, K_MOVA,
                                   K_TSTI,    K_ANDI,    K_XORI,    K_ORI,   K_TSTB,    K_ANDB,    K_XORB,    K_ORB};
    // The top four bits pick the group. Within it the low nibble decides, except in groups 8 and
    // C, where bits 8 to 11 do because the low bits hold a displacement or an immediate.
    switch (op >> 12) {
    case 0x0: return decode_0(op);
    case 0x1: return K_MOVL_SD;
    case 0x2: return g2[op & 15];
    case 0x3: return g3[op & 15];
    case 0x4: return decode_4(op);
    case 0x5: return K_MOVL_LD;
    // For example 0x6114, a byte load through R1 into R1, becomes K_MOVB_L.
    case 0x6:
        // MOV @Rm+,Rn with m = n leaves Rm as it is: the plain load.
        if ((op & 15) >= 4 && (op & 15) <= 6 && ((op >> 8) & 15) == ((op >> 4) & 15)) return g6[(op & 15) - 4];
        return g6[op & 15];
    case 0x7: return K_ADDI;
    case 0x8: return g8[(op >> 8) & 15];
    case 0x9: return K_MOVW_PC;
    // 0xAFFE has a displacement of -2 words, and branch targets count from the branch's address
    // plus 4, so it lands on itself. It has its own kind so that only this opcode pays for the
    // idle test.
    case 0xA: return op == 0xAFFE ? K_BRA_SELF : K_BRA;
    case 0xB: return K_BSR;
    case 0xC: return gc[(op >> 8) & 15];
    case 0xD: return K_MOVL_PC;
    case 0xE: return K_MOVI;
    }
    return K_ILLEGAL;
}

// One entry for each 16-bit opcode, shared by both CPUs. It is filled by the first
// sh2_execute_interpreter call with a budget above 0, so nothing may rely on it earlier.
uint8_t op_kinds[0x10000];
bool op_kinds_built;

void build_op_kinds()
{
    for (uint32_t op = 0; op < 0x10000; op++) op_kinds[op] = decode(op);
    op_kinds_built = true;
}

// Instructions -----------------------------------------------------------------------------

inline void set_t(Sh2Context *sh2, bool t) { sh2->sr = (sh2->sr & ~SH2_SR_T) | (t ? SH2_SR_T : 0); }
// Gives 0 or 1, as T is the lowest bit of SR, so the result can be added, subtracted or shifted in
// as a carry.
inline uint32_t get_t(const Sh2Context *sh2) { return sh2->sr & SH2_SR_T; }

// The Rn and Rm fields.
inline uint32_t &rn(Sh2Context *sh2, uint32_t op) { return sh2->r[(op >> 8) & 15]; }
inline uint32_t &rm(Sh2Context *sh2, uint32_t op) { return sh2->r[(op >> 4) & 15]; }

SH2_INLINE void delayed_branch(Sh2Run &run, uint32_t target)
{
    // PC has already moved past the branch, so it is the slot's address and must be kept before
    // the target replaces it. The cycle taken here and the base cycle make two for a plain delayed
    // branch.
    run.slot = run.pc;
    run.pc = target;
    run.cycles -= 1;
}

// STS.L and STC.L x,@-Rn; LDS.L and LDC.L @Rn+,x.
SH2_INLINE void store_decrement(Sh2Context *sh2, Sh2Run &run, uint32_t op, uint32_t v)
{
    // A reference into the record, so Rn is already lowered when the write is made and a handler
    // sees the new value. load_increment does the reverse: Rn goes up only after the read.
    uint32_t &x = rn(sh2, op);
    x -= 4;
    wr32(sh2, run, x, v);
}

SH2_INLINE uint32_t load_increment(Sh2Context *sh2, Sh2Run &run, uint32_t op)
{
    uint32_t &x = rn(sh2, op);
    const uint32_t v = rd32(sh2, run, x);
    x += 4;
    return v;
}

// DT / BF back to the DT: the remaining turns, 4 cycles each.
SH2_INLINE void skip_delay_turns(uint32_t &count, Sh2Run &run)
{
    // The last turn is left for the real DT, which then brings the count to 0 and sets T, and the
    // budget stays above 0. With a count of 10 and 21 cycles left, five turns are skipped, leaving
    // a count of 5 and 1 cycle.
    while (count > 1 && run.cycles > 4) {
        count -= 1;
        run.cycles -= 4;
    }
}

// BT/S and BF/S: the next instruction is a slot either way.
SH2_INLINE void branch_with_slot(Sh2Run &run, uint32_t op, bool taken)
{
    run.slot = run.pc;
    if (taken) {
        run.pc += 2 + (sext8(op) << 1);
        run.cycles -= 1;
    } else {
        // Not taken, PC still moves past the next instruction, because that one is run as the slot
        // and would otherwise be run twice.
        run.pc += 2;
    }
}

void div1(Sh2Context *sh2, uint32_t n, uint32_t m)
{
    uint32_t *r = sh2->r;
    // One step of a bit-by-bit division. The top bit of Rn moves out to Q and T comes in at the
    // bottom; the divisor is then subtracted when the old Q equals M and added when it does not. Q
    // must be read before it is replaced.
    const uint32_t old_q = (sh2->sr & SH2_SR_Q) ? 1 : 0;
    const uint32_t mbit = (sh2->sr & SH2_SR_M) ? 1 : 0;
    uint32_t q = r[n] >> 31;
    r[n] = (r[n] << 1) | get_t(sh2);
    // The divisor is read after the shift (as the manual's code reads with n = m).
    const uint32_t before = r[n];
    uint32_t out;  // the borrow of a subtraction or the carry of an addition
    if (old_q == mbit) {
        r[n] -= r[m];
        out = r[n] > before;
    } else {
        r[n] += r[m];
        out = r[n] < before;
    }
    // The new Q joins the bit shifted out, the borrow or carry, and M; T, the quotient bit, is 1
    // when Q equals M. With Rn 0x80000000, Rm 1 and Q, M and T all 0, Rn shifts to 0 and becomes
    // 0xFFFFFFFF with a borrow, so Q is 1 ^ 1 ^ 0 = 0 and T is 1.
    q ^= out ^ mbit;
    sh2->sr = (sh2->sr & ~(SH2_SR_Q | SH2_SR_T)) | (q ? SH2_SR_Q : 0) | (q == mbit ? SH2_SR_T : 0);
}

SH2_INLINE void mac_l(Sh2Context *sh2, Sh2Run &run, uint32_t n, uint32_t m)
{
    // Rn's operand is read and Rn moved on before Rm is used, so when both name the same register
    // the operands are two consecutive longs.
    const uint32_t a = rd32(sh2, run, sh2->r[n]);
    sh2->r[n] += 4;
    const uint32_t b = rd32(sh2, run, sh2->r[m]);
    sh2->r[m] += 4;
    // Multiplied as signed 64-bit values, which cannot overflow here, then kept unsigned so that
    // the additions below may wrap.
    const uint64_t product = (uint64_t)((int64_t)(int32_t)a * (int64_t)(int32_t)b);
    if (!(sh2->sr & SH2_SR_S)) {
        const uint64_t sum = (((uint64_t)sh2->mach << 32) | sh2->macl) + product;
        sh2->mach = (uint32_t)(sum >> 32);
        sh2->macl = (uint32_t)sum;
    } else {
        const uint32_t lower = sh2->macl + (uint32_t)product;
        // A sum smaller than one of its operands has wrapped, and that carry belongs to the upper
        // half.
        const uint32_t carry = lower < sh2->macl;
        const int32_t upper = (int32_t)((uint32_t)(product >> 32) + carry + (sh2->mach & 0xFFFF));
        // With S set the result is held to 48 bits: below the range it becomes 0x8000 in MACH with
        // MACL 0, above it 0x7FFF with MACL all ones.
        if (upper < -0x8000) {
            sh2->mach = 0x00008000;
            sh2->macl = 0;
        } else if (upper > 0x7FFF) {
            sh2->mach = 0x00007FFF;
            sh2->macl = 0xFFFFFFFF;
        } else {
            sh2->mach = (uint32_t)upper;
            sh2->macl = lower;
        }
    }
    run.cycles -= 2;
}

SH2_INLINE void mac_w(Sh2Context *sh2, Sh2Run &run, uint32_t n, uint32_t m)
{
    const uint32_t a = rd16(sh2, run, sh2->r[n]);
    sh2->r[n] += 2;
    const uint32_t b = rd16(sh2, run, sh2->r[m]);
    sh2->r[m] += 2;
    const uint32_t product = (uint32_t)((int32_t)(int16_t)a * (int32_t)(int16_t)b);
    if (!(sh2->sr & SH2_SR_S)) {
        // The 32-bit product is widened with its sign, so a negative one also borrows from MACH.
        const uint64_t sum = (((uint64_t)sh2->mach << 32) | sh2->macl) + (uint64_t)(int64_t)(int32_t)product;
        sh2->mach = (uint32_t)(sum >> 32);
        sh2->macl = (uint32_t)sum;
    } else {
        // With S set only MACL takes part and MACH keeps its value. The sum overflows when both
        // operands have one sign and the result the other: 0x7FFFFFFF plus 1 would turn negative
        // and is held at 0x7FFFFFFF.
        const uint32_t old = sh2->macl;
        uint32_t sum = old + product;
        if (!((old ^ product) & 0x80000000u) && ((old ^ sum) & 0x80000000u))
            sum = (old & 0x80000000u) ? 0x80000000u : 0x7FFFFFFFu;
        sh2->macl = sum;
    }
    run.cycles -= 2;
}


}  // namespace

// Entry points -----------------------------------------------------------------------------

void sh2_init(Sh2Context *sh2, int32_t cpu_index, Sh2Context *other)
{
    // The two clock ratios are carried across the clearing, so they may be set before this call.
    const uint32_t to_sh2 = sh2->m68k_to_sh2_ratio, to_m68k = sh2->sh2_to_m68k_ratio;
    std::memset(sh2, 0, sizeof *sh2);
    // An empty store entry sends each write to its handler until real store maps are put in. The
    // read and write maps are zeroed as well, and have to be filled before sh2_reset, which reads
    // through them.
    sh2->store8_map = sh2->store16_map = sh2->store32_map = no_stores;
    sh2->m68k_to_sh2_ratio = to_sh2;
    sh2->sh2_to_m68k_ratio = to_m68k;
    sh2->cpu_index = cpu_index;
    sh2->other = other;
}

void sh2_reset(Sh2Context *sh2)
{
    // PC and the stack pointer come from the first two longs of address space. The mask starts at
    // 15, which no level can exceed, so interrupts wait until the program lowers it. R0 to R14,
    // PR, GBR, MACH and MACL keep their values.
    sh2->pc = read32(sh2, 0);
    sh2->r[15] = read32(sh2, 4);
    sh2->sr = 0xF0;
    sh2->vbr = 0;
    sh2->int_irq_level = 0;
}

void sh2_do_irq(Sh2Context *sh2, int32_t level, int32_t vector)
{
    // Works on the record alone, so the run loop has to store its PC before calling this and take
    // the new one back after it.
    sh2->sr &= SH2_SR_BITS;
    push_sr_pc(sh2, sh2->sr, sh2->pc);
    // The mask is raised only after SR has been pushed, so that RTE brings the old mask back.
    // Until then only higher levels can interrupt the handler.
    sh2->sr = (sh2->sr & ~SH2_SR_IMASK) | (((uint32_t)level << 4) & SH2_SR_IMASK);
    sh2->pc = read32(sh2, sh2->vbr + (uint32_t)vector * 4);
    sh2->cycles_left -= 13;
}

int32_t sh2_irl_irq(Sh2Context *sh2, int32_t level, int32_t deferred)
{
    sh2->ext_irq_level = level;
    // The higher of the outside level and the peripherals' level is the one to serve. A drop of
    // the outside level therefore falls back to a waiting internal request.
    sh2->irq_level = level > sh2->int_irq_level ? level : sh2->int_irq_level;
    // A masked level stays recorded. The instructions that load SR ask for another check, so it is
    // taken once the mask allows it.
    if (sh2->irq_level <= sr_mask(sh2)) return 0;
    if (deferred) {
        // A CPU inside its run loop needs this form: the loop keeps PC in a local and would
        // overwrite an entry made on the record behind its back.
        sh2->irq_check = 1;
    } else {
        // Copied first because the acknowledge may lower irq_level, while the entry must set the
        // mask to the level actually taken.
        const int32_t taken = sh2->irq_level;
        sh2_do_irq(sh2, taken, acknowledge(sh2, taken));
        sh2->m68k_time += sh2->sh2_to_m68k_ratio >> 6;  // 13 SH-2 cycles
    }
    return 1;
}

// For callers outside the run loop: the same lookup as rd8, with no budget or PC to store around
// the handler.
uint32_t sh2_map_read8(Sh2Context *sh2, uint32_t a)
{
    const Sh2MapEntry &e = sh2->read8_map[a >> 25];
    return is_direct(e) ? region_base(e)[(a & e.mask) ^ 1] : read_handler(e)(a, sh2) & 0xFF;
}

uint32_t sh2_map_read16(Sh2Context *sh2, uint32_t a)
{
    const Sh2MapEntry &e = sh2->read16_map[a >> 25];
    return is_direct(e) ? host16(region_base(e) + (a & e.mask)) : read_handler(e)(a, sh2) & 0xFFFF;
}

uint32_t sh2_map_read32(Sh2Context *sh2, uint32_t a) { return read32(sh2, a); }

void sh2_internal_irq(Sh2Context *sh2, int32_t level, int32_t vector)
{
    sh2->int_irq_level = level;
    sh2->int_irq_vector = vector;
    // Only ever raised here, so an outside level that is already higher stays first. The vector
    // waits in the record until sh2_irq_cb hands it out.
    if (sh2->irq_level < level) sh2->irq_level = level;
    sh2->irq_check = 1;
}

// How far a chain of delayed branches (each in the slot of the one before) may run past
// the budget. The slice ends only where no slot is pending, because the saved register
// block has no room for one; a chain still going past this point is ended as the SH-2
// itself ends every such chain: the branch in the slot raises the slot-illegal exception.
enum { SLOT_CHAIN_OVERRUN = 1024 };

// The delayed branches: each makes the next instruction a slot.
static inline bool sets_slot(uint32_t op)
{
    // Needs op_kinds to be built, which the run loop does before its first instruction. BT and BF
    // without a slot are left out, since nothing is pending after them.
    switch (op_kinds[op]) {
    case K_BRA:
    case K_BRA_SELF:
    case K_BSR:
    case K_BRAF:
    case K_BSRF:
    case K_JMP:
    case K_JSR:
    case K_RTS:
    case K_RTE:
    case K_BTS:
    case K_BFS: return true;
    default: return false;
    }
}

int32_t sh2_execute_interpreter(Sh2Context *sh2, int32_t cycles)
{
#if SH2_LABEL_DISPATCH
    // Each kind with its label (in any order).
    static const struct {
        uint8_t kind;
        const void *label;
    } kind_labels[] = {
        SH2_LABEL(K_ILLEGAL),  SH2_LABEL(K_STC_SR),   SH2_LABEL(K_BSRF),      SH2_LABEL(K_CLRT),
        SH2_LABEL(K_NOP),      SH2_LABEL(K_STS_MACH), SH2_LABEL(K_RTS),       SH2_LABEL(K_STC_GBR),
        SH2_LABEL(K_SETT),     SH2_LABEL(K_DIV0U),    SH2_LABEL(K_STS_MACL),  SH2_LABEL(K_SLEEP),
        SH2_LABEL(K_STC_VBR),  SH2_LABEL(K_BRAF),     SH2_LABEL(K_CLRMAC),    SH2_LABEL(K_MOVT),
        SH2_LABEL(K_STS_PR),   SH2_LABEL(K_RTE),      SH2_LABEL(K_MOVB_S0),   SH2_LABEL(K_MOVW_S0),
        SH2_LABEL(K_MOVL_S0),  SH2_LABEL(K_MULL),     SH2_LABEL(K_MOVB_L0),   SH2_LABEL(K_MOVW_L0),
        SH2_LABEL(K_MOVL_L0),  SH2_LABEL(K_MACL),     SH2_LABEL(K_MOVL_SD),   SH2_LABEL(K_MOVB_S),
        SH2_LABEL(K_MOVW_S),   SH2_LABEL(K_MOVL_S),   SH2_LABEL(K_MOVB_M),    SH2_LABEL(K_MOVW_M),
        SH2_LABEL(K_MOVL_M),   SH2_LABEL(K_DIV0S),    SH2_LABEL(K_TST),       SH2_LABEL(K_AND),
        SH2_LABEL(K_XOR),      SH2_LABEL(K_OR),       SH2_LABEL(K_CMP_STR),   SH2_LABEL(K_XTRCT),
        SH2_LABEL(K_MULUW),    SH2_LABEL(K_MULSW),    SH2_LABEL(K_CMP_EQ),    SH2_LABEL(K_CMP_HS),
        SH2_LABEL(K_CMP_GE),   SH2_LABEL(K_DIV1),     SH2_LABEL(K_DMULU),     SH2_LABEL(K_CMP_HI),
        SH2_LABEL(K_CMP_GT),   SH2_LABEL(K_SUB),      SH2_LABEL(K_SUBC),      SH2_LABEL(K_SUBV),
        SH2_LABEL(K_ADD),      SH2_LABEL(K_DMULS),    SH2_LABEL(K_ADDC),      SH2_LABEL(K_ADDV),
        SH2_LABEL(K_SHLL),     SH2_LABEL(K_SHLR),     SH2_LABEL(K_STSL_MACH), SH2_LABEL(K_STCL_SR),
        SH2_LABEL(K_ROTL),     SH2_LABEL(K_ROTR),     SH2_LABEL(K_LDSL_MACH), SH2_LABEL(K_LDCL_SR),
        SH2_LABEL(K_SHLL2),    SH2_LABEL(K_SHLR2),    SH2_LABEL(K_LDS_MACH),  SH2_LABEL(K_JSR),
        SH2_LABEL(K_LDC_SR),   SH2_LABEL(K_DT),       SH2_LABEL(K_CMP_PZ),    SH2_LABEL(K_STSL_MACL),
        SH2_LABEL(K_STCL_GBR), SH2_LABEL(K_CMP_PL),   SH2_LABEL(K_LDSL_MACL), SH2_LABEL(K_LDCL_GBR),
        SH2_LABEL(K_SHLL8),    SH2_LABEL(K_SHLR8),    SH2_LABEL(K_LDS_MACL),  SH2_LABEL(K_TAS),
        SH2_LABEL(K_LDC_GBR),  SH2_LABEL(K_SHAR),     SH2_LABEL(K_STSL_PR),   SH2_LABEL(K_STCL_VBR),
        SH2_LABEL(K_ROTCL),    SH2_LABEL(K_ROTCR),    SH2_LABEL(K_LDSL_PR),   SH2_LABEL(K_LDCL_VBR),
        SH2_LABEL(K_SHLL16),   SH2_LABEL(K_SHLR16),   SH2_LABEL(K_LDS_PR),    SH2_LABEL(K_JMP),
        SH2_LABEL(K_LDC_VBR),  SH2_LABEL(K_MACW),     SH2_LABEL(K_MOVL_LD),   SH2_LABEL(K_MOVB_L),
        SH2_LABEL(K_MOVW_L),   SH2_LABEL(K_MOVL_L),   SH2_LABEL(K_MOV),       SH2_LABEL(K_MOVB_P),
        SH2_LABEL(K_MOVW_P),   SH2_LABEL(K_MOVL_P),   SH2_LABEL(K_NOT),       SH2_LABEL(K_SWAPB),
        SH2_LABEL(K_SWAPW),    SH2_LABEL(K_NEGC),     SH2_LABEL(K_NEG),       SH2_LABEL(K_EXTUB),
        SH2_LABEL(K_EXTUW),    SH2_LABEL(K_EXTSB),    SH2_LABEL(K_EXTSW),     SH2_LABEL(K_ADDI),
        SH2_LABEL(K_MOVB_S4),  SH2_LABEL(K_MOVW_S4),  SH2_LABEL(K_MOVB_L4),   SH2_LABEL(K_MOVW_L4),
        SH2_LABEL(K_CMP_EQI),  SH2_LABEL(K_BT),       SH2_LABEL(K_BF),        SH2_LABEL(K_BTS),
        SH2_LABEL(K_BFS),      SH2_LABEL(K_MOVW_PC),  SH2_LABEL(K_BRA),       SH2_LABEL(K_BRA_SELF),
        SH2_LABEL(K_BSR),      SH2_LABEL(K_MOVB_SG),  SH2_LABEL(K_MOVW_SG),   SH2_LABEL(K_MOVL_SG),
        SH2_LABEL(K_TRAPA),    SH2_LABEL(K_MOVB_LG),  SH2_LABEL(K_MOVW_LG),   SH2_LABEL(K_MOVL_LG),
        SH2_LABEL(K_MOVA),     SH2_LABEL(K_TSTI),     SH2_LABEL(K_ANDI),      SH2_LABEL(K_XORI),
        SH2_LABEL(K_ORI),      SH2_LABEL(K_TSTB),     SH2_LABEL(K_ANDB),      SH2_LABEL(K_XORB),
        SH2_LABEL(K_ORB),      SH2_LABEL(K_MOVL_PC),  SH2_LABEL(K_MOVI),
    };
    // A kind left off the list would have a null address in by_kind, and the dispatch would jump
    // to it.
    static_assert(sizeof kind_labels / sizeof *kind_labels == K_KIND_COUNT, "one label per kind");
    // Every opcode's label, so that the dispatch reads one table.
    static const void *op_labels[0x10000];
#endif
    // Stored before the early return, so the record's budget agrees with the value returned.
    sh2->cycles_left = cycles;
    if (cycles <= 0) return cycles;
    // Done once for both CPUs. The opcode table and the label table are filled together, so the
    // one flag vouches for both.
    if (!op_kinds_built) {
        build_op_kinds();
#if SH2_LABEL_DISPATCH
        const void *by_kind[K_KIND_COUNT] = {};
        for (const auto &k : kind_labels) by_kind[k.kind] = k.label;
        for (uint32_t op = 0; op < 0x10000; op++) op_labels[op] = by_kind[op_kinds[op]];
#endif
    }
    Sh2Run run;
    run.pc = sh2->pc;
    run.exec = sh2->exec_pc;
    run.slot = sh2->delay_slot_pc;
    run.cycles = cycles;
    run.floor = sh2->irq_check ? INT32_MAX : 0;
    // The window starts closed because maps or memory may have changed since the last slice.
    run.fetch_lo = 0;
    run.fetch_size = 0;
    run.fetch_base = nullptr;
    run.fetch_generation = 0;
    // A slot held in the record now belongs to the loop and is run first. It is cleared so that
    // the next slice does not run it again.
    sh2->delay_slot_pc = 0;
    uint32_t op;
    if (run.slot) goto slot;
    for (;;) {
        // An open window means the hook was seen unset after every call since it opened.
        // PC moves on in place, and the fetch is at the address before it.
        run.pc += 2;
        // The instruction's own address is kept apart from PC, for the hook, the illegal-opcode
        // exception and the look at the following word.
        run.exec = run.pc - 2;
        if (!window_fetch(run, run.pc - 2, &op)) {
            op = fetch(sh2, run, run.pc - 2);
            if (!window_open(run) && vtrl_cpu_hook) call_hook(sh2, run);
        }
        goto dispatch;
        // The delay slot of the branch just run, always next: a slice never ends and no
        // interrupt is taken between the two.
    slot : {
        const uint32_t at = run.slot;
        // PC is not moved for a slot, since it already holds the address the branch goes on to.
        run.exec = at;
        run.slot = 0;
        op = fetch(sh2, run, at);
        // The test matches 0xA000 to 0xBFFF, which is BRA and BSR. The address pushed is run.pc,
        // by now where the first branch was going, so the handler returns there.
        if ((op & 0xE000) == 0xA000 || (run.cycles <= -SLOT_CHAIN_OVERRUN && sets_slot(op))) {
            // BRA or BSR in a slot, or a chain that has run on too long
            exception(sh2, run, run.pc, SH2_VECTOR_SLOT_ILLEGAL, 5);
            // PC already points to the exception's handler, so a NOP takes the place of the
            // refused instruction; the dispatch runs it and takes the base cycle.
            op = 0x0009;
        }
        if (!window_open(run) && vtrl_cpu_hook) call_hook(sh2, run);
    }
    dispatch : {
        // One instruction; the base cycle is taken below.
        uint32_t *r = sh2->r;
        uint32_t t;
#if SH2_LABEL_DISPATCH
        goto *op_labels[op];
#endif
        switch ((Sh2Kind)op_kinds[op]) {
            SH2_KIND(K_ILLEGAL) : lprintf("SH2: Illegal opcode at %08x\n", run.exec);
            // Pushes the address of the illegal instruction itself and not of the next one, so a
            // handler that simply returns meets it again.
            exception(sh2, run, run.exec, SH2_VECTOR_ILLEGAL, 5);
            goto executed;
            // 0x0 group
            SH2_KIND(K_STC_SR) : rn(sh2, op) = sh2->sr;
            goto executed;
            // PC stands at the slot, so PC + 2 is the first instruction after it, where the
            // subroutine returns.
            SH2_KIND(K_BSRF) : sh2->pr = run.pc + 2;
            delayed_branch(run, run.pc + 2 + rn(sh2, op));
            goto branched;
            SH2_KIND(K_CLRT) : set_t(sh2, false);
            goto executed;
            SH2_KIND(K_NOP) : goto executed;
            SH2_KIND(K_STS_MACH) : rn(sh2, op) = sh2->mach;
            goto executed;
            SH2_KIND(K_RTS) : delayed_branch(run, sh2->pr);
            goto branched;
            SH2_KIND(K_STC_GBR) : rn(sh2, op) = sh2->gbr;
            goto executed;
            SH2_KIND(K_SETT) : set_t(sh2, true);
            goto executed;
            SH2_KIND(K_DIV0U) : sh2->sr &= ~(SH2_SR_M | SH2_SR_Q | SH2_SR_T);
            goto executed;
            SH2_KIND(K_STS_MACL) : rn(sh2, op) = sh2->macl;
            goto executed;
            // PC goes back to the SLEEP, which is run again at 3 cycles a turn until an interrupt
            // moves PC to its handler.
            SH2_KIND(K_SLEEP) : run.pc -= 2;
            run.cycles -= 2;
            goto executed;
            SH2_KIND(K_STC_VBR) : rn(sh2, op) = sh2->vbr;
            goto executed;
            SH2_KIND(K_BRAF) : delayed_branch(run, run.pc + 2 + rn(sh2, op));
            goto branched;
            SH2_KIND(K_CLRMAC) : sh2->mach = sh2->macl = 0;
            goto executed;
            SH2_KIND(K_MOVT) : rn(sh2, op) = get_t(sh2);
            goto executed;
            SH2_KIND(K_STS_PR) : rn(sh2, op) = sh2->pr;
            goto executed;
            SH2_KIND(K_RTE) :
            {
                // The slot's address is saved before the popped PC replaces it. The popped SR may
                // lower the mask, so an interrupt check is asked for; it falls after the slot, as
                // the loop goes there first. With the base cycle this takes 4.
                const uint32_t slot = run.pc;
                run.pc = rd32(sh2, run, r[15]);
                r[15] += 4;
                sh2->sr = rd32(sh2, run, r[15]) & SH2_SR_BITS;
                r[15] += 4;
                run.slot = slot;
                check_irq(sh2, run);
                run.cycles -= 3;
                goto branched;
            }
            SH2_KIND(K_MOVB_S0) : wr8(sh2, run, rn(sh2, op) + r[0], rm(sh2, op));
            goto executed;
            SH2_KIND(K_MOVW_S0) : wr16(sh2, run, rn(sh2, op) + r[0], rm(sh2, op));
            goto executed;
            SH2_KIND(K_MOVL_S0) : wr32(sh2, run, rn(sh2, op) + r[0], rm(sh2, op));
            goto executed;
            SH2_KIND(K_MULL) : sh2->macl = rn(sh2, op) * rm(sh2, op);
            run.cycles -= 1;
            goto executed;
            SH2_KIND(K_MOVB_L0) : rn(sh2, op) = sext8(rd8(sh2, run, rm(sh2, op) + r[0]));
            goto executed;
            SH2_KIND(K_MOVW_L0) : rn(sh2, op) = sext16(rd16(sh2, run, rm(sh2, op) + r[0]));
            goto executed;
            SH2_KIND(K_MOVL_L0) : rn(sh2, op) = rd32(sh2, run, rm(sh2, op) + r[0]);
            goto executed;
            SH2_KIND(K_MACL) : mac_l(sh2, run, (op >> 8) & 15, (op >> 4) & 15);
            goto executed;
            SH2_KIND(K_MOVL_SD) : wr32(sh2, run, rn(sh2, op) + (op & 15) * 4, rm(sh2, op));
            goto executed;
            // 0x2 group
            SH2_KIND(K_MOVB_S) : wr8(sh2, run, rn(sh2, op), rm(sh2, op));
            goto executed;
            SH2_KIND(K_MOVW_S) : wr16(sh2, run, rn(sh2, op), rm(sh2, op));
            goto executed;
            SH2_KIND(K_MOVL_S) : wr32(sh2, run, rn(sh2, op), rm(sh2, op));
            goto executed;
            SH2_KIND(K_MOVB_M) :
            {
                // Rn is changed only after the store, so when n equals m the value written is the
                // register as it was before the decrement. The word and long forms below do the
                // same.
                const uint32_t a = rn(sh2, op) - 1;
                wr8(sh2, run, a, rm(sh2, op));
                rn(sh2, op) = a;
                goto executed;
            }
            SH2_KIND(K_MOVW_M) :
            {
                const uint32_t a = rn(sh2, op) - 2;
                wr16(sh2, run, a, rm(sh2, op));
                rn(sh2, op) = a;
                goto executed;
            }
            SH2_KIND(K_MOVL_M) :
            {
                const uint32_t a = rn(sh2, op) - 4;
                wr32(sh2, run, a, rm(sh2, op));
                rn(sh2, op) = a;
                goto executed;
            }
            SH2_KIND(K_DIV0S) :
            {
                // Q and M take the signs of dividend and divisor, and T is set when they differ.
                // K_DIV1 steps go on from these three bits.
                const uint32_t q = rn(sh2, op) >> 31, mb = rm(sh2, op) >> 31;
                sh2->sr = (sh2->sr & ~(SH2_SR_M | SH2_SR_Q | SH2_SR_T)) | (q ? SH2_SR_Q : 0) | (mb ? SH2_SR_M : 0) |
                          (q != mb ? SH2_SR_T : 0);
                goto executed;
            }
            SH2_KIND(K_TST) : set_t(sh2, (rn(sh2, op) & rm(sh2, op)) == 0);
            goto executed;
            SH2_KIND(K_AND) : rn(sh2, op) &= rm(sh2, op);
            goto executed;
            SH2_KIND(K_XOR) : rn(sh2, op) ^= rm(sh2, op);
            goto executed;
            SH2_KIND(K_OR) : rn(sh2, op) |= rm(sh2, op);
            goto executed;
            SH2_KIND(K_CMP_STR) :
            {
                // A byte that is 0 in the exclusive-or is the same in both registers, and one such
                // byte is enough to set T.
                const uint32_t x = rn(sh2, op) ^ rm(sh2, op);
                set_t(sh2, !(x & 0xFF000000u) || !(x & 0x00FF0000u) || !(x & 0x0000FF00u) || !(x & 0x000000FFu));
                goto executed;
            }
            SH2_KIND(K_XTRCT) :
            {
                uint32_t &x = rn(sh2, op);
                // Takes the middle 32 bits of Rm and Rn side by side: Rm 0x11112222 and Rn
                // 0x33334444 give 0x22223333.
                x = (rm(sh2, op) << 16) | (x >> 16);
                goto executed;
            }
            SH2_KIND(K_MULUW) : sh2->macl = (rn(sh2, op) & 0xFFFF) * (rm(sh2, op) & 0xFFFF);
            goto executed;
            SH2_KIND(K_MULSW) : sh2->macl = (uint32_t)((int32_t)(int16_t)rn(sh2, op) * (int32_t)(int16_t)rm(sh2, op));
            goto executed;
            // 0x3 group
            SH2_KIND(K_CMP_EQ) : set_t(sh2, rn(sh2, op) == rm(sh2, op));
            goto executed;
            SH2_KIND(K_CMP_HS) : set_t(sh2, rn(sh2, op) >= rm(sh2, op));
            goto executed;
            SH2_KIND(K_CMP_GE) : set_t(sh2, (int32_t)rn(sh2, op) >= (int32_t)rm(sh2, op));
            goto executed;
            SH2_KIND(K_DIV1) : div1(sh2, (op >> 8) & 15, (op >> 4) & 15);
            goto executed;
            SH2_KIND(K_DMULU) :
            {
                const uint64_t p = (uint64_t)rn(sh2, op) * rm(sh2, op);
                sh2->mach = (uint32_t)(p >> 32);
                sh2->macl = (uint32_t)p;
                run.cycles -= 1;
                goto executed;
            }
            SH2_KIND(K_CMP_HI) : set_t(sh2, rn(sh2, op) > rm(sh2, op));
            goto executed;
            SH2_KIND(K_CMP_GT) : set_t(sh2, (int32_t)rn(sh2, op) > (int32_t)rm(sh2, op));
            goto executed;
            SH2_KIND(K_SUB) : rn(sh2, op) -= rm(sh2, op);
            goto executed;
            SH2_KIND(K_SUBC) :
            {
                // Subtracts in two steps because each can borrow. A result larger than what it
                // came from has wrapped, and either wrap sets T.
                const uint32_t a = rn(sh2, op), d = a - rm(sh2, op), res = d - get_t(sh2);
                rn(sh2, op) = res;
                set_t(sh2, a < d || d < res);
                goto executed;
            }
            SH2_KIND(K_SUBV) :
            {
                const uint32_t a = rn(sh2, op), b = rm(sh2, op), res = a - b;
                rn(sh2, op) = res;
                // Overflow needs operands of different signs and a result whose sign is not that
                // of the first: 0x80000000 less 1 gives 0x7FFFFFFF and sets T.
                set_t(sh2, ((a ^ b) & (a ^ res)) >> 31);
                goto executed;
            }
            SH2_KIND(K_ADD) : rn(sh2, op) += rm(sh2, op);
            goto executed;
            SH2_KIND(K_DMULS) :
            {
                const uint64_t p = (uint64_t)((int64_t)(int32_t)rn(sh2, op) * (int64_t)(int32_t)rm(sh2, op));
                sh2->mach = (uint32_t)(p >> 32);
                sh2->macl = (uint32_t)p;
                run.cycles -= 1;
                goto executed;
            }
            SH2_KIND(K_ADDC) :
            {
                const uint32_t a = rn(sh2, op), s = a + rm(sh2, op), res = s + get_t(sh2);
                rn(sh2, op) = res;
                // Either addition may carry. With Rn 0xFFFFFFFF, Rm 0 and T set, the first sum
                // stays and the second wraps to 0, so T is set again.
                set_t(sh2, a > s || s > res);
                goto executed;
            }
            SH2_KIND(K_ADDV) :
            {
                const uint32_t a = rn(sh2, op), b = rm(sh2, op), res = a + b;
                rn(sh2, op) = res;
                // Overflow needs operands of the same sign and a result of the other: 0x7FFFFFFF
                // plus 1 sets T.
                set_t(sh2, (~(a ^ b) & (a ^ res)) >> 31);
                goto executed;
            }
            // 0x4 group
            SH2_KIND(K_SHLL)
                :  // SHLL, SHAL
                  set_t(sh2, rn(sh2, op) >> 31);
            rn(sh2, op) <<= 1;
            goto executed;
            SH2_KIND(K_SHLR) :
            {
                uint32_t &x = rn(sh2, op);
                set_t(sh2, x & 1);
                x >>= 1;
                goto executed;
            }
            SH2_KIND(K_STSL_MACH) : store_decrement(sh2, run, op, sh2->mach);
            goto executed;
            SH2_KIND(K_STCL_SR) : store_decrement(sh2, run, op, sh2->sr);
            run.cycles -= 1;
            goto executed;
            SH2_KIND(K_ROTL) :
            {
                uint32_t &x = rn(sh2, op);
                t = x >> 31;
                x = (x << 1) | t;
                set_t(sh2, t);
                goto executed;
            }
            SH2_KIND(K_ROTR) :
            {
                uint32_t &x = rn(sh2, op);
                t = x & 1;
                x = (x >> 1) | (t << 31);
                set_t(sh2, t);
                goto executed;
            }
            SH2_KIND(K_LDSL_MACH) : sh2->mach = load_increment(sh2, run, op);
            goto executed;
            SH2_KIND(K_LDCL_SR) : sh2->sr = load_increment(sh2, run, op) & SH2_SR_BITS;
            // The new mask may let through a level that was held back, so the loop has to look
            // again after this instruction.
            check_irq(sh2, run);
            run.cycles -= 2;
            goto executed;
            SH2_KIND(K_SHLL2) : rn(sh2, op) <<= 2;
            goto executed;
            SH2_KIND(K_SHLR2) : rn(sh2, op) >>= 2;
            goto executed;
            SH2_KIND(K_LDS_MACH) : sh2->mach = rn(sh2, op);
            goto executed;
            SH2_KIND(K_JSR) : sh2->pr = run.pc + 2;
            delayed_branch(run, rn(sh2, op));
            goto branched;
            SH2_KIND(K_LDC_SR) : sh2->sr = rn(sh2, op) & SH2_SR_BITS;
            check_irq(sh2, run);
            goto executed;
            SH2_KIND(K_DT) :
            {
                rn(sh2, op) -= 1;
                set_t(sh2, rn(sh2, op) == 0);
                sh2->poll_suppress = 0x400;
                const uint32_t at = (run.exec + 2) & IDLE_PEEK_MASK;
                uint32_t next;
                if (!window_fetch(run, at, &next)) {
                    // 0x8BFD is BF with a displacement of -3 words: its address plus 4 less 6 is
                    // the DT before it. This fetch may have called a handler, so the BF itself is
                    // left to the loop and not run from here.
                    if (fetch(sh2, run, at) == 0x8BFD) skip_delay_turns(rn(sh2, op), run);
                    goto executed;
                }
                if (next == 0x8BFD) skip_delay_turns(rn(sh2, op), run);
                // The address equals PC only when the DT is not in a slot and the peek mask
                // changed nothing. The budget test is the one the loop would make after the DT, so
                // a slice ends at the same point with or without the short way.
                if ((next & 0xFF00) == 0x8B00 && at == run.pc && run.cycles - 1 > run.floor) {
                    // The BF closing a counted loop, as the loop would run it next (its
                    // fetch is this one, through the window): here, without the loop.
                    run.cycles -= 1;
                    run.exec = run.pc;
                    run.pc += 2;
                    op = next;
                    // The DT's base cycle has been taken by hand above; the BF's own is taken at
                    // executed.
                    goto bf;
                }
                goto executed;
            }
            SH2_KIND(K_CMP_PZ) : set_t(sh2, (int32_t)rn(sh2, op) >= 0);
            goto executed;
            SH2_KIND(K_STSL_MACL) : store_decrement(sh2, run, op, sh2->macl);
            goto executed;
            SH2_KIND(K_STCL_GBR) : store_decrement(sh2, run, op, sh2->gbr);
            run.cycles -= 1;
            goto executed;
            SH2_KIND(K_CMP_PL) : set_t(sh2, (int32_t)rn(sh2, op) > 0);
            goto executed;
            SH2_KIND(K_LDSL_MACL) : sh2->macl = load_increment(sh2, run, op);
            goto executed;
            SH2_KIND(K_LDCL_GBR) : sh2->gbr = load_increment(sh2, run, op);
            run.cycles -= 2;
            goto executed;
            SH2_KIND(K_SHLL8) : rn(sh2, op) <<= 8;
            goto executed;
            SH2_KIND(K_SHLR8) : rn(sh2, op) >>= 8;
            goto executed;
            SH2_KIND(K_LDS_MACL) : sh2->macl = rn(sh2, op);
            goto executed;
            SH2_KIND(K_TAS) :
            {
                // Kept in the record so that the read and the write use the same address.
                sh2->eff_addr = rn(sh2, op);
                const uint32_t v = rd8(sh2, run, sh2->eff_addr);
                // T reports whether the byte was 0, and bit 7 is set in any case, so a program can
                // claim a lock in one instruction. No interrupt falls between the read and the
                // write.
                set_t(sh2, v == 0);
                wr8(sh2, run, sh2->eff_addr, v | 0x80);
                run.cycles -= 3;
                goto executed;
            }
            SH2_KIND(K_LDC_GBR) : sh2->gbr = rn(sh2, op);
            goto executed;
            SH2_KIND(K_SHAR) :
            {
                uint32_t &x = rn(sh2, op);
                t = x & 1;
                x = (x >> 1) | (x & 0x80000000u);
                set_t(sh2, t);
                goto executed;
            }
            SH2_KIND(K_STSL_PR) : store_decrement(sh2, run, op, sh2->pr);
            goto executed;
            SH2_KIND(K_STCL_VBR) : store_decrement(sh2, run, op, sh2->vbr);
            run.cycles -= 1;
            goto executed;
            SH2_KIND(K_ROTCL) :
            {
                uint32_t &x = rn(sh2, op);
                // The bit going out is held until the old T has been shifted in, since setting T
                // first would lose it.
                t = x >> 31;
                x = (x << 1) | get_t(sh2);
                set_t(sh2, t);
                goto executed;
            }
            SH2_KIND(K_ROTCR) :
            {
                uint32_t &x = rn(sh2, op);
                t = x & 1;
                x = (x >> 1) | (get_t(sh2) << 31);
                set_t(sh2, t);
                goto executed;
            }
            SH2_KIND(K_LDSL_PR) : sh2->pr = load_increment(sh2, run, op);
            goto executed;
            SH2_KIND(K_LDCL_VBR) : sh2->vbr = load_increment(sh2, run, op);
            run.cycles -= 2;
            goto executed;
            SH2_KIND(K_SHLL16) : rn(sh2, op) <<= 16;
            goto executed;
            SH2_KIND(K_SHLR16) : rn(sh2, op) >>= 16;
            goto executed;
            SH2_KIND(K_LDS_PR) : sh2->pr = rn(sh2, op);
            goto executed;
            SH2_KIND(K_JMP) : delayed_branch(run, rn(sh2, op));
            goto branched;
            SH2_KIND(K_LDC_VBR) : sh2->vbr = rn(sh2, op);
            goto executed;
            SH2_KIND(K_MACW) : mac_w(sh2, run, (op >> 8) & 15, (op >> 4) & 15);
            goto executed;
            SH2_KIND(K_MOVL_LD) : rn(sh2, op) = rd32(sh2, run, rm(sh2, op) + (op & 15) * 4);
            goto executed;
            // 0x6 group
            SH2_KIND(K_MOVB_L) : rn(sh2, op) = sext8(rd8(sh2, run, rm(sh2, op)));
            goto executed;
            SH2_KIND(K_MOVW_L) : rn(sh2, op) = sext16(rd16(sh2, run, rm(sh2, op)));
            goto executed;
            SH2_KIND(K_MOVL_L) : rn(sh2, op) = rd32(sh2, run, rm(sh2, op));
            goto executed;
            SH2_KIND(K_MOV) : rn(sh2, op) = rm(sh2, op);
            goto executed;
            SH2_KIND(K_MOVB_P) :
            {
                const uint32_t v = sext8(rd8(sh2, run, rm(sh2, op)));
                // Rm and Rn differ here, because the decoder turns the case where they are equal
                // into a plain load.
                rm(sh2, op) += 1;
                rn(sh2, op) = v;
                goto executed;
            }
            SH2_KIND(K_MOVW_P) :
            {
                const uint32_t v = sext16(rd16(sh2, run, rm(sh2, op)));
                rm(sh2, op) += 2;
                rn(sh2, op) = v;
                goto executed;
            }
            SH2_KIND(K_MOVL_P) :
            {
                const uint32_t v = rd32(sh2, run, rm(sh2, op));
                rm(sh2, op) += 4;
                rn(sh2, op) = v;
                goto executed;
            }
            SH2_KIND(K_NOT) : rn(sh2, op) = ~rm(sh2, op);
            goto executed;
            SH2_KIND(K_SWAPB) :
            {
                const uint32_t x = rm(sh2, op);
                // Only the low half changes: 0x11223344 becomes 0x11224433.
                rn(sh2, op) = (x & 0xFFFF0000u) | ((x & 0xFF) << 8) | ((x >> 8) & 0xFF);
                goto executed;
            }
            SH2_KIND(K_SWAPW) :
            {
                const uint32_t x = rm(sh2, op);
                rn(sh2, op) = (x << 16) | (x >> 16);
                goto executed;
            }
            SH2_KIND(K_NEGC) :
            {
                const uint32_t d = 0u - rm(sh2, op), res = d - get_t(sh2);
                rn(sh2, op) = res;
                // Taking Rm from 0 borrows unless Rm is 0, and taking T away may borrow then: Rm 0
                // with T set gives 0xFFFFFFFF and sets T again.
                set_t(sh2, d != 0 || d < res);
                goto executed;
            }
            SH2_KIND(K_NEG) : rn(sh2, op) = 0u - rm(sh2, op);
            goto executed;
            SH2_KIND(K_EXTUB) : rn(sh2, op) = rm(sh2, op) & 0xFF;
            goto executed;
            SH2_KIND(K_EXTUW) : rn(sh2, op) = rm(sh2, op) & 0xFFFF;
            goto executed;
            SH2_KIND(K_EXTSB) : rn(sh2, op) = sext8(rm(sh2, op));
            goto executed;
            SH2_KIND(K_EXTSW) : rn(sh2, op) = sext16(rm(sh2, op));
            goto executed;
            SH2_KIND(K_ADDI) : rn(sh2, op) += sext8(op);
            goto executed;
            // 0x8 group
            SH2_KIND(K_MOVB_S4) : wr8(sh2, run, rm(sh2, op) + (op & 15), r[0]);
            goto executed;
            SH2_KIND(K_MOVW_S4) : wr16(sh2, run, rm(sh2, op) + (op & 15) * 2, r[0]);
            goto executed;
            SH2_KIND(K_MOVB_L4) : r[0] = sext8(rd8(sh2, run, rm(sh2, op) + (op & 15)));
            goto executed;
            SH2_KIND(K_MOVW_L4) : r[0] = sext16(rd16(sh2, run, rm(sh2, op) + (op & 15) * 2));
            goto executed;
            // The immediate is widened with its sign, so 0xFF compares R0 with -1 and not with
            // 255.
            SH2_KIND(K_CMP_EQI) : set_t(sh2, r[0] == sext8(op));
            goto executed;
            // PC is already 2 past the branch, so the target counts from the branch's address plus
            // 4. Taken it costs 3 cycles with the base cycle, not taken 1.
            SH2_KIND(K_BT) : if (get_t(sh2))
            {
                run.pc += 2 + (sext8(op) << 1);
                run.cycles -= 2;
            }
            goto executed;
            SH2_KIND(K_BF) : bf : if (!get_t(sh2))
            {
                run.pc += 2 + (sext8(op) << 1);
                run.cycles -= 2;
            }
            goto executed;
            SH2_KIND(K_BTS) : branch_with_slot(run, op, get_t(sh2) != 0);
            goto branched;
            SH2_KIND(K_BFS) : branch_with_slot(run, op, get_t(sh2) == 0);
            goto branched;
            // PC + 2 is the instruction's address plus 4. In a delay slot PC has already gone to
            // the branch's target, so the constant is then found from there.
            SH2_KIND(K_MOVW_PC) : rn(sh2, op) = sext16(rd16(sh2, run, run.pc + 2 + (op & 0xFF) * 2));
            goto executed;
            // A budget of 10 becomes 1 and one of 9 becomes 3, and the branch below still runs the
            // last turn. Turns are skipped only over a NOP, since another instruction in the slot
            // could have an effect each time.
            SH2_KIND(K_BRA_SELF) : if (peek_next(sh2, run) == 0x0009)
            {
                // A branch to itself over a NOP, 3 cycles a turn: the turns the budget holds
                // but the last (a budget of 3k ends after a full turn at 0, as executed).
                run.cycles = (run.cycles - 1) % 3 + 1;
            }
            delayed_branch(run, run.pc + 2 + (sext12(op) << 1));
            goto branched;
            SH2_KIND(K_BRA) : delayed_branch(run, run.pc + 2 + (sext12(op) << 1));
            goto branched;
            SH2_KIND(K_BSR) : sh2->pr = run.pc + 2;
            delayed_branch(run, run.pc + 2 + (sext12(op) << 1));
            goto branched;
            // 0xC group
            SH2_KIND(K_MOVB_SG) : wr8(sh2, run, sh2->gbr + (op & 0xFF), r[0]);
            goto executed;
            SH2_KIND(K_MOVW_SG) : wr16(sh2, run, sh2->gbr + (op & 0xFF) * 2, r[0]);
            goto executed;
            SH2_KIND(K_MOVL_SG) : wr32(sh2, run, sh2->gbr + (op & 0xFF) * 4, r[0]);
            goto executed;
            // The immediate is the vector number and the pushed address is PC, the instruction
            // after the trap. With the base cycle it takes 8.
            SH2_KIND(K_TRAPA) : exception(sh2, run, run.pc, (int32_t)(op & 0xFF), 7);
            goto executed;
            SH2_KIND(K_MOVB_LG) : r[0] = sext8(rd8(sh2, run, sh2->gbr + (op & 0xFF)));
            goto executed;
            SH2_KIND(K_MOVW_LG) : r[0] = sext16(rd16(sh2, run, sh2->gbr + (op & 0xFF) * 2));
            goto executed;
            SH2_KIND(K_MOVL_LG) : r[0] = rd32(sh2, run, sh2->gbr + (op & 0xFF) * 4);
            goto executed;
            // The base is rounded down to a long boundary: at address 0x1002, PC + 2 is 0x1006 and
            // the base 0x1004. K_MOVL_PC finds its constants in the same way.
            SH2_KIND(K_MOVA) : r[0] = ((run.pc + 2) & ~3u) + (op & 0xFF) * 4;
            goto executed;
            SH2_KIND(K_TSTI) : set_t(sh2, (r[0] & (op & 0xFF)) == 0);
            goto executed;
            SH2_KIND(K_ANDI) : r[0] &= op & 0xFF;
            goto executed;
            SH2_KIND(K_XORI) : r[0] ^= op & 0xFF;
            goto executed;
            SH2_KIND(K_ORI) : r[0] |= op & 0xFF;
            goto executed;
            SH2_KIND(K_TSTB) : sh2->eff_addr = sh2->gbr + r[0];
            set_t(sh2, (rd8(sh2, run, sh2->eff_addr) & op & 0xFF) == 0);
            run.cycles -= 2;
            goto executed;
            // The address is worked out once and used for both accesses. The read is an argument
            // of the write, so it is finished, with any change a handler made to the budget,
            // before the write starts.
            SH2_KIND(K_ANDB) : sh2->eff_addr = sh2->gbr + r[0];
            wr8(sh2, run, sh2->eff_addr, rd8(sh2, run, sh2->eff_addr) & op & 0xFF);
            run.cycles -= 2;
            goto executed;
            SH2_KIND(K_XORB) : sh2->eff_addr = sh2->gbr + r[0];
            wr8(sh2, run, sh2->eff_addr, rd8(sh2, run, sh2->eff_addr) ^ (op & 0xFF));
            run.cycles -= 2;
            goto executed;
            SH2_KIND(K_ORB) : sh2->eff_addr = sh2->gbr + r[0];
            wr8(sh2, run, sh2->eff_addr, rd8(sh2, run, sh2->eff_addr) | (op & 0xFF));
            run.cycles -= 2;
            goto executed;
            SH2_KIND(K_MOVL_PC) : rn(sh2, op) = rd32(sh2, run, ((run.pc + 2) & ~3u) + (op & 0xFF) * 4);
            goto executed;
            SH2_KIND(K_MOVI) : rn(sh2, op) = sext8(op);
            goto executed;
        }

#if defined(__GNUC__)
        __builtin_unreachable();  // op_kinds holds only the kinds above
#endif
    }
    branched:  // a delayed branch: its base cycle, then its slot
        run.cycles -= 1;
        goto slot;
    executed:
        run.cycles -= 1;
        // Reached only with no slot pending, so ending the slice or entering an interrupt below
        // cannot part a branch from its slot.
        if (run.cycles > run.floor) continue;
        if (sh2->irq_check) {
            const int32_t level = sh2->irq_level;
            if (level > sr_mask(sh2)) {
                // The interrupt entry pushes the record's PC and takes its cycles from the
                // record's budget, so both must be stored first.
                leave(sh2, run);
                sh2_do_irq(sh2, level, acknowledge(sh2, level));
                run.pc = sh2->pc;
                back(sh2, run);
            }
            // Cleared even when the level was masked, or the loop would come here after each
            // instruction. A new level or a load of SR sets it again.
            sh2->irq_check = 0;
            run.floor = 0;
        }
        // Tested after the interrupt, so one waiting at the end of a slice is entered before the
        // return and its cycles count in the result.
        if (run.cycles <= 0) {
            leave(sh2, run);
            return run.cycles;
        }
    }
}

namespace {

}  // namespace

void sh2_pack(const Sh2Context *sh2, uint8_t *block)
{
    // R0 to R15 fill the first 64 bytes and eleven more words follow, 108 bytes in all. sh2_unpack
    // uses the same offsets, so a word may not be moved in one without the other.
    for (int i = 0; i < 16; i++) put32(block + 4 * i, sh2->r[i]);
    const uint32_t tail[11] = {sh2->pc,
                               sh2->exec_pc,
                               sh2->pr,
                               sh2->sr,
                               sh2->gbr,
                               sh2->vbr,
                               sh2->mach,
                               sh2->macl,
                               (uint32_t)sh2->int_irq_level,
                               (uint32_t)sh2->int_irq_vector,
                               sh2->m68k_time};
    for (int i = 0; i < 11; i++) put32(block + 64 + 4 * i, tail[i]);
}

void sh2_unpack(Sh2Context *sh2, const uint8_t *block)
{
    for (int i = 0; i < 16; i++) sh2->r[i] = get32(block + 4 * i);
    uint32_t *tail[9] = {&sh2->pc,  &sh2->exec_pc, &sh2->pr,   &sh2->sr,       &sh2->gbr,
                         &sh2->vbr, &sh2->mach,    &sh2->macl, &sh2->m68k_time};
    // Byte offsets in the order of the pointers above. The jump from 92 to 104 passes over the
    // internal interrupt's level and vector, which are signed and read on their own below.
    const int at[9] = {64, 68, 72, 76, 80, 84, 88, 92, 104};
    for (int i = 0; i < 9; i++) *tail[i] = get32(block + at[i]);
    sh2->int_irq_level = (int32_t)get32(block + 96);
    sh2->int_irq_vector = (int32_t)get32(block + 100);
    // The loaded SR and levels may allow an interrupt that was not possible before, so the next
    // slice has to look.
    sh2->irq_check = 1;
}

int32_t sh2_irq_cb(Sh2Context *sh2, int32_t)
{
    // Outside levels use vectors from 64 on, two levels to a vector: level 8 gives 68 and level 14
    // gives 71.
    if (sh2->ext_irq_level > sh2->int_irq_level) return 64 + sh2->ext_irq_level / 2;
    // On a tie the internal request is served. Acknowledging it clears it, which leaves the
    // outside level as the one still waiting.
    sh2->irq_level = sh2->ext_irq_level;
    sh2->int_irq_level = 0;
    return sh2->int_irq_vector;
}
