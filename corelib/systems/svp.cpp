// The SVP's start-up, its 68000 view and DMA source, and the SSP1601 interpreter.
#include "svp.h"

#include <cstring>

#include "carthw.h"
#include "frame_loop.h"
#include "lumo.h"
#include "memmap.h"

// Null while no SVP cartridge is running. It points into the memory grown behind the ROM, so it is
// never freed on its own.
SvpBlock *svp;

// The interpreter's working state: the context, the next instruction, the opcode being
// executed and the cycles left.
static Ssp1601 *ssp;
// Holds the following word's address while an instruction runs. The context's PC register is
// brought up to date only when ssp1601_run ends.
static uint32_t ssp_pc;
static uint32_t ssp_op;
// May go below zero, because an instruction finishes whatever it costs; the excess is not charged
// to the next run.
static int ssp_cycles;

// 16-bit registers live in the upper half of their 32-bit entry. For A and PMC the lower half is
// real state too, so set_hi has to preserve it.
static inline uint32_t hi(int r) { return ssp->gr[r] >> 16; }

static inline void set_hi(int r, uint32_t v) { ssp->gr[r] = (ssp->gr[r] & 0xFFFF) | (v & 0xFFFF) << 16; }

// Program memory as the processor sees it: 0x400 words of writable RAM, followed by the ROM copy
// made at reset.
static inline uint16_t *pmem(void) { return svp->iram_rom; }

static inline uint32_t at_pc(void)
{
    return (ssp_pc - 1) & 0xFFFF;  // the executing instruction's word
}

// Signed product doubled: 0x4000 times 0x4000 gives 0x20000000.
static inline uint32_t product(void) { return (uint32_t)((int32_t)(int16_t)hi(SSP_X) * (int16_t)hi(SSP_Y) * 2); }

// Flags ----------------------------------------------------------------------------------------
enum : uint32_t {
    ST_N = 0x8000,
    ST_V = 0x4000,
    ST_Z = 0x2000,
    ST_L = 0x1000,
};

// The caller names the flags to clear, so an operation can leave V and L as they were. Only N and
// Z are ever set here.
static void set_nz(uint32_t result, uint32_t cleared)
{
    uint32_t st = hi(SSP_ST) & ~cleared;
    if (result & 0x80000000u) st |= ST_N;
    if (result == 0) st |= ST_Z;
    set_hi(SSP_ST, st);
}

// Stack -------------------------------------------------------------------------------------------
static uint32_t stack_pop(void)
{
    uint32_t n = hi(SSP_STACK);
    // The register counts the entries in use. A count outside 1 to 6 is treated as a full stack,
    // which keeps the index within the array.
    if (n == 0 || n > 6) {
        log_access("ssp FIXME: stack underflow! (%i) @ %04x\n", (int)n, at_pc());
        n = 6;
    }
    n--;
    set_hi(SSP_STACK, n);
    return ssp->stack[n];
}

static void stack_push(uint32_t v)
{
    uint32_t n = hi(SSP_STACK);
    // A push on a full stack starts over at entry 0 and leaves a count of 1.
    if (n >= 6) {
        log_access("ssp FIXME: stack overflow! (%i) @ %04x\n", (int)n, at_pc());
        n = 0;
    }
    ssp->stack[n] = (uint16_t)v;
    set_hi(SSP_STACK, n + 1);
}

// Programmable memory ----------------------------------------------------------------------------
static inline bool blind(void) { return (ssp_op & 0xFF0F) == 0 || ssp_op < 0x10; }

// Steps by 0, 1, 2, 4, 8, 16, 32 or 128 according to mode bits 11 to 13, downwards if bit 15 is
// set. Mode 0x1018 moves on by 2.
static uint32_t pm_increment(uint32_t mode, uint32_t v)
{
    uint32_t n = (mode >> 11) & 7;
    uint32_t inc = n == 0 ? 0 : n == 7 ? 128 : 1u << (n - 1);
    return (mode & 0x8000) ? v - inc : v + inc;
}

static uint16_t rom_word(uint32_t word) { return Lumo.rom[carthw_rom_offset(word << 1) >> 1]; }

static void dram_write(uint32_t mode, uint32_t addr, uint32_t d)
{
    uint16_t *w = &svp->dram[addr & 0xFFFF];
    // Example: 0x0A0B written over 0x1234 in this mode leaves 0x1A3B.
    if (mode & 0x400) {
        // Overwrite mode: only the new word's non-zero nibbles replace.
        uint32_t keep = 0;
        for (int s = 0; s < 16; s += 4) {
            if (!((d >> s) & 0xF)) keep |= 0xFu << s;
        }
        *w = (uint16_t)((*w & keep) | (d & ~keep));
    } else {
        *w = (uint16_t)d;
    }
}

static uint32_t pm_read_prog(int n)
{
    // The pointer keeps its mode in the upper half and its address in the lower half.
    uint32_t v = ssp->pmac_read[n], mode = v >> 16, d = 0;
    // The mode's low four bits extend the ROM address to 20 bits, so adding 1 carries naturally:
    // 0x0801FFFF becomes 0x08020000.
    if ((mode & 0xFFF0) == 0x0800) {
        d = rom_word(v & 0xFFFFF);
        v += 1;
    } else if ((mode & 0x47FF) == 0x0018) {
        d = svp->dram[v & 0xFFFF];
        v = pm_increment(mode, v);
    } else {
        log_access("ssp FIXME: PM%i unhandled read  mode %04x, [%06x] @ %04x\n", n, mode, v, at_pc());
    }
    ssp->pmac_read[n] = v;
    // PMC mirrors the advanced pointer so that the program can read back where the access ended.
    ssp->gr[SSP_PMC] = v;
    return d;
}

static void pm_write_prog(int n, uint32_t d)
{
    uint32_t v = ssp->pmac_write[n], mode = v >> 16;
    if ((mode & 0xB800) == 0xB800) log_access("ssp FIXME: mode %04x\n", mode);
    if ((mode & 0x43FF) == 0x0018) {
        dram_write(mode, v, d);
        v = pm_increment(mode, v);
    } else if ((mode & 0xFBFF) == 0x4018) {
        dram_write(mode, v, d);
        // Writes pairs of words and then skips ahead: from address 0 the order is 0, 1, 32, 33,
        // 64.
        v += (v & 1) ? 31 : 1;
    } else if ((mode & 0x47FF) == 0x001C) {
        if ((v & 0xFC00) != 0x8000) log_access("ssp FIXME: invalid IRAM addr: %04x\n", v & 0xFFFF);
        // The mask keeps the write inside the 0x400 words of program RAM even when the address was
        // reported as invalid.
        svp->iram_rom[v & 0x3FF] = (uint16_t)d;
        v = pm_increment(mode, v);
    } else {
        log_access("ssp FIXME: PM%i unhandled write mode %04x, [%06x] %04x @ %04x\n", n, mode, v, d & 0xFFFF, at_pc());
    }
    ssp->pmac_write[n] = v;
    ssp->gr[SSP_PMC] = v;
}

// Steps 1-2 of a PM access; true when it was a blind set (the access is then over).
static bool pm_setup(int n, bool write)
{
    if (ssp->emu_status & SSP_PMC_SET) {
        ssp->emu_status &= ~SSP_PMC_SET;
        // A blind access moves no data; it copies the address and mode prepared in PMC into this
        // register's read or write pointer. Any other access drops the prepared value and goes on
        // as usual.
        if (blind()) {
            (write ? ssp->pmac_write : ssp->pmac_read)[n] = ssp->gr[SSP_PMC];
            return true;
        }
        log_access("ssp FIXME: tried to set PM%i (%c) with non-blind i/o %08x @ %04x\n", n, write ? 'w' : 'r', ssp_op,
                   at_pc());
    } else if (ssp->emu_status & SSP_PMC_HAVE_ADDR) {
        log_access("ssp FIXME: PM%i (%c) with only addr set @ %04x\n", n, write ? 'w' : 'r', at_pc());
        ssp->emu_status &= ~SSP_PMC_HAVE_ADDR;
    }
    return false;
}

// PM4 always works through its pointer. The others do so only with ST bit 5 or 6 set, and are
// plain registers otherwise.
static inline bool pm_programmable(int n) { return n == 4 || (hi(SSP_ST) & 0x60) != 0; }

// Performs one read in the order set-up, pointer or raw access, idle check. The idle checks spot
// the program polling for the 68000 and set a wait bit, which ends ssp1601_run until the awaited
// write arrives.
static uint32_t pm_read(int n)
{
    bool set = pm_setup(n, false);
    uint32_t d = 0;
    if (!set && pm_programmable(n)) {
        d = pm_read_prog(n);
    } else if (!set) {
        int r = SSP_PM0 + n;
        d = hi(r);
        if (n == 0) {
            // Bit 1 says that the 68000 has written to the mailbox. Reading clears it; finding it
            // clear at one of these two polling addresses puts the processor to sleep.
            if (!(d & 2) && (at_pc() == 0x400 || at_pc() == 0xC28F)) ssp->emu_status |= SSP_WAIT_PM0;
            set_hi(r, d & ~2u);
        } else if (n == 1 || n == 2) {
            log_access("PM%i raw r %04x @ %04x\n", n, d, at_pc());
        }
    }
    // A zero here means the shared word is still empty, so the processor sleeps until the 68000
    // writes something other than zero to it.
    if (n == 4 && (set || d == 0)) {
        if (at_pc() == 0x42A) ssp->emu_status |= SSP_WAIT_30FE08;
        else if (at_pc() == 0x2789) ssp->emu_status |= SSP_WAIT_30FE06;
    }
    return d;
}

static void pm_write(int n, uint32_t d)
{
    if (pm_setup(n, true)) return;
    if (pm_programmable(n)) {
        pm_write_prog(n, d);
        return;
    }
    int r = SSP_PM0 + n;
    if (n == 1 || n == 2) log_access("PM%i raw w %04x @ %04x\n", n, d & 0xFFFF, at_pc());
    set_hi(r, d);
    // Sets the bit that tells the 68000 an answer is ready; LumoRead16_svpr clears it when the
    // status word is read.
    if (n == 3) ssp->gr[SSP_PM0] |= 1u << 16;
}

// Registers ------------------------------------------------------------------------------------------
static uint32_t read_reg(int r)
{
    switch (r) {
    case SSP_GR0: return 0xFFFF;
    case SSP_X:
    case SSP_Y:
    case SSP_A:
    case SSP_ST: return hi(r);
    // Reading this register pops the stack, so operand code must read it just once per
    // instruction.
    case SSP_STACK: return stack_pop();
    case SSP_PC: return ssp_pc & 0xFFFF;
    case SSP_P: ssp->gr[SSP_P] = product(); return hi(SSP_P);
    case SSP_PM0:
    case SSP_PM1:
    case SSP_PM2:
    case SSP_XST:
    case SSP_PM4: return pm_read(r - SSP_PM0);
    case SSP_PMC: {
        // The first read returns the address and the second a rotated form of it: 0x1234 gives
        // 0x2343. Reads advance the same two-step state as writes, so two of them also prepare a
        // pointer set.
        uint32_t a = ssp->gr[SSP_PMC] & 0xFFFF;
        if (ssp->emu_status & SSP_PMC_HAVE_ADDR) {
            ssp->emu_status = (ssp->emu_status & ~SSP_PMC_HAVE_ADDR) | SSP_PMC_SET;
            return ((a >> 4) & 0xF) | ((a << 4) & 0xFFFF);
        }
        ssp->emu_status |= SSP_PMC_HAVE_ADDR;
        return a;
    }
    // Reading AL abandons a half-finished PMC sequence.
    case SSP_AL: ssp->emu_status &= ~(SSP_PMC_HAVE_ADDR | SSP_PMC_SET); return ssp->gr[SSP_A] & 0xFFFF;
    default: log_access("ssp FIXME: unknown read @ %04x\n", at_pc()); return 0;
    }
}

static void write_reg(int r, uint32_t v)
{
    v &= 0xFFFF;
    switch (r) {
    case SSP_GR0: break;
    case SSP_X:
    case SSP_Y:
    case SSP_A:
    case SSP_ST: set_hi(r, v); break;
    case SSP_STACK: stack_push(v); break;
    case SSP_PC:
        // Writing PC is a jump and costs one cycle more.
        ssp_pc = v;
        ssp_cycles--;
        break;
    case SSP_PM0:
    case SSP_PM1:
    case SSP_PM2:
    case SSP_XST:
    case SSP_PM4: pm_write(r - SSP_PM0, v); break;
    case SSP_PMC:
        // The first write supplies the address and the second the mode; after that the next blind
        // PM access takes both.
        if (ssp->emu_status & SSP_PMC_HAVE_ADDR) {
            set_hi(SSP_PMC, v);
            ssp->emu_status = (ssp->emu_status & ~SSP_PMC_HAVE_ADDR) | SSP_PMC_SET;
        } else {
            ssp->gr[SSP_PMC] = (ssp->gr[SSP_PMC] & 0xFFFF0000u) | v;
            ssp->emu_status |= SSP_PMC_HAVE_ADDR;
        }
        break;
    case SSP_AL: ssp->gr[SSP_A] = (ssp->gr[SSP_A] & 0xFFFF0000u) | v; break;
    default: log_access("ssp FIXME: unknown write @ %04x\n", at_pc()); break;
    }
}

// Pointer operands ---------------------------------------------------------------------------------
static inline int ptr_p(void) { return (int)((ssp_op & 3) | ((ssp_op >> 6) & 4)); }

static inline int ptr_m(void) { return (int)((ssp_op >> 2) & 3); }

// Mode 1 adds 1, mode 2 subtracts 1 and mode 3 adds 1, the last two within a ring if the caller
// allows it.
static void ptr_step(uint8_t &r, int m, bool ring)
{
    if (m == 0) return;
    uint32_t next = m == 2 ? r - 1u : r + 1u;
    uint32_t k = hi(SSP_ST) & 7;
    if (ring && m >= 2 && k) {
        // The low three ST bits give the ring size as a power of two: with 3, stepping up from
        // 0x17 wraps to 0x10. With 0 the pointer wraps at 256 through its 8-bit type.
        uint32_t mask = (1u << k) - 1;
        next = (r & ~mask) | (next & mask);
    }
    r = (uint8_t)next;
}

static uint32_t ptr_read(int p, int m)
{
    // Pointers 3 and 7 do not exist as registers: the modifier itself selects word 0 to 3 of the
    // RAM bank.
    if ((p & 3) == 3) return ssp->ram[p >> 2][m];
    uint8_t &r = ssp->r[p];
    uint32_t v = ssp->ram[p >> 2][r];
    ptr_step(r, m, true);
    return v;
}

static void ptr_write(int p, int m, uint32_t v)
{
    if ((p & 3) == 3) {
        ssp->ram[p >> 2][m] = (uint16_t)v;
        return;
    }
    uint8_t &r = ssp->r[p];
    ssp->ram[p >> 2][r] = (uint16_t)v;
    // Writes never use the ring; modes 1 and 3 do the same thing here.
    ptr_step(r, m, false);
}

static uint32_t ptr_double(int p, int m)
{
    // The RAM word is itself a program-memory address. It is advanced after the fetch, so repeated
    // use walks through a table.
    ssp_cycles -= 2;
    uint16_t *w;
    if ((p & 3) == 3) {
        w = &ssp->ram[p >> 2][m];
    } else if (m != 0) {
        log_access("ssp FIXME: invalid mod in ((rX))? @ %04x\n", at_pc());
        return 0;
    } else {
        w = &ssp->ram[p >> 2][ssp->r[p]];
    }
    uint32_t v = pmem()[*w];
    (*w)++;
    return v;
}

static inline uint32_t imm(void)
{
    // Moves ssp_pc past the operand word, so it must be called exactly once for an instruction
    // that has one.
    ssp_cycles--;
    return pmem()[ssp_pc++ & 0xFFFF];
}

static inline uint16_t &ram_at(uint32_t adr) { return ssp->ram[(adr >> 8) & 1][adr & 0xFF]; }

static bool condition(void)
{
    // Opcode bit 8 gives the flag value wanted: 0x4D50 branches when Z is set and 0x4C50 when it
    // is clear.
    uint32_t want = (ssp_op >> 8) & 1;
    switch ((ssp_op >> 4) & 0xF) {
    case 0: return true;
    case 5: return ((hi(SSP_ST) & ST_Z) != 0) == (want != 0);
    case 7: return ((hi(SSP_ST) & ST_N) != 0) == (want != 0);
    default: log_access("ssp FIXME: unimplemented cond @ %04x\n", at_pc()); return false;
    }
}

// ALU ------------------------------------------------------------------------------------------------
static void alu(int kind, uint32_t operand)
{
    uint32_t a = ssp->gr[SSP_A], r;
    switch (kind) {
    case 0: r = a - operand; break;
    case 1: r = a - operand; break;
    case 2: r = a + operand; break;
    case 3: r = a & operand; break;
    case 4: r = a | operand; break;
    default: r = a ^ operand; break;
    }
    // Kind 1 is the comparison: it sets the flags like a subtraction but leaves A alone.
    if (kind != 1) ssp->gr[SSP_A] = r;
    // Arithmetic clears V and L as well, while the logical operations keep them.
    set_nz(r, kind <= 2 ? (ST_N | ST_V | ST_Z | ST_L) : (ST_N | ST_Z));
}

static uint32_t alu_operand(uint32_t form)
{
    int s = (int)(ssp_op & 0xF);
    switch (form) {
    case 0x0:
        // P and A take part with all 32 bits. Every other operand is a 16-bit value placed in the
        // upper half, so AL is not affected by adding it.
        if (s == SSP_P) return ssp->gr[SSP_P] = product();
        if (s == SSP_A) return ssp->gr[SSP_A];
        return read_reg(s) << 16;
    case 0x1: return ptr_read(ptr_p(), ptr_m()) << 16;
    case 0x3: return (uint32_t)ram_at(ssp_op) << 16;
    case 0x4: return imm() << 16;
    case 0x5: return ptr_double(ptr_p(), ptr_m()) << 16;
    case 0x9: return (uint32_t)ssp->r[ptr_p()] << 16;
    default: return (ssp_op & 0xFF) << 16;  // 0xC: simm
    }
}

// mpys, mpya, mld: the next X and Y through the pointers in the opcode.
static void load_xy(void)
{
    // X comes from RAM bank 0 through pointers 0 to 3, Y from bank 1 through pointers 4 to 7. Both
    // may step their pointers.
    uint32_t x = ptr_read((int)(ssp_op & 3), (int)((ssp_op >> 2) & 3));
    uint32_t y = ptr_read((int)(4 + ((ssp_op >> 4) & 3)), (int)((ssp_op >> 6) & 3));
    set_hi(SSP_X, x);
    set_hi(SSP_Y, y);
}

static void mod_a(void)
{
    if (!condition()) return;
    int32_t a = (int32_t)ssp->gr[SSP_A];
    switch (ssp_op & 7) {
    case 2: a >>= 1; break;
    case 3: a = (int32_t)((uint32_t)a << 1); break;
    case 6: a = (int32_t)(0u - (uint32_t)a); break;
    // Negating as unsigned avoids signed overflow; 0x80000000 stays as it is and still counts as
    // negative.
    case 7:
        if (a < 0) a = (int32_t)(0u - (uint32_t)a);
        break;
    default: log_access("ssp FIXME: unhandled mod %i @ %04x\n", (int)(ssp_op & 7), at_pc()); return;
    }
    ssp->gr[SSP_A] = (uint32_t)a;
    set_nz((uint32_t)a, ST_N | ST_Z);
}

// Decodes by the top seven bits. Moves, branches and multiplies have their own cases; the default
// case splits the group into an ALU operation and an operand form.
static void execute(void)
{
    uint32_t op = ssp_op;
    int d = (int)((op >> 4) & 0xF), s = (int)(op & 0xF);
    uint32_t group = op >> 9;
    switch (group) {
    case 0x00:
        if (op == 0) break;
        // Copies the product with all 32 bits; an ordinary register move would carry over only the
        // upper half.
        if (op == 0x0037) {
            ssp->gr[SSP_P] = product();
            ssp->gr[SSP_A] = ssp->gr[SSP_P];
            break;
        }
        write_reg(d, read_reg(s));
        break;
    case 0x01: write_reg(d, ptr_read(ptr_p(), ptr_m())); break;
    case 0x02: ptr_write(ptr_p(), ptr_m(), read_reg(d)); break;
    case 0x03: set_hi(SSP_A, ram_at(op)); break;
    case 0x04: write_reg(d, imm()); break;
    case 0x05: write_reg(d, ptr_double(ptr_p(), ptr_m())); break;
    case 0x06: ptr_write(ptr_p(), ptr_m(), imm()); break;
    case 0x07: ram_at(op) = (uint16_t)hi(SSP_A); break;
    case 0x09: write_reg(d, ssp->r[ptr_p()]); break;
    case 0x0A:
        // The read is skipped too for the missing pointers, so a source with side effects, such as
        // the stack, is left alone.
        if ((ptr_p() & 3) != 3) ssp->r[ptr_p()] = (uint8_t)read_reg(d);
        break;
    case 0x0C:
    case 0x0D:
    case 0x0E:
    case 0x0F:
        if (((op >> 8) & 3) != 3) ssp->r[(op >> 8) & 7] = (uint8_t)op;
        break;
    case 0x24: {
        // The target word is fetched before the condition is tested, so a call not taken still
        // skips it. The return address pushed is the word after it.
        uint32_t target = imm();
        if (condition()) {
            stack_push(ssp_pc);
            ssp_pc = target;
        }
        break;
    }
    case 0x25:
        ssp_cycles -= 2;
        write_reg(d, pmem()[hi(SSP_A)]);
        break;
    case 0x26: {
        uint32_t target = imm();
        if (condition()) ssp_pc = target;
        break;
    }
    case 0x48: mod_a(); break;
    case 0x1B:
    case 0x4B: {
        // The product uses the X and Y from before this instruction; load_xy must come last, as it
        // replaces them for the next one.
        uint32_t p = product();
        ssp->gr[SSP_P] = p;
        ssp->gr[SSP_A] = group == 0x1B ? ssp->gr[SSP_A] - p : ssp->gr[SSP_A] + p;
        set_nz(ssp->gr[SSP_A], ST_N | ST_Z);
        load_xy();
        break;
    }
    case 0x5B:
        ssp->gr[SSP_A] = 0;
        set_nz(0, ST_N | ST_V | ST_Z | ST_L);
        load_xy();
        break;
    default: {
        // Indexed by the opcode's top three bits, with -1 where no ALU operation exists: 0x8000
        // gives group 0x40, entry 4, kind 2, an addition.
        static const int8_t kinds[8] = {-1, 0, -1, 1, 2, 3, 4, 5};
        uint32_t form = group & 0xF;
        int kind = group < 0x80 ? kinds[group >> 4] : -1;
        bool form_ok = form <= 1 || (form >= 3 && form <= 5) || form == 9 || form == 0xC;
        if (kind < 0 || !form_ok) {
            log_access("ssp FIXME unhandled op %04x @ %04x\n", op, at_pc());
            break;
        }
        alu(kind, alu_operand(form));
        break;
    }
    }
}

// Runs the processor until the budget is spent or a wait bit is set. A sleeping processor returns
// at once and resumes on a later call, after a 68000 write has cleared the bit.
void ssp1601_run(int cycles)
{
    if (!svp) return;
    ssp = &svp->ssp;
    ssp_cycles = cycles;
    ssp_pc = hi(SSP_PC);
    while (ssp_cycles > 0 && !(ssp->emu_status & SSP_WAIT_MASK)) {
        ssp_op = pmem()[ssp_pc++ & 0xFFFF];
        ssp_cycles--;
        if (ssp_op >= 0xFA00) log_access("ssp FIXME unhandled op %04x @ %04x\n", ssp_op, at_pc());
        else execute();
    }
    // Writes the working PC and the product back, so that the context is complete for a saved
    // state.
    set_hi(SSP_PC, ssp_pc);
    ssp->gr[SSP_P] = product();
}

// The 68000's view ---------------------------------------------------------------------------------
void LumoWrite16_dram(uint32_t a, uint32_t d)
{
    // A non-zero write to one of the two polled words wakes the processor if it was waiting for
    // that word. A zero leaves it asleep, as it would only go on polling.
    if (d & 0xFFFF) {
        if ((a & 0xFFFFFE) == 0x30FE06) svp->ssp.emu_status &= ~SSP_WAIT_30FE06;
        else if ((a & 0xFFFFFE) == 0x30FE08) svp->ssp.emu_status &= ~SSP_WAIT_30FE08;
    }
    svp->dram[(a & 0x1FFFF) >> 1] = (uint16_t)d;
}

static uint32_t LumoRead16_svpca1(uint32_t a)
{
    uint32_t w = (a & 0x1FFFE) >> 1;
    // Shuffles address bits so that a bitmap can be read in another order: 0x390002 reads word 1,
    // 0x390004 word 0x80 and 0x390080 word 2.
    return svp->dram[(((w & 0x3E) << 6) | ((a >> 6) & 0x7E) | (w & 0x7001)) & 0xFFFF];
}

static uint32_t LumoRead16_svpca2(uint32_t a)
{
    uint32_t w = (a & 0x1FFFE) >> 1;
    // The same idea with rows half as long: here 0x3A0040, not 0x3A0080, reads word 2.
    return svp->dram[(((w & 0x1E) << 6) | ((a >> 5) & 0x7E) | (w & 0x7801)) & 0xFFFF];
}

static inline bool in_mailbox(uint32_t a) { return (a & 0xFFFFF0) == 0xA15000; }

static uint32_t LumoRead16_svpr(uint32_t a)
{
    if (!in_mailbox(a)) return LumoRead16_io(a);
    Ssp1601 &s = svp->ssp;
    switch (a & 0xE) {
    case 0x0:
    case 0x2: return s.gr[SSP_XST] >> 16;
    case 0x4: {
        uint32_t v = s.gr[SSP_PM0] >> 16;
        // Reading the status acknowledges the answer by clearing its ready bit, so a second read
        // sees 0 there until the processor writes again.
        s.gr[SSP_PM0] &= ~(1u << 16);
        return v;
    }
    default: return 0;
    }
}

static uint32_t LumoRead8_svpr(uint32_t a)
{
    if (!in_mailbox(a)) return LumoRead8_io(a);
    // Goes through the 16-bit read, so reading either byte of the status word also clears the
    // ready bit.
    uint32_t v = LumoRead16_svpr(a & ~1u);
    return (a & 1) ? v & 0xFF : v >> 8;
}

static void LumoWrite16_svpr(uint32_t a, uint32_t d)
{
    if (!in_mailbox(a)) {
        LumoWrite16_io(a, d);
        return;
    }
    if ((a & 0xE) <= 2) {
        Ssp1601 &s = svp->ssp;
        // Delivers the 68000's word, flags it in PM0 bit 1 and wakes the processor if it was
        // waiting in pm_read.
        s.gr[SSP_XST] = (s.gr[SSP_XST] & 0xFFFF) | (d & 0xFFFF) << 16;
        s.gr[SSP_PM0] |= 2u << 16;
        s.emu_status &= ~SSP_WAIT_PM0;
    }
}

void LumoSVPMemSetup(void)
{
    if (!svp) return;
    uint16_t *dram = svp->dram;
    cpu68k_map_read_mem(0x300000, 0x31FFFF, dram, 0);
    cpu68k_map_set(m68k_write8_map, 0x300000, 0x31FFFF, (uintptr_t)dram, 0);
    cpu68k_map_set(m68k_write16_map, 0x310000, 0x31FFFF, (uintptr_t)(dram + 0x8000), 0);
    // Only the lower 64 KB needs a handler, because the words the processor polls lie there. The
    // upper half is written directly, starting at word 0x8000.
    cpu68k_map_set(m68k_write16_map, 0x300000, 0x30FFFF, (uintptr_t)LumoWrite16_dram, MAP_FLAG_HANDLER);
    cpu68k_map_set(m68k_read16_map, 0x390000, 0x39FFFF, (uintptr_t)LumoRead16_svpca1, MAP_FLAG_HANDLER);
    cpu68k_map_set(m68k_read16_map, 0x3A0000, 0x3AFFFF, (uintptr_t)LumoRead16_svpca2, MAP_FLAG_HANDLER);
    // Takes over the whole 64 KB block; addresses outside the 16-byte mailbox are passed on to the
    // normal I/O functions.
    cpu68k_map_set(m68k_read8_map, 0xA10000, 0xA1FFFF, (uintptr_t)LumoRead8_svpr, MAP_FLAG_HANDLER);
    cpu68k_map_set(m68k_read16_map, 0xA10000, 0xA1FFFF, (uintptr_t)LumoRead16_svpr, MAP_FLAG_HANDLER);
    cpu68k_map_set(m68k_write16_map, 0xA10000, 0xA1FFFF, (uintptr_t)LumoWrite16_svpr, MAP_FLAG_HANDLER);
}

// Word addresses the VDP copies from start one word before the programmed source.
uint32_t LumoSVPDma(uint32_t source, int length, const uint16_t **base, uint32_t *mask)
{
    (void)length;
    if (!svp) return 0;
    if (source < Lumo.rom_size) {
        *base = Lumo.rom + ((source & ~0x1FFFFu) >> 1);
    } else if ((source & 0xFE0000) == 0x300000) {
        *base = svp->dram;
    } else {
        log_access("SVP FIXME unhandled DmaSlow from %06x, len=%i\n", source, length);
        return 0;
    }
    *mask = 0x1FFFF;
    // Source 0x300100 gives word 0x7F, one before the programmed word 0x80.
    uint32_t w = ((source - 2) >> 1) & 0xFFFF;
    return w ? w : 0x10000;  // 0 would mean not handled; the copy takes the low 16 bits
}

void LumoSVPReset(void)
{
    if (!svp) return;
    // Copies the ROM from byte 0x800 to program word 0x400, at most 0x1F800 bytes, which fills
    // program memory exactly. The RAM below is left alone, and a ROM of 0x800 bytes or less copies
    // nothing.
    if (Lumo.rom_size > 0x800) {
        uint32_t n = Lumo.rom_size < 0x20000 ? Lumo.rom_size - 0x800 : 0x1F800;
        std::memcpy(svp->iram_rom + 0x400, reinterpret_cast<const uint8_t *>(Lumo.rom) + 0x800, n & ~1u);
    }
    Ssp1601 &s = svp->ssp;
    s.emu_status = 0;
    s.gr[SSP_GR0] = 0xFFFF0000u;
    // Execution starts at the first word of the ROM copy.
    s.gr[SSP_PC] = 0x400u << 16;
    s.gr[SSP_STACK] = 0;
    s.gr[SSP_ST] = 0;
}

// Installed as the line hook, so each call gives the processor a fresh budget of 850 cycles.
void LumoSVPLine(void) { ssp1601_run(850); }

// A context from a state: the stack count held to the stack's six entries.
static void svp_state_loaded(void)
{
    if (svp && (svp->ssp.gr[SSP_STACK] >> 16) > 6) svp->ssp.gr[SSP_STACK] = 6u << 16;
}

// Dropping the pointer is enough, since the block is part of the ROM allocation; the entry points
// that test svp then do nothing.
static void svp_unload(void) { svp = nullptr; }

// The pointers stay null until LumoSVPStartup knows where the block is. The entry with size 0 ends
// the list.
static CarthwStateChunk svp_chunks[] = {
    {64, 0x800, nullptr},
    {65, 0x20000, nullptr},
    {66, 0x488, nullptr},
    {0, 0, nullptr},
};

void LumoSVPStartup(void)
{
    log_event("SVP startup\n");
    // Rounded up to 4 bytes, so that the block placed behind the ROM is aligned for its 32-bit
    // fields.
    uint32_t at = (Lumo.rom_alloc_size + 3) & ~3u;
    uint32_t need = at + (uint32_t)sizeof(SvpBlock);
    if (!carthw_grow_rom(need)) {
        log_event("OOM for SVP data\n");
        return;
    }
    // Computed from Lumo.rom only after growing, so it follows the ROM's current position. If
    // growing fails, the function has already returned without installing a hook.
    svp = reinterpret_cast<SvpBlock *>(reinterpret_cast<uint8_t *>(Lumo.rom) + at);
    // Clears program memory as well; its ROM part is filled by LumoSVPReset, which has to run
    // before the processor does.
    std::memset(svp, 0, sizeof *svp);

    LumoCartMemSetup = LumoSVPMemSetup;
    LumoDmaHook = LumoSVPDma;
    LumoResetHook = LumoSVPReset;
    LumoLineHook = LumoSVPLine;
    LumoLoadStateHook = svp_state_loaded;
    LumoCartUnloadHook = svp_unload;
    svp_chunks[0].ptr = svp->iram_rom;
    svp_chunks[1].ptr = svp->dram;
    svp_chunks[2].ptr = &svp->ssp;
    carthw_chunks = svp_chunks;
    LumoIn.hardware |= HW_SVP;
}
