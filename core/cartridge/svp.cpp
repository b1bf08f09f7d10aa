// SSP1601 DSP interpreter of the SVP chip and its DRAM views for the 68000.
#include "svp.h"

#include <cstring>

#include "base/machine_globals.h"
#include "cpu68k.h"
#include "md_cart.h"
#include "base/state_io.h"

// Runs a 16-bit DSP and shares its DRAM with the 68000. Registers, program memory and DRAM sit in
// one record inside the cartridge ROM buffer, which svp_init places and svp_reset then fills, both
// before svp_dsp_run does useful work. The run loop fetches a word, execute decodes it, and
// register operands pass through read_reg and write_reg, where some registers pop a stack or
// stream memory. Bits in emu_status track the two-step PMC set-up and end the loop while the DSP
// polls; svp_dram_write16 clears the two DRAM waits from the 68000's side.
void *svp_record;

namespace {

// Views into the record, set by bind in init, reset and run; the helpers below are valid only
// after one of those.
Ssp1601State *ssp;
uint16_t *program;
uint16_t *dram;
// Falls by one per instruction and by one more for a taken call, a taken branch or a write to PC.
// Each run sets it afresh, so an overshoot is not carried over.
int32_t budget;
uint16_t op;     // instruction being executed
uint16_t op_pc;  // its address

inline uint16_t reg_hi(int n) { return (uint16_t)(ssp->gr[n] >> 16); }
inline void set_hi(int n, uint16_t v) { ssp->gr[n] = (ssp->gr[n] & 0xFFFF) | ((uint32_t)v << 16); }
// Gives a reference to the upper half of the register, so flags can be changed in place. Index 1
// is the upper half only on a little-endian host.
inline uint16_t &st(void) { return reinterpret_cast<uint16_t *>(&ssp->gr[SSP_ST])[1]; }
inline uint16_t pc(void) { return reg_hi(SSP_PC); }
inline void set_pc(uint16_t v) { set_hi(SSP_PC, v); }
// PC moves on before the instruction executes, so code that reads or pushes PC sees the address
// after the last word fetched.
inline uint16_t fetch(void)
{
    uint16_t w = program[pc()];
    set_pc((uint16_t)(pc() + 1));
    return w;
}

// P is not kept up to date when X or Y changes; whoever needs it recomputes it here. The signed
// product is doubled: 0x4000 by 0x4000 gives 0x20000000.
inline uint32_t product(void)
{
    return (uint32_t)((int32_t)(int16_t)reg_hi(SSP_X) * (int32_t)(int16_t)reg_hi(SSP_Y) * 2);
}

enum : uint16_t { ST_Z = 0x2000, ST_N = 0x8000 };

// Clears all four top bits of ST before setting N and Z, while logic_flags clears only N and Z.
// Both judge the full 32-bit result, so A with a zero upper half but a non-zero AL is not zero.
void arith_flags(uint32_t result)
{
    uint16_t s = st() & 0x0FFF;
    if (result & 0x80000000u) s |= ST_N;
    if (result == 0) s |= ST_Z;
    st() = s;
}

void logic_flags(uint32_t result)
{
    uint16_t s = st() & (uint16_t) ~(ST_Z | ST_N);
    if (result & 0x80000000u) s |= ST_N;
    if (result == 0) s |= ST_Z;
    st() = s;
}

// Stack ------------------------------------------------------------------------------

void push(uint16_t v)
{
    // The pointer holds the next free slot, 0 to 6. At 6 the push wraps to slot 0 and overwrites
    // the oldest entry, leaving the pointer at 1.
    uint16_t i = reg_hi(SSP_STACK);
    if (i > 5) i = 0;
    ssp->stack[i] = v;
    set_hi(SSP_STACK, (uint16_t)(i + 1));
}

uint16_t pop(void)
{
    // Popping with the pointer at 0 wraps to slot 5, the mirror of push. The second clamp keeps
    // the index inside the six entries for larger pointer values.
    int i = (int)reg_hi(SSP_STACK) - 1;
    if (i < 0) i = 5;
    if (i > 5) i = 5;
    set_hi(SSP_STACK, (uint16_t)i);
    return ssp->stack[i];
}

// Programmable memory -----------------------------------------------------------------

const uint32_t increments[8] = {0, 1, 2, 4, 8, 16, 32, 128};

// Bits 27-29 of a set-up index the step table and bit 31 makes the step negative. An upper half of
// 0x1818 has index 3 and so moves 4 words forward.
uint32_t advance(uint32_t d)
{
    uint32_t inc = increments[(d >> 27) & 7];
    return (d & 0x80000000u) ? d - inc : d + inc;
}

// True for a register move whose source or destination is register 0. Such a move carries no data,
// which is how the program loads a set-up into a PM register instead of transferring a word.
bool blind_access(void) { return (op & 0xFF0F) == 0 || op <= 0x000F; }

// Takes one of three paths: load a set-up from PMC, read the plain register when ST bits 5 and 6
// are clear, or stream a word from memory. Number 4 has no plain form and streams whatever ST
// holds.
uint16_t pm_read(int n)
{
    if ((ssp->emu_status & SSP_PMC_SET) && blind_access()) {
        ssp->pm_read[n] = ssp->gr[SSP_PMC];
        ssp->emu_status &= ~SSP_PMC_SET;
        return 0;
    }
    // A real access abandons a half-written PMC, so the next PMC write starts again with the low
    // word.
    ssp->emu_status &= ~SSP_PMC_HALF;
    if (n < 4 && (st() & 0x60) == 0) {
        if (n == 0) {
            uint16_t v = reg_hi(SSP_PM0);
            // Reading PM0 clears its bit 1 but returns the old value. If the bit was already clear
            // at one of two known polling addresses, the DSP is parked instead of spinning through
            // its budget.
            set_hi(SSP_PM0, v & (uint16_t)~2);
            if (!(v & 2) && (op_pc == 0x400 || op_pc == 0xC28F)) ssp->emu_status |= SSP_WAIT_XST;
            return v;
        }
        return reg_hi(SSP_PM0 + n);
    }
    uint32_t d = ssp->pm_read[n];
    uint32_t mode = d >> 16;
    uint16_t v = 0;
    // For ROM the low 20 bits are a word address and the step is one. The carry into the upper
    // half is wanted here: 0x0800FFFF becomes 0x08010000. Past 0x080FFFFF the set-up matches no
    // case, so reads give 0 and the address stays put.
    if (d >= 0x08000000u && d <= 0x080FFFFFu) {
        v = reinterpret_cast<const uint16_t *>(cart_rom_buffer())[d & 0xFFFFF];
        d++;
    } else if ((mode & 0x47FF) == 0x18) {
        v = dram[d & 0xFFFF];
        d = advance(d);
    }
    ssp->pm_read[n] = d;
    // PMC mirrors the set-up just used, so the program can read back the advanced address.
    ssp->gr[SSP_PMC] = d;
    // A zero read through PM4 at these two addresses is a poll of a DRAM word; the wait bit lasts
    // until the 68000 stores a non-zero value there.
    if (n == 4 && v == 0) {
        if (op_pc == 0x42A) ssp->emu_status |= SSP_WAIT_30FE08;
        else if (op_pc == 0x2789) ssp->emu_status |= SSP_WAIT_30FE06;
    }
    return v;
}

void dram_store(uint32_t mode, uint16_t *word, uint16_t v)
{
    if (!(mode & 0x400)) {
        *word = v;
        return;
    }
    // Overwrite mode: zero nibbles are transparent.
    for (int shift = 0; shift < 16; shift += 4) {
        // With 0x1234 in memory, storing 0xA0B0 leaves 0xA2B4.
        uint16_t nib = (uint16_t)(0xF << shift);
        if (v & nib) *word = (uint16_t)((*word & ~nib) | (v & nib));
    }
}

// Mirrors pm_read with its own set-ups, so one PM register can read from one place and write to
// another. A set-up that matches no case drops the word and does not advance.
void pm_write(int n, uint16_t v)
{
    if ((ssp->emu_status & SSP_PMC_SET) && blind_access()) {
        ssp->pm_write[n] = ssp->gr[SSP_PMC];
        ssp->emu_status &= ~SSP_PMC_SET;
        return;
    }
    ssp->emu_status &= ~SSP_PMC_HALF;
    if (n < 4 && (st() & 0x60) == 0) {
        // A plain write to XST also raises bit 0 of PM0, which lets a reader of PM0 see that a
        // word was posted.
        if (n == 3) set_hi(SSP_PM0, reg_hi(SSP_PM0) | 1);
        set_hi(SSP_PM0 + n, v);
        return;
    }
    uint32_t d = ssp->pm_write[n];
    uint32_t mode = d >> 16;
    if ((mode & 0x43FF) == 0x18) {
        dram_store(mode, &dram[d & 0xFFFF], v);
        d = advance(d);
    } else if ((mode & 0xFBFF) == 0x4018) {
        dram_store(mode, &dram[d & 0xFFFF], v);
        // Fills two adjacent words, then skips to the next pair 32 words on from the first: 0x100,
        // 0x101, 0x120, 0x121.
        d += (d & 1) ? 31 : 1;
    } else if ((mode & 0x47FF) == 0x1C) {
        // The 10-bit mask confines these writes to the instruction RAM, so the ROM copy above it
        // cannot be changed.
        program[d & 0x3FF] = v;
        d = advance(d);
    }
    ssp->pm_write[n] = d;
    ssp->gr[SSP_PMC] = d;
}

// Register file -----------------------------------------------------------------------

uint16_t read_reg(int n)
{
    switch (n) {
    case SSP_DUMMY:
    case SSP_X:
    case SSP_Y:
    case SSP_A:
    case SSP_ST:
    case SSP_PC: return reg_hi(n);
    case SSP_STACK: return pop();
    case SSP_P: ssp->gr[SSP_P] = product(); return reg_hi(SSP_P);
    case SSP_PM0:
    case SSP_PM1:
    case SSP_PM2:
    case SSP_XST:
    case SSP_PM4: return pm_read(n - SSP_PM0);
    case SSP_PMC: {
        uint16_t low = (uint16_t)ssp->gr[SSP_PMC];
        if (ssp->emu_status & SSP_PMC_HALF) {
            ssp->emu_status = (ssp->emu_status & ~SSP_PMC_HALF) | SSP_PMC_SET;
            // The low word comes back rotated left by one nibble, so 0x1234 reads as 0x2343. The
            // latch then moves on to SET, as it does after a second PMC write.
            return (uint16_t)(((low >> 4) & 0x0F) | ((low << 4) & 0xFFF0));
        }
        return low;
    }
    case SSP_AL:
        // Moving AL to register 0 cancels a pending PMC set-up, whether half or fully given.
        if (op == 0x000F) ssp->emu_status &= ~(SSP_PMC_HALF | SSP_PMC_SET);
        return (uint16_t)ssp->gr[SSP_A];
    default: return 0;
    }
}

void write_reg(int n, uint16_t v)
{
    switch (n) {
    case SSP_X:
    case SSP_Y:
    case SSP_A:
    case SSP_ST: set_hi(n, v); break;
    case SSP_STACK: push(v); break;
    case SSP_PC:
        set_pc(v);
        budget--;
        break;
    case SSP_PM0:
    case SSP_PM1:
    case SSP_PM2:
    case SSP_XST:
    case SSP_PM4: pm_write(n - SSP_PM0, v); break;
    case SSP_PMC:
        // PMC takes the low word first and the high word second. Writing 0x1000, then 0x0818, arms
        // a set-up for DRAM word 0x1000 with a step of 1, which the next blind access consumes.
        if (ssp->emu_status & SSP_PMC_HALF) {
            ssp->gr[SSP_PMC] = (ssp->gr[SSP_PMC] & 0xFFFF) | ((uint32_t)v << 16);
            ssp->emu_status = (ssp->emu_status & ~SSP_PMC_HALF) | SSP_PMC_SET;
        } else {
            ssp->gr[SSP_PMC] = (ssp->gr[SSP_PMC] & 0xFFFF0000u) | v;
            ssp->emu_status |= SSP_PMC_HALF;
        }
        break;
    case SSP_AL: ssp->gr[SSP_A] = (ssp->gr[SSP_A] & 0xFFFF0000u) | v; break;
    default: break;  // dummy, P and register 13 discard writes
    }
}

// Operands ------------------------------------------------------------------------------

inline int dst(void) { return (op >> 4) & 15; }
inline int src(void) { return op & 15; }
// Bit 8 of the instruction becomes bit 2 of the index, so it chooses between the RAM0 and RAM1
// pointers.
inline int ptr_index(void) { return (op & 3) | ((op >> 6) & 4); }

uint16_t *bank_of(int ri) { return ssp->ram + (ri & 4) * 64; }

// The low three bits of ST give the modulo length as a power of two; 0 means the whole 256-word
// bank. With 3 the mask is 7, so 0x17 stepped by 1 becomes 0x10.
uint8_t step_pointer(uint8_t p, int delta, bool modulo)
{
    uint8_t next = (uint8_t)(p + delta);
    uint32_t w = st() & 7;
    if (!modulo || w == 0) return next;
    uint8_t mask = (uint8_t)((1u << w) - 1);
    return (uint8_t)((p & ~mask) | (next & mask));
}

uint16_t indirect_read(int ri, int m)
{
    uint16_t *bank = bank_of(ri);
    // Index 3 of a bank has no moving pointer here: the mode bits directly name one of the bank's
    // first four words.
    if ((ri & 3) == 3) return bank[m];
    uint8_t &p = ssp->r[ri];
    uint16_t v = bank[p];
    if (m == 1) p = (uint8_t)(p + 1);
    else if (m == 2) p = step_pointer(p, -1, true);
    else if (m == 3) p = step_pointer(p, 1, true);
    return v;
}

void indirect_write(int ri, int m, uint16_t v)
{
    uint16_t *bank = bank_of(ri);
    if ((ri & 3) == 3) {
        bank[m] = v;
        return;
    }
    uint8_t &p = ssp->r[ri];
    bank[p] = v;
    // Unlike reads, writes step without the modulo length, so modes 1 and 3 act alike.
    if (m == 1 || m == 3) p = (uint8_t)(p + 1);
    else if (m == 2) p = (uint8_t)(p - 1);
}

uint16_t double_indirect(int ri, int m)
{
    if (m != 0) return 0;
    uint16_t *bank = bank_of(ri);
    // The RAM word is itself a program address. It is the word that steps after the read, not the
    // pointer register, so repeated use walks a table in program memory.
    uint16_t &word = (ri & 3) == 3 ? bank[0] : bank[ssp->r[ri]];
    uint16_t v = program[word];
    word++;
    return v;
}

inline uint16_t ind_read(void) { return indirect_read(ptr_index(), (op >> 2) & 3); }
inline void ind_write(uint16_t v) { indirect_write(ptr_index(), (op >> 2) & 3, v); }

bool condition(void)
{
    // Bit 8 is the flag value wanted: code 5 tests Z and code 7 tests N, each for set or clear.
    // Other codes except 0 never hold.
    uint32_t f = (op >> 8) & 1;
    switch ((op >> 4) & 15) {
    case 0: return true;
    case 5: return ((st() >> 13) & 1) == f;
    case 7: return ((st() >> 15) & 1) == f;
    default: return false;
    }
}

// ALU ---------------------------------------------------------------------------------------

enum AluOp { ALU_SUB, ALU_CMP, ALU_ADD, ALU_AND, ALU_OR, ALU_XOR };

// Operand of an ALU class by its low bits; sets special for register operands P and A.
uint16_t alu_operand(int form, int *special)
{
    *special = 0;
    switch (form) {
    case 0:
        // P and A take part with all 32 bits, which the 16-bit return value cannot carry, so the
        // caller is told which one to use.
        if (src() == SSP_P || src() == SSP_A) {
            *special = src();
            return 0;
        }
        return read_reg(src());
    case 1: return ind_read();
    case 3: return ssp->ram[op & 0x1FF];
    case 4: return fetch();
    case 5: return double_indirect(ptr_index(), (op >> 2) & 3);
    case 9: return ssp->r[ptr_index()];
    default: return op & 0xFF;  // 12: imm8
    }
}

void alu(AluOp kind, int form)
{
    int special;
    uint16_t v = alu_operand(form, &special);
    uint32_t a = ssp->gr[SSP_A];
    // A 16-bit operand lines up with the upper half of A. AL therefore survives OR and XOR, but
    // AND clears it.
    uint32_t operand = (uint32_t)v << 16;
    if (special == SSP_P) {
        ssp->gr[SSP_P] = product();
        operand = ssp->gr[SSP_P];
    }
    switch (kind) {
    case ALU_SUB:
        a = special == SSP_A ? 0 : a - operand;
        arith_flags(a);
        break;
    case ALU_CMP: {
        uint16_t s = st() & 0x0FFF;
        if (special == SSP_A) {
            s |= ST_Z;
        } else if (special == SSP_P) {
            uint32_t diff = a - operand;
            if (diff & 0x80000000u) s |= ST_N;
            if (a == operand) s |= ST_Z;
        } else {
            // Against a 16-bit operand only the upper half of A counts: 0x12345678 compared with
            // 0x1234 sets Z. The compare with P uses all 32 bits.
            uint16_t diff = (uint16_t)((a >> 16) - v);
            if (diff & 0x8000) s |= ST_N;
            if ((a >> 16) == v) s |= ST_Z;
        }
        st() = s;
        return;
    }
    case ALU_ADD:
        a = special == SSP_A ? a * 2 : a + operand;
        arith_flags(a);
        break;
    case ALU_AND:
        if (special != SSP_A) a &= operand;
        logic_flags(a);
        break;
    case ALU_OR:
        if (special != SSP_A) a |= operand;
        logic_flags(a);
        break;
    case ALU_XOR:
        a = special == SSP_A ? 0 : a ^ operand;
        logic_flags(a);
        break;
    }
    ssp->gr[SSP_A] = a;
}

void load_xy(void)
{
    // X always comes from RAM0 and Y from RAM1, each with its own pointer and mode bits, so both
    // pointers can step in one instruction.
    set_hi(SSP_X, indirect_read(op & 3, (op >> 2) & 3));
    set_hi(SSP_Y, indirect_read(4 | ((op >> 4) & 3), (op >> 6) & 3));
}

void modify_a(void)
{
    int32_t a = (int32_t)ssp->gr[SSP_A];
    switch (op & 7) {
    case 2: a >>= 1; break;
    case 3: a = (int32_t)((uint32_t)a << 1); break;
    // Unsigned arithmetic keeps the wrap defined: 0x80000000 negates to itself, and so also stays
    // negative in the absolute-value case.
    case 6: a = (int32_t)(0u - (uint32_t)a); break;
    case 7:
        if (a < 0) a = (int32_t)(0u - (uint32_t)a);
        break;
    default: break;
    }
    ssp->gr[SSP_A] = (uint32_t)a;
    logic_flags((uint32_t)a);
}

void execute(void)
{
    // The top seven bits select the class; the lower nine hold registers, pointer modes, a RAM
    // address or an immediate, depending on it.
    const int cls = op >> 9;
    if (op >= 0xFA00) return;
    switch (cls) {
    case 0:
        if (op == 0x0000) break;
        // Handled apart from the general move because that would copy only the upper 16 bits of P;
        // here A receives all 32.
        if (op == 0x0037) {
            ssp->gr[SSP_P] = product();
            ssp->gr[SSP_A] = ssp->gr[SSP_P];
            break;
        }
        write_reg(dst(), read_reg(src()));
        break;
    case 1: write_reg(dst(), ind_read()); break;
    case 2: ind_write(read_reg(dst())); break;
    case 3: set_hi(SSP_A, ssp->ram[op & 0x1FF]); break;
    case 4: write_reg(dst(), fetch()); break;
    case 5: write_reg(dst(), double_indirect(ptr_index(), (op >> 2) & 3)); break;
    case 6: ind_write(fetch()); break;
    case 7: ssp->ram[op & 0x1FF] = reg_hi(SSP_A); break;
    case 9: write_reg(dst(), ssp->r[ptr_index()]); break;
    case 10: ssp->r[ptr_index()] = (uint8_t)read_reg(dst()); break;
    case 12:
    case 13:
    case 14:
    case 15: ssp->r[(op >> 8) & 7] = (uint8_t)op; break;
    case 27:
        // The product uses the old X and Y, and load_xy then brings in the next pair. Swapping the
        // steps would multiply the wrong values.
        ssp->gr[SSP_P] = product();
        ssp->gr[SSP_A] -= ssp->gr[SSP_P];
        logic_flags(ssp->gr[SSP_A]);
        load_xy();
        break;
    case 75:
        ssp->gr[SSP_P] = product();
        ssp->gr[SSP_A] += ssp->gr[SSP_P];
        logic_flags(ssp->gr[SSP_A]);
        load_xy();
        break;
    case 91:
        ssp->gr[SSP_A] = 0;
        st() &= 0x0FFF;
        load_xy();
        break;
    case 36: {
        // The target is fetched before the test, so an untaken call still skips its operand and a
        // taken one pushes the address after it. Moving STACK to PC returns.
        uint16_t target = fetch();
        if (condition()) {
            push(pc());
            set_pc(target);
            budget--;
        }
        break;
    }
    case 37: write_reg(dst(), program[reg_hi(SSP_A)]); break;
    case 38: {
        uint16_t target = fetch();
        if (condition()) {
            set_pc(target);
            budget--;
        }
        break;
    }
    case 72:
        if (condition()) modify_a();
        break;
    default: {
        static const AluOp groups[8] = {ALU_SUB, ALU_SUB, ALU_SUB, ALU_CMP, ALU_ADD, ALU_AND, ALU_OR, ALU_XOR};
        const int group = cls >> 4;  // 16 sub, 48 cmp, 64 add, 80 and, 96 or, 112 xor
        const int form = cls & 15;
        // The high bits of the class pick the operation and the low four the operand form. 0x9804
        // is class 76, group 4, form 12: it adds 4 to the upper half of A.
        if (group == 2 || group == 0) break;
        if (form != 0 && form != 1 && form != 3 && form != 4 && form != 5 && form != 9 && form != 12) break;
        alu(groups[group], form);
        break;
    }
    }
}

void dram_discard8(uint32_t, uint32_t) {}
void dram_discard16(uint32_t, uint32_t) {}
uint32_t cell_read1_8(uint32_t a) { return (a & 1) ? svp_dram_cell_read1(a) & 0xFF : svp_dram_cell_read1(a) >> 8; }
uint32_t cell_read2_8(uint32_t a) { return (a & 1) ? svp_dram_cell_read2(a) & 0xFF : svp_dram_cell_read2(a) >> 8; }
uint32_t z80_cell_read1(uint32_t a) { return cell_read1_8(a); }
uint32_t z80_cell_read2(uint32_t a) { return cell_read2_8(a); }
void z80_discard(uint32_t, uint32_t) {}

void bind(void)
{
    SvpRecord *rec = svp();
    ssp = &rec->ssp;
    program = rec->program;
    dram = rec->dram;
}

}  // namespace

void svp_init(void)
{
    // The ROM buffer must reach past this offset by the size of the record, since clearing it
    // overwrites those bytes.
    svp_record = cart_rom_buffer() + SVP_RECORD_OFFSET;
    memset(svp_record, 0, sizeof(SvpRecord));
    bind();

    Cpu68kMapEntry *map = cpu68k_main_state.memory_map;
    // The wait addresses lie in bank 0x30, so its word writes need the handler; bank 0x31 is the
    // second 64 KB of DRAM. Banks 0x39 and 0x3A show the same DRAM rearranged and discard writes.
    map[0x30] = Cpu68kMapEntry{dram, nullptr, nullptr, nullptr, svp_dram_write16};
    map[0x31] = Cpu68kMapEntry{dram + 0x8000, nullptr, nullptr, nullptr, nullptr};
    map[0x39] = Cpu68kMapEntry{dram, cell_read1_8, svp_dram_cell_read1, dram_discard8, dram_discard16};
    map[0x3A] = Cpu68kMapEntry{dram, cell_read2_8, svp_dram_cell_read2, dram_discard8, dram_discard16};
    z80_bank_map[0x30] = Z80BankHandler{nullptr, nullptr};
    z80_bank_map[0x31] = Z80BankHandler{nullptr, nullptr};
    z80_bank_map[0x39] = Z80BankHandler{z80_cell_read1, z80_discard};
    z80_bank_map[0x3A] = Z80BankHandler{z80_cell_read2, z80_discard};
}

void svp_reset(void)
{
    if (!svp_record) return;
    bind();
    // Fills program memory from word 0x400 up, where PC starts, and leaves the instruction RAM
    // below as it was.
    memcpy(program + 0x400, cart_rom_buffer() + 0x800, 0x20000 - 0x800);
    ssp->emu_status = 0;
    ssp->gr[SSP_DUMMY] = 0xFFFF0000u;
    set_pc(0x400);
    set_hi(SSP_STACK, 0);
    st() = 0;
}

void svp_state_fields(StateIO &io, SvpRecord &chip)
{
    // The order of these calls is the stored format. Only the instruction RAM part of program
    // memory is stored, as svp_reset can rebuild the rest from ROM.
    state_bytes(io, chip.program, SVP_IRAM_BYTES);
    state_bytes(io, chip.dram, sizeof chip.dram);
    Ssp1601State &s = chip.ssp;
    for (uint16_t &word : s.ram) state_le16(io, word);
    for (uint32_t &reg : s.gr) state_le32(io, reg);
    state_bytes(io, s.r, sizeof s.r);
    for (uint16_t &entry : s.stack) state_le16(io, entry);
    for (uint32_t &setup : s.pm_read) state_le32(io, setup);
    for (uint32_t &setup : s.pm_write) state_le32(io, setup);
    state_le32(io, s.emu_status);
    state_zeros(io, sizeof s.reserved);
}

void svp_dsp_run(int32_t cycles)
{
    if (!svp_record) return;
    bind();
    budget = cycles;
    do {
        // Must be taken before fetch moves PC, because pm_read compares it with the polling
        // addresses.
        op_pc = pc();
        op = fetch();
        execute();
        budget--;
    } while (budget > 0 && !(ssp->emu_status & SSP_WAIT_MASK));
    // Leaves the stored P in step with X and Y, so a state saved between runs holds the current
    // product.
    ssp->gr[SSP_P] = product();
}

void svp_dram_write16(uint32_t address, uint32_t data)
{
    SvpRecord *rec = svp();
    rec->dram[(address & 0x1FFFE) >> 1] = (uint16_t)data;
    // The word is stored first, then a non-zero value releases the matching wait, so the resumed
    // DSP finds it in DRAM.
    if ((uint16_t)data == 0) return;
    uint32_t a = address & 0xFFFFFE;
    if (a == 0x30FE06) rec->ssp.emu_status &= ~SSP_WAIT_30FE06;
    else if (a == 0x30FE08) rec->ssp.emu_status &= ~SSP_WAIT_30FE08;
}

uint32_t svp_dram_cell_read1(uint32_t address)
{
    uint32_t b = address & 0xFFFF;
    // Address bits 2-6 move up to 8-12 and bits 7-12 down to 2-7, while bits 1 and 13-15 stay.
    // Offset 4 reads DRAM byte 0x100, and offset 0x80 reads byte 4.
    uint32_t offset = ((b * 64) & 0x1F00) | ((b / 32) & 0xFC) | (address & 0xE002);
    return svp()->dram[offset >> 1];
}

uint32_t svp_dram_cell_read2(uint32_t address)
{
    uint32_t b = address & 0xFFFF;
    // The same exchange with a shorter row: bits 2-5 move to 8-11 and bits 6-11 to 2-7, so offset
    // 0x40 reads byte 4.
    uint32_t offset = ((b * 64) & 0x0F00) | ((b / 16) & 0xFC) | (address & 0xF002);
    return svp()->dram[offset >> 1];
}
