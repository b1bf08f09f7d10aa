// The library's Z80: context operations, flag tables and the run loop. Dispatch jumps
// through one table of labels per prefix form (computed goto); opcodes that behave alike
// share one body and take their register and bit fields from the opcode byte.
#include "cz80.h"

#include <cstring>

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the Z80's byte registers are laid out for a little-endian host"
#endif

Cz80Context CZ80;
uint8_t cz80_bad_address[CZ80_PAGE_SIZE];
LumoMapEntry z80_read_map[CZ80_PAGES];
LumoMapEntry z80_write_map[CZ80_PAGES];

// Flag tables (shared by every context). SZ(v): S, Y and X copied from v, Z when v = 0.
static uint8_t SZ[256];
static uint8_t SZ_BIT[256];    // SZ(v), entry 0 with P/V as well
static uint8_t SZP[256];       // SZ(v) with P/V for even parity
static uint8_t SZHV_inc[256];  // after an increment gave v
static uint8_t SZHV_dec[256];  // after a decrement gave v
// Index carry x 65,536 + accumulator before x 256 + 8-bit result.
static uint8_t SZHVC_add[2 * 256 * 256];
static uint8_t SZHVC_sub[2 * 256 * 256];

// The byte halves of a register pair (the host is little-endian).
#define CZ_LO(w) (reinterpret_cast<uint8_t *>(&(w))[0])
#define CZ_HI(w) (reinterpret_cast<uint8_t *>(&(w))[1])

static void cz80_build_tables(void)
{
    for (int v = 0; v < 256; v++) {
        uint8_t sz = (uint8_t)((v & 0xA8) | (v == 0 ? CZ80_ZF : 0));
        int bits = 0;
        for (int b = 0; b < 8; b++) bits += (v >> b) & 1;
        SZ[v] = sz;
        SZ_BIT[v] = v == 0 ? (uint8_t)(CZ80_ZF | CZ80_PF) : sz;
        SZP[v] = (uint8_t)(sz | ((bits & 1) == 0 ? CZ80_PF : 0));
        SZHV_inc[v] = (uint8_t)(sz | ((v & 0x0F) == 0 ? CZ80_HF : 0) | (v == 0x80 ? CZ80_PF : 0));
        SZHV_dec[v] = (uint8_t)(sz | CZ80_NF | ((v & 0x0F) == 0x0F ? CZ80_HF : 0) | (v == 0x7F ? CZ80_PF : 0));
    }
    for (int c = 0; c < 2; c++) {
        for (int o = 0; o < 256; o++) {
            for (int n = 0; n < 256; n++) {
                int index = c * 65536 + o * 256 + n;
                uint8_t f = SZ[n];
                int v = (n - o - c) & 0xFF;
                if (c ? (n & 0x0F) <= (o & 0x0F) : (n & 0x0F) < (o & 0x0F)) f |= CZ80_HF;
                if (c ? n <= o : n < o) f |= CZ80_CF;
                if ((v ^ o ^ 0x80) & (v ^ n) & 0x80) f |= CZ80_PF;
                SZHVC_add[index] = f;

                f = (uint8_t)(SZ[n] | CZ80_NF);
                v = (o - n - c) & 0xFF;
                if (c ? (n & 0x0F) >= (o & 0x0F) : (n & 0x0F) > (o & 0x0F)) f |= CZ80_HF;
                if (c ? n >= o : n > o) f |= CZ80_CF;
                if ((v ^ o) & (o ^ n) & 0x80) f |= CZ80_PF;
                SZHVC_sub[index] = f;
            }
        }
    }
}

// Data accesses through the page tables; addresses are 16-bit.
static inline uint8_t cz80_read(uint32_t a)
{
    LumoMapEntry e = z80_read_map[a >> 10];
    if (lumo_map_is_handler(e)) return reinterpret_cast<Cz80ReadHandler>(lumo_map_base(e))((uint16_t)a);
    return *reinterpret_cast<const uint8_t *>(lumo_map_base(e) + a);
}

static inline void cz80_write(uint32_t a, uint8_t v)
{
    LumoMapEntry e = z80_write_map[a >> 10];
    if (lumo_map_is_handler(e)) reinterpret_cast<Cz80WriteHandler>(lumo_map_base(e))((uint16_t)a, v);
    else *reinterpret_cast<uint8_t *>(lumo_map_base(e) + a) = v;
}

static inline uint32_t cz80_read16(uint32_t a)
{
    uint32_t lo = cz80_read(a);
    return lo | (uint32_t)cz80_read((a + 1) & 0xFFFF) << 8;
}

static inline void cz80_write16(uint32_t a, uint32_t v)
{
    cz80_write(a, (uint8_t)v);
    cz80_write((a + 1) & 0xFFFF, (uint8_t)(v >> 8));
}

static inline void cz80_push(Cz80Context *cz, uint32_t v)
{
    cz->sp = (uint16_t)(cz->sp - 2);
    cz80_write16(cz->sp, v);
}

static inline uint32_t cz80_pop(Cz80Context *cz)
{
    uint32_t v = cz80_read16(cz->sp);
    cz->sp = (uint16_t)(cz->sp + 2);
    return v;
}

static inline uint32_t cz80_pc(const Cz80Context *cz) { return (uint32_t)((uintptr_t)cz->pc - cz->base_pc); }

// Code continues at Z80 address t (below 0x10000) in the block of t's fetch page.
static inline void cz80_rebase(Cz80Context *cz, uint32_t t)
{
    uint32_t p = t >> 10;
    cz->base_pc = cz->fetch[p];
    cz->pc = reinterpret_cast<const uint8_t *>(cz->base_pc + t);
    cz->block_lo = cz->fetch_lo[p];
    cz->block_room = cz->fetch_len[p] - 4;
}

// The instruction at pc does not lie wholly inside the current block: code went on past
// the block's end (or before its start). It continues in the block of the page it
// reached; an instruction that runs over that block's end is copied together byte by
// byte through the fetch pages, so that no fetch reads outside the blocks.
static void cz80_fetch_edge(Cz80Context *cz)
{
    uint32_t t = cz80_pc(cz) & 0xFFFF;
    uint32_t p = t >> 10;
    uintptr_t host = cz->fetch[p] + t;
    if (host - cz->fetch_lo[p] <= (uintptr_t)cz->fetch_len[p] - 4) {
        cz80_rebase(cz, t);
        return;
    }
    for (uint32_t n = 0; n < 4; n++) {
        uint32_t a = (t + n) & 0xFFFF;
        cz->edge[n] = *reinterpret_cast<const uint8_t *>(cz->fetch[a >> 10] + a);
    }
    cz->base_pc = (uintptr_t)cz->edge - t;
    cz->pc = cz->edge;
    // Whatever follows is fetched through this path again.
    cz->block_lo = UINTPTR_MAX;
    cz->block_room = 0;
}

static inline bool cz80_condition(uint8_t f, uint32_t cc)
{
    static const uint8_t mask[4] = {CZ80_ZF, CZ80_CF, CZ80_PF, CZ80_SF};
    return ((f & mask[cc >> 1]) != 0) == ((cc & 1) != 0);
}

// H and L become the index register's halves in the DD/FD forms of LD r,r' and the ALU.
static inline uint8_t *cz80_xy_reg8(Cz80Context *cz, uint16_t *xy, uint32_t n)
{
    if (n == 4) return &CZ_HI(*xy);
    if (n == 5) return &CZ_LO(*xy);
    return cz->reg8[n];
}

void Cz80_Init(Cz80Context *cz)
{
    std::memset(cz, 0, sizeof *cz);
    std::memset(cz80_bad_address, 0xFF, sizeof cz80_bad_address);
    for (uint32_t p = 0; p < CZ80_PAGES; p++) {
        cz->fetch[p] = (uintptr_t)cz80_bad_address - p * CZ80_PAGE_SIZE;
        cz->fetch_lo[p] = (uintptr_t)cz80_bad_address;
        cz->fetch_len[p] = CZ80_PAGE_SIZE;
    }
    cz80_build_tables();
    cz->reg8[0] = &CZ_HI(cz->bc);
    cz->reg8[1] = &CZ_LO(cz->bc);
    cz->reg8[2] = &CZ_HI(cz->de);
    cz->reg8[3] = &CZ_LO(cz->de);
    cz->reg8[4] = &CZ_HI(cz->hl);
    cz->reg8[5] = &CZ_LO(cz->hl);
    cz->reg8[6] = &CZ_HI(cz->af);
    cz->reg8[7] = &CZ_LO(cz->af);
    cz->reg16[0] = &cz->bc;
    cz->reg16[1] = &cz->de;
    cz->reg16[2] = &cz->hl;
    cz->reg16[3] = &cz->af;
    cz->ix = 0xFFFF;
    cz->iy = 0xFFFF;
    cz->irq_callback = Cz80_Interrupt_Callback;
    // No PC yet: a run before the reset fetches through the page of address 0.
    cz->block_lo = UINTPTR_MAX;
    cz->block_room = 0;
}

void Cz80_Reset(Cz80Context *cz)
{
    cz->r = 0;
    cz->r7 = 0;
    cz->iff1 = 0;
    cz->iff2 = 0;
    cz->i = 0;
    cz->im = 0;
    cz->status = 0;
    cz->irq_line = 0;
    cz->irq_state = 0;
    cz->icount = 0;
    cz->extra_cycles = 0;
    cz80_rebase(cz, 0);
}

void Cz80_Set_IRQ(Cz80Context *cz, int32_t line, int32_t state)
{
    if (line == CZ80_NMI_LINE) {
        if (state) cz->status |= CZ80_NMI_PENDING;
        else cz->status &= (uint8_t)~CZ80_NMI_PENDING;
        return;
    }
    cz->irq_line = line;
    cz->irq_state = state;
    if (!state) cz->status &= (uint8_t)~CZ80_IRQ_PENDING;
    else if (cz->iff1) cz->status |= CZ80_IRQ_PENDING;
}

uint32_t Cz80_Get_Reg(Cz80Context *cz, int32_t number)
{
    switch (number) {
    case CZ80_PC: return cz80_pc(cz) & 0xFFFF;  // past the top in the edge buffer
    case CZ80_SP: return cz->sp;
    case CZ80_AF: return cz->af;
    case CZ80_BC: return cz->bc;
    case CZ80_DE: return cz->de;
    case CZ80_HL: return cz->hl;
    case CZ80_IX: return cz->ix;
    case CZ80_IY: return cz->iy;
    case CZ80_AF2: return cz->af2;
    case CZ80_BC2: return cz->bc2;
    case CZ80_DE2: return cz->de2;
    case CZ80_HL2: return cz->hl2;
    case CZ80_R: return cz->r;
    case CZ80_I: return cz->i;
    case CZ80_IM: return cz->im;
    case CZ80_IFF1: return cz->iff1;
    case CZ80_IFF2: return cz->iff2;
    case CZ80_HALT: return cz->status & CZ80_HALTED;
    case CZ80_IRQ: return (uint32_t)cz->irq_state;
    default: return 0;
    }
}

void Cz80_Set_Reg(Cz80Context *cz, int32_t number, uint32_t value)
{
    switch (number) {
    // The PC stays a 16-bit address whatever the value.
    case CZ80_PC: cz80_rebase(cz, value & 0xFFFF); break;
    case CZ80_SP: cz->sp = (uint16_t)value; break;
    case CZ80_AF: cz->af = (uint16_t)value; break;
    case CZ80_BC: cz->bc = (uint16_t)value; break;
    case CZ80_DE: cz->de = (uint16_t)value; break;
    case CZ80_HL: cz->hl = (uint16_t)value; break;
    case CZ80_IX: cz->ix = (uint16_t)value; break;
    case CZ80_IY: cz->iy = (uint16_t)value; break;
    case CZ80_AF2: cz->af2 = (uint16_t)value; break;
    case CZ80_BC2: cz->bc2 = (uint16_t)value; break;
    case CZ80_DE2: cz->de2 = (uint16_t)value; break;
    case CZ80_HL2: cz->hl2 = (uint16_t)value; break;
    case CZ80_R: cz->r = (uint8_t)value; break;
    case CZ80_I: cz->i = (uint8_t)value; break;
    case CZ80_IM: cz->im = (uint8_t)value; break;
    case CZ80_IFF1: cz->iff1 = value ? CZ80_IFF : 0; break;
    case CZ80_IFF2: cz->iff2 = value ? CZ80_IFF : 0; break;
    case CZ80_HALT: cz->status = value ? CZ80_HALTED : 0; break;
    case CZ80_IRQ: cz->irq_state = (int32_t)value; break;
    default: break;
    }
}

void Cz80_Set_Fetch(Cz80Context *cz, uint32_t low, uint32_t high, const void *host)
{
    uint32_t first = (low >> 10) & 63;
    uint32_t last = high >> 10;
    if (last > 63) last = 63;
    if (first > last) return;
    uintptr_t base = (uintptr_t)host - (low & 0xFC00);
    uint32_t length = (last - first + 1) * CZ80_PAGE_SIZE;
    for (uint32_t p = first; p <= last; p++) {
        cz->fetch[p] = base;
        cz->fetch_lo[p] = (uintptr_t)host;
        cz->fetch_len[p] = length;
    }
}

void Cz80_Set_ReadB(Cz80Context *cz, Cz80ReadB read_byte) { cz->read_byte = read_byte; }
void Cz80_Set_WriteB(Cz80Context *cz, Cz80WriteB write_byte) { cz->write_byte = write_byte; }
void Cz80_Set_INPort(Cz80Context *cz, Cz80InPort in_port) { cz->in_port = in_port; }
void Cz80_Set_OUTPort(Cz80Context *cz, Cz80OutPort out_port) { cz->out_port = out_port; }
void Cz80_Set_IRQ_Callback(Cz80Context *cz, Cz80IrqCallback callback) { cz->irq_callback = callback; }

int32_t Cz80_Interrupt_Callback(int32_t line) { return 0xFF; }

static inline uint8_t cz80_in(Cz80Context *cz, uint32_t port)
{
    return cz->in_port ? cz->in_port((uint16_t)port) : 0xFF;
}

static inline void cz80_out(Cz80Context *cz, uint32_t port, uint8_t value)
{
    if (cz->out_port) cz->out_port((uint16_t)port, value);
}

#include "cz80_exec.inc"
