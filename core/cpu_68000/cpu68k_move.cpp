// 68000 data movement: MOVE, MOVEA, MOVEQ, MOVEM, MOVEP, LEA, PEA, EXG, SWAP, EXT,
// CLR, LINK, UNLK and the moves to and from SR, CCR and USP.
#include <utility>

#include "cpu68k_internal.h"

namespace CPU68K_BUILD {

// Implements the 68000 data movement instructions as handlers that decode their registers from ir
// and move values through the shared effective address, memory and flag helpers. Most are
// templates on size and addressing mode, so mode choices are settled at compile time.
// cpu68k_install_move expands this list of mode numbers to instantiate the templates, and enters
// the handlers in the opcode table with their base clocks. MOVEM alone adds to that count at run
// time, by the number of registers moved. Within a handler the order of fetches, register updates
// and accesses matters, because operands may name the same register twice.
typedef std::integer_sequence<int, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11> Cpu68kAllModes;


// ---------------------------------------------------------------- MOVE, MOVEA
// The source is finished (its (An)+/-(An) applied) before the destination is formed;
// flags are written before the store.
template <int SIZE, int SM, int DM> static void op_move(void)
{
    Cpu68kState *c = cpu68k_self();
    uint32_t v = cpu68k_read_ea<SM, SIZE>(c->ir & 7);
    uint32_t dreg = (c->ir >> 9) & 7;
    if (DM == CPU68K_EA_DN) {
        cpu68k_flags_nz_clear_vc<SIZE>(v);
        cpu68k_set_dn<SIZE>(dreg, v);
    } else if (DM == CPU68K_EA_AN) {
        // MOVEA sets no flags and always fills the whole register: the word 0x8000 becomes
        // 0xFFFF8000.
        c->a[dreg] = cpu68k_sext(v, SIZE);
    } else if (SIZE == 4 && DM == CPU68K_EA_PD) {
        // Two word writes, the low word first.
        c->a[dreg] -= 4;
        // The source is already in v, so MOVE.L (A0),-(A0) with A0 at 0x1000 reads 0x1000 and
        // writes 0x0FFC.
        uint32_t address = c->a[dreg];
        cpu68k_flags_nz_clear_vc<SIZE>(v);
        cpu68k_write32_low_first(address, v);
    } else {
        // Destination extension words follow those of the source in the instruction stream, so
        // this must come after the source read.
        uint32_t address = cpu68k_ea<DM, SIZE>(dreg);
        cpu68k_flags_nz_clear_vc<SIZE>(v);
        cpu68k_write_sz<SIZE>(address, v);
    }
}

static void op_moveq(void)
{
    Cpu68kState *c = cpu68k_self();
    // The immediate is the low byte of the opcode itself: 0x72FE loads D1 with 0xFFFFFFFE.
    uint32_t v = cpu68k_sext8(c->ir);
    c->d[(c->ir >> 9) & 7] = v;
    cpu68k_flags_nz_clear_vc<4>(v);
}

// ---------------------------------------------------------------- CLR
// Memory is written once and never read first; flags follow the store.
template <int SIZE, int MODE> static void op_clr(void)
{
    Cpu68kState *c = cpu68k_self();
    if (MODE == CPU68K_EA_DN) {
        cpu68k_set_dn<SIZE>(c->ir & 7, 0);
    } else {
        uint32_t address = cpu68k_ea<MODE, SIZE>(c->ir & 7);
        cpu68k_write_sz<SIZE>(address, 0);
    }
    cpu68k_flags_nz_clear_vc<SIZE>(0);
}

// ---------------------------------------------------------------- SR, CCR, USP
template <int MODE> static void op_move_from_sr(void)
{
    Cpu68kState *c = cpu68k_self();
    // There is no privilege test: on the 68000 user mode may read SR, and only writing it is
    // restricted.
    uint32_t sr = cpu68k_get_sr();
    if (MODE == CPU68K_EA_DN) {
        cpu68k_set_dn<2>(c->ir & 7, sr);
    } else {
        uint32_t address = cpu68k_ea<MODE, 2>(c->ir & 7);
        cpu68k_write16(address, sr);
    }
}

// The source is a word although only condition codes are set, so (An)+ steps by 2.
template <int MODE> static void op_move_to_ccr(void) { cpu68k_set_ccr(cpu68k_read_ea<MODE, 2>(cpu68k_self()->ir & 7)); }

// The privilege test comes before any operand work.
template <int MODE> static void op_move_to_sr(void)
{
    if (!cpu68k_self()->flag_s) {
        cpu68k_exception_privilege();
        return;
    }
    cpu68k_set_sr(cpu68k_read_ea<MODE, 2>(cpu68k_self()->ir & 7));
}

static void op_move_to_usp(void)
{
    Cpu68kState *c = cpu68k_self();
    if (!c->flag_s) {
        cpu68k_exception_privilege();
        return;
    }
    // In supervisor mode A7 is the supervisor stack pointer, so the user one is reached through
    // its own field.
    c->usp = c->a[c->ir & 7];
}

static void op_move_from_usp(void)
{
    Cpu68kState *c = cpu68k_self();
    if (!c->flag_s) {
        cpu68k_exception_privilege();
        return;
    }
    c->a[c->ir & 7] = c->usp;
}

// ---------------------------------------------------------------- EXG, SWAP, EXT
static void op_exg_dd(void)
{
    Cpu68kState *c = cpu68k_self();
    uint32_t x = (c->ir >> 9) & 7, y = c->ir & 7, t = c->d[x];
    c->d[x] = c->d[y];
    c->d[y] = t;
}
static void op_exg_aa(void)
{
    Cpu68kState *c = cpu68k_self();
    uint32_t x = (c->ir >> 9) & 7, y = c->ir & 7, t = c->a[x];
    c->a[x] = c->a[y];
    c->a[y] = t;
}
static void op_exg_da(void)
{
    Cpu68kState *c = cpu68k_self();
    // Bits 11-9 name the data register and bits 2-0 the address register. Like the other two
    // exchanges, this leaves the flags alone.
    uint32_t x = (c->ir >> 9) & 7, y = c->ir & 7, t = c->d[x];
    c->d[x] = c->a[y];
    c->a[y] = t;
}

static void op_swap(void)
{
    Cpu68kState *c = cpu68k_self();
    uint32_t reg = c->ir & 7, v = c->d[reg];
    // 0x12345678 becomes 0x56781234; the flags then describe all 32 bits.
    v = (v >> 16) | (v << 16);
    c->d[reg] = v;
    cpu68k_flags_nz_clear_vc<4>(v);
}
static void op_ext_w(void)
{
    Cpu68kState *c = cpu68k_self();
    // Byte 0x80 extends to 0xFF80, and the word-sized store replaces only the low half of the
    // register.
    uint32_t reg = c->ir & 7, v = cpu68k_sext8(c->d[reg]) & 0xFFFF;
    cpu68k_set_dn<2>(reg, v);
    cpu68k_flags_nz_clear_vc<2>(v);
}
static void op_ext_l(void)
{
    Cpu68kState *c = cpu68k_self();
    uint32_t reg = c->ir & 7, v = cpu68k_sext16(c->d[reg]);
    c->d[reg] = v;
    cpu68k_flags_nz_clear_vc<4>(v);
}

// ---------------------------------------------------------------- LEA, PEA, LINK, UNLK
template <int MODE> static void op_lea(void)
{
    Cpu68kState *c = cpu68k_self();
    // Only the address is computed; the operand is not read and no flags change.
    uint32_t address = cpu68k_ea<MODE, 4>(c->ir & 7);
    c->a[(c->ir >> 9) & 7] = address;
}

template <int MODE> static void op_pea(void)
{
    Cpu68kState *c = cpu68k_self();
    // The address is formed before the push moves the stack pointer, so PEA (A7) stores the A7
    // value from before the instruction.
    uint32_t address = cpu68k_ea<MODE, 4>(c->ir & 7);
    cpu68k_push32(address);
}

static void op_link(void)
{
    Cpu68kState *c = cpu68k_self();
    uint32_t reg = c->ir & 7;
    // With A6 at 0x2000, A7 at 0x1000 and displacement -8, A6 is saved at 0x0FFC, becomes 0x0FFC,
    // and A7 ends at 0x0FF4. Lowering A7 first means that LINK A7 stores the lowered value.
    c->a[7] -= 4;
    cpu68k_write32(c->a[7], c->a[reg]);
    c->a[reg] = c->a[7];
    c->a[7] += cpu68k_sext16(cpu68k_fetch16());
}

static void op_unlk(void)
{
    Cpu68kState *c = cpu68k_self();
    uint32_t reg = c->ir & 7, old = c->a[reg];
    // Undoes op_link: A6 at 0x0FFC gives A7 = 0x1000 and reloads A6 from 0x0FFC. The register is
    // loaded last, so for UNLK A7 the loaded value is the one that stays.
    c->a[7] = old + 4;
    c->a[reg] = cpu68k_read32(old);
}

// ---------------------------------------------------------------- MOVEP
// Byte accesses to every other address, most significant byte first.
template <int SIZE, bool TO_MEMORY> static void op_movep(void)
{
    Cpu68kState *c = cpu68k_self();
    uint32_t dx = (c->ir >> 9) & 7;
    uint32_t address = c->a[c->ir & 7] + cpu68k_sext16(cpu68k_fetch16());
    if (TO_MEMORY) {
        uint32_t v = c->d[dx];
        // A long 0x11223344 at 0x1000 puts 0x11 at 0x1000, 0x22 at 0x1002, 0x33 at 0x1004 and 0x44
        // at 0x1006. The word form starts at shift 8 and writes only the last two values.
        for (int shift = SIZE * 8 - 8; shift >= 0; shift -= 8, address += 2) cpu68k_write8(address, v >> shift);
    } else {
        uint32_t v = 0;
        for (int i = 0; i < SIZE; i++, address += 2) v = (v << 8) | cpu68k_read8(address);
        // The word form leaves the upper half of Dn as it was. MOVEP sets no flags in either
        // direction.
        if (SIZE == 2) cpu68k_set_dn<2>(dx, v);
        else c->d[dx] = v;
    }
}

// ---------------------------------------------------------------- MOVEM
// Set bits of a 16-bit register mask (a byte table: the build targets have no POPCNT).
struct Cpu68kBitCounts {
    uint8_t of[256];
    constexpr Cpu68kBitCounts() : of()
    {
        // Each count is the low bit plus the count of the remaining bits, an entry already filled
        // because i >> 1 is below i: of[13] = 1 + of[6] = 3.
        for (int i = 1; i < 256; i++) of[i] = (uint8_t)((i & 1) + of[i >> 1]);
    }
};
static constexpr Cpu68kBitCounts cpu68k_bit_counts;
static inline uint32_t cpu68k_popcount16(uint32_t m)
{
    return (uint32_t)cpu68k_bit_counts.of[m & 0xFF] + cpu68k_bit_counts.of[(m >> 8) & 0xFF];
}

// The cost per register, on top of the base clocks installed for the opcode: 4 clocks for a word,
// 8 for a long. Five longs add 40.
template <int SIZE> static inline void cpu68k_movem_cost(uint32_t n)
{
    if (SIZE == 2) cpu68k_add_cycles((int32_t)n * cpu68k_clocks(4));
    else cpu68k_add_cycles_refresh((int32_t)n * cpu68k_clocks(8));
}

// Storage of the bytes [address, address + bytes) when they lie in one bank that has no
// handler for the access and no debugger listens, so that the registers go straight in or
// out; null otherwise (and for an odd address), when every access goes the normal way.
static inline uint16_t *cpu68k_movem_direct(const Cpu68kState *c, uint32_t address, uint32_t bytes, bool write)
{
    // The last test keeps the block inside one 64 KB bank: 16 bytes at offset 0xFFF0 just fit, at
    // 0xFFF2 they do not.
    if (cpu68k_hook(c) || (address & 1) || (address & 0xFFFF) + bytes > 0x10000) return nullptr;
    const Cpu68kMapEntry &b = c->memory_map[(address >> 16) & 0xFF];
    // Only the handler for the direction in use matters, so a bank may allow direct reads while
    // its writes go through a handler.
    if (write ? b.write16 != nullptr : b.read16 != nullptr) return nullptr;
    // base points to 16-bit words, so the byte offset is halved.
    return b.base + ((address & 0xFFFF) >> 1);
}

template <int SIZE, int MODE> static void op_movem_to_memory(void)
{
    Cpu68kState *c = cpu68k_self();
    // The register mask comes before any extension words of the address, so it is fetched before
    // cpu68k_ea runs.
    uint32_t mask = cpu68k_fetch16();
    uint32_t reg = c->ir & 7;
    if (MODE == CPU68K_EA_PD) {
        // Mask bit 0 is A7 ... bit 15 is D0; An is written once after the walk, so
        // An itself in the list is stored with its starting value.
        uint32_t address = c->a[reg];
        uint32_t bytes = SIZE * cpu68k_popcount16(mask);
        // The block lies below An, so its start is tested and w is then moved to its end, to be
        // filled downwards.
        if (uint16_t *w = cpu68k_movem_direct(c, address - bytes, bytes, true)) {
            w += bytes / 2;
            for (uint32_t m = mask; m; m &= m - 1) {
                // ctz picks the lowest set bit, and m &= m - 1 removes it. With An at 0x1000 and
                // mask 0x0003, the long form puts A7 at 0x0FFC and A6 at 0x0FF8, and An ends at
                // 0x0FF8.
                uint32_t v = cpu68k_reg(c, 15 - __builtin_ctz(m));
                if (SIZE == 4) {
                    *--w = (uint16_t)v;
                    v >>= 16;
                }
                *--w = (uint16_t)v;
            }
            c->a[reg] = address - bytes;
            cpu68k_movem_cost<SIZE>(bytes / SIZE);
            return;
        }
        for (uint32_t m = mask; m; m &= m - 1) {
            int i = __builtin_ctz(m);
            uint32_t v = cpu68k_reg(c, 15 - i);
            if (SIZE == 2) {
                address -= 2;
                cpu68k_write16(address, v);
            } else {
                // The low word goes out first, at the higher address, as the downward walk
                // requires.
                cpu68k_write16(address - 2, v & 0xFFFF);
                cpu68k_write16(address - 4, v >> 16);
                address -= 4;
            }
        }
        c->a[reg] = address;
    } else {
        uint32_t address = cpu68k_ea<MODE, SIZE>(reg);
        uint32_t bytes = SIZE * cpu68k_popcount16(mask);
        if (uint16_t *w = cpu68k_movem_direct(c, address, bytes, true)) {
            // In this form mask bit 0 is D0 and bit 15 is A7, stored at rising addresses.
            for (uint32_t m = mask; m; m &= m - 1) {
                uint32_t v = cpu68k_reg(c, __builtin_ctz(m));
                if (SIZE == 4) *w++ = (uint16_t)(v >> 16);
                *w++ = (uint16_t)v;
            }
            cpu68k_movem_cost<SIZE>(bytes / SIZE);
            return;
        }
        for (uint32_t m = mask; m; m &= m - 1) {
            int i = __builtin_ctz(m);
            uint32_t v = cpu68k_reg(c, i);
            if (SIZE == 2) cpu68k_write16(address, v);
            else cpu68k_write32(address, v);
            address += SIZE;
        }
    }
    // Reached only by the access-by-access loops; the direct paths charge the same cost before
    // they return.
    cpu68k_movem_cost<SIZE>(cpu68k_popcount16(mask));
}

template <int SIZE, int MODE> static void op_movem_to_registers(void)
{
    Cpu68kState *c = cpu68k_self();
    // PC-relative operands are read through cpu68k_prog_sz and never take the direct path.
    const bool program = MODE == CPU68K_EA_PCDI || MODE == CPU68K_EA_PCIX;
    uint32_t mask = cpu68k_fetch16();
    uint32_t reg = c->ir & 7;
    // (An)+ is computed as plain (An), so that cpu68k_ea does not step the register; the full
    // advance is written after the loads.
    uint32_t address = cpu68k_ea < MODE == CPU68K_EA_PI ? CPU68K_EA_AI : MODE, SIZE > (reg);
    uint32_t bytes = SIZE * cpu68k_popcount16(mask);
    if (const uint16_t *w = program ? nullptr : cpu68k_movem_direct(c, address, bytes, false)) {
        for (uint32_t m = mask; m; m &= m - 1) {
            uint32_t v = *w++;
            if (SIZE == 4) v = (v << 16) | *w++;
            // Word loads fill the whole register, data registers included: 0x8001 becomes
            // 0xFFFF8001.
            cpu68k_reg(c, __builtin_ctz(m)) = SIZE == 2 ? cpu68k_sext16(v) : v;
        }
        address += bytes;
        // An empty mask skips the loop below, while the advanced address still serves the common
        // ending.
        mask = 0;
    }
    for (uint32_t m = mask; m; m &= m - 1) {
        int i = __builtin_ctz(m);
        uint32_t v;
        if (program) v = cpu68k_prog_sz<SIZE>(address);
        else v = SIZE == 2 ? cpu68k_read16(address) : cpu68k_read32(address);
        cpu68k_reg(c, i) = SIZE == 2 ? cpu68k_sext16(v) : v;
        address += SIZE;
    }
    // Written after the loads, so if An is itself in the list, the final address replaces the
    // value loaded into it.
    if (MODE == CPU68K_EA_PI) c->a[reg] = address;
    // The 68000 reads one word past the last register.
    cpu68k_read16(address);
    // Counted from bytes, because the direct path has cleared mask.
    cpu68k_movem_cost<SIZE>(bytes / SIZE);
}

// ---------------------------------------------------------------- installation
static uint32_t cpu68k_dest_field(int mode, int reg)
{
    // MOVE holds its destination with register and mode swapped, register in bits 11-9 and mode in
    // bits 8-6. For -(A3) the usual field 0x23 becomes 0x0600 | 0x0100 = 0x0700.
    uint32_t f = cpu68k_ea_field(mode, reg);
    return ((f & 7) << 9) | ((f >> 3) << 6);
}

template <int SIZE, int SM, int DM> static void install_move_one(void)
{
    // Address registers have no byte moves, and PC-relative and immediate operands cannot be
    // destinations. Testing with if constexpr means op_move is not even instantiated for these
    // pairs.
    if constexpr (SIZE == 1 && (SM == CPU68K_EA_AN || DM == CPU68K_EA_AN)) {
        return;
    } else if constexpr (DM == CPU68K_EA_PCDI || DM == CPU68K_EA_PCIX || DM == CPU68K_EA_IMM) {
        return;
    } else {
        // MOVE has its own size code in bits 13-12: 1 for byte, 3 for word, 2 for long.
        uint32_t code = SIZE == 1 ? 0x1000 : SIZE == 2 ? 0x3000 : 0x2000;
        uint32_t clocks = 4 + cpu68k_ea_time(SM, SIZE);
        // A -(An) destination is timed as (An), without the extra predecrement clocks that a
        // source pays.
        if (DM != CPU68K_EA_AN) clocks += cpu68k_ea_time(DM == CPU68K_EA_PD ? CPU68K_EA_AI : DM, SIZE);
        // Modes from 7 up are absolute and have a single encoding each, with no register number.
        int regs = DM < 7 ? 8 : 1;
        for (int r = 0; r < regs; r++)
            cpu68k_set_op_ea(code | cpu68k_dest_field(DM, r), SM, op_move<SIZE, SM, DM>, clocks);
    }
}

template <int SIZE, int DM, int... SM> static void install_move_sources(std::integer_sequence<int, SM...>)
{
    (install_move_one<SIZE, SM, DM>(), ...);
}
template <int SIZE, int... DM> static void install_move_size(std::integer_sequence<int, DM...>)
{
    (install_move_sources<SIZE, DM>(Cpu68kAllModes()), ...);
}

// Modes valid for data-alterable destinations (CLR, MOVE from SR).
static bool cpu68k_data_alterable(int mode) { return mode != CPU68K_EA_AN && mode < CPU68K_EA_PCDI; }
// Modes that name an address without stepping a register. The range test relies on the numbering
// from CPU68K_EA_DI to CPU68K_EA_PCIX.
static bool cpu68k_control_mode(int mode)
{
    return mode == CPU68K_EA_AI || (mode >= CPU68K_EA_DI && mode <= CPU68K_EA_PCIX);
}

// The tests here are ordinary ifs, so each handler template is instantiated for all modes and must
// compile even for those it is not installed for.
template <int MODE> static void install_mode(void)
{
    if (cpu68k_data_alterable(MODE)) {
        bool dn = MODE == CPU68K_EA_DN;
        cpu68k_set_op_ea(0x4200, MODE, op_clr<1, MODE>, dn ? 4 : 8 + cpu68k_ea_time(MODE, 1));
        cpu68k_set_op_ea(0x4240, MODE, op_clr<2, MODE>, dn ? 4 : 8 + cpu68k_ea_time(MODE, 2));
        cpu68k_set_op_ea(0x4280, MODE, op_clr<4, MODE>, dn ? 6 : 12 + cpu68k_ea_time(MODE, 4));
        cpu68k_set_op_ea(0x40C0, MODE, op_move_from_sr<MODE>, dn ? 6 : 8 + cpu68k_ea_time(MODE, 2));
    }
    if (MODE != CPU68K_EA_AN) {
        cpu68k_set_op_ea(0x44C0, MODE, op_move_to_ccr<MODE>, 12 + cpu68k_ea_time(MODE, 2));
        cpu68k_set_op_ea(0x46C0, MODE, op_move_to_sr<MODE>, 12 + cpu68k_ea_time(MODE, 2));
    }
    if (cpu68k_control_mode(MODE)) {
        static const uint8_t lea_clocks[CPU68K_EA_COUNT] = {0, 0, 4, 0, 0, 8, 12, 8, 12, 8, 12, 0};
        for (int r = 0; r < 8; r++) cpu68k_set_op_ea(0x41C0 | r << 9, MODE, op_lea<MODE>, lea_clocks[MODE]);
        // The extra 8 clocks are the long push: PEA (An) takes 4 + 8 = 12.
        cpu68k_set_op_ea(0x4840, MODE, op_pea<MODE>, lea_clocks[MODE] + 8);
    }
    // MOVEM registers to memory: control modes that can be written and -(An).
    static const uint8_t rm_clocks[CPU68K_EA_COUNT] = {0, 0, 8, 0, 8, 12, 14, 12, 16, 0, 0, 0};
    // A zero entry marks a mode this form does not have. The register cost comes on top at run
    // time: three longs to (An) take 8 + 3 * 8 = 32 clocks.
    if (rm_clocks[MODE]) {
        cpu68k_set_op_ea(0x4880, MODE, op_movem_to_memory<2, MODE>, rm_clocks[MODE]);
        cpu68k_set_op_ea(0x48C0, MODE, op_movem_to_memory<4, MODE>, rm_clocks[MODE]);
    }
    static const uint8_t mr_clocks[CPU68K_EA_COUNT] = {0, 0, 12, 12, 0, 16, 18, 16, 20, 16, 18, 0};
    // For modes shared with the storing form, each base is 4 clocks higher, in line with the extra
    // word read at the end of the load.
    if (mr_clocks[MODE]) {
        cpu68k_set_op_ea(0x4C80, MODE, op_movem_to_registers<2, MODE>, mr_clocks[MODE]);
        cpu68k_set_op_ea(0x4CC0, MODE, op_movem_to_registers<4, MODE>, mr_clocks[MODE]);
    }
}

template <int... M> static void install_modes(std::integer_sequence<int, M...>) { (install_mode<M>(), ...); }

void cpu68k_install_move(void)
{
    install_move_size<1>(Cpu68kAllModes());
    install_move_size<2>(Cpu68kAllModes());
    install_move_size<4>(Cpu68kAllModes());
    install_modes(Cpu68kAllModes());
    for (int r = 0; r < 8; r++) {
        // The immediate byte is part of the opcode, so each register needs 256 entries.
        for (int d = 0; d < 256; d++) cpu68k_set_op(0x7000 | r << 9 | d, op_moveq, 4);
        for (int y = 0; y < 8; y++) {
            cpu68k_set_op(0xC140 | r << 9 | y, op_exg_dd, 6);
            cpu68k_set_op(0xC148 | r << 9 | y, op_exg_aa, 6);
            cpu68k_set_op(0xC188 | r << 9 | y, op_exg_da, 6);
            // These are the An-mode slots of the dynamic bit operations, which
            // cpu68k_install_logic leaves unused.
            cpu68k_set_op(0x0108 | r << 9 | y, op_movep<2, false>, 16);
            cpu68k_set_op(0x0148 | r << 9 | y, op_movep<4, false>, 24);
            cpu68k_set_op(0x0188 | r << 9 | y, op_movep<2, true>, 16);
            cpu68k_set_op(0x01C8 | r << 9 | y, op_movep<4, true>, 24);
        }
        // SWAP and EXT take the Dn-mode slots of the PEA and MOVEM patterns, which install_mode
        // does not fill.
        cpu68k_set_op(0x4840 | r, op_swap, 4);
        cpu68k_set_op(0x4880 | r, op_ext_w, 4);
        cpu68k_set_op(0x48C0 | r, op_ext_l, 4);
        cpu68k_set_op(0x4E50 | r, op_link, 16);
        cpu68k_set_op(0x4E58 | r, op_unlk, 12);
        cpu68k_set_op(0x4E60 | r, op_move_to_usp, 4);
        cpu68k_set_op(0x4E68 | r, op_move_from_usp, 4);
    }
}

}  // namespace CPU68K_BUILD
