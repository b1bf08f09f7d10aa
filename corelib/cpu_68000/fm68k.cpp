// The library's 68000: records, the run loop with its interrupt and trace sampling, the
// status register, jumps, exception entry and the dispatch table's build.
#include "fm68k.h"

#include "fm68k_ops.h"

// Executes 68000 code in slices of clocks through one shared dispatch table. fm68k_emulate unpacks
// stored_pc and stored_sr into working fields, lets handlers run until cycles_left is used up,
// then packs them back, so the stored copies are stale during a slice. Interrupts and trace are
// not sampled between ordinary instructions: whoever needs a look moves the remaining clocks to
// held_cycles and zeroes cycles_left. That breaks the inner loop, and the outer loop gives the
// clocks back and decides. The table must be built before the first slice.
Fm68kContext LumoCpuFM68k;
Fm68kContext LumoCpuFS68k;
Fm68kHandler JumpTable[0x10000];
int initialised;

#define COSTS4(v) v, v, v, v
#define COSTS8(v) COSTS4(v), COSTS4(v)
#define COSTS16(v) COSTS8(v), COSTS8(v)
// Clocks for entering an exception, indexed by vector number; take_interrupt reads entry 24 +
// level.
const int32_t exception_cycle_table[256] = {
    4,           4,              // 0-1
    50,          50,             // 2-3
    COSTS8(34),                  // 4-11
    4,           4,          4,  // 12-14
    44,                          // 15
    COSTS8(4),                   // 16-23
    COSTS8(44),                  // 24-31
    COSTS16(34),                 // 32-47
    COSTS16(4),  COSTS16(4), COSTS16(4), COSTS16(4), COSTS16(4), COSTS16(4), COSTS16(4),
    COSTS16(4),  COSTS16(4), COSTS16(4), COSTS16(4), COSTS16(4), COSTS16(4),  // 48-255
};
#undef COSTS4
#undef COSTS8
#undef COSTS16

// Jumps and the code block -------------------------------------------------------------
void set_pc(Fm68kContext *c, uint32_t address)
{
    uint32_t page = (address >> 16) & 0xFF;
    uintptr_t base = c->fetch_pages[page];
    if (base == 0) {
        // No storage: PC is kept against the edge buffer and the run loop reads the words
        // through read16 before the next instruction.
        c->pc_base = (uintptr_t)c->edge - address;
        c->pc_ptr = c->edge;
        // pc_ptr lies one word below block_lo, so the unsigned difference wraps, exceeds the room
        // of 0 and forces fm68k_refetch before anything executes.
        c->block_lo = (uintptr_t)(c->edge + 1);
        c->block_room = 0;
        return;
    }
    // Taking the top address byte out of the base lets pc_ptr - pc_base give the full 32-bit PC
    // while the pointer follows the low 24 bits.
    c->pc_base = base - (address & 0xFF000000u);
    c->pc_ptr = (const uint16_t *)(c->pc_base + address);
    uint32_t limit = c->fetch_limit[page];
    if (limit == 0 || limit > 0x10000) limit = 0x10000;
    c->block_lo = base + (page << 16);
    // The last offset at which five words still fit: 0x10000 - 10 = 0xFFF6 for a full page.
    c->block_room = limit >= FM68K_EDGE_WORDS * 2 ? limit - FM68K_EDGE_WORDS * 2 : 0;
    if (limit < FM68K_EDGE_WORDS * 2) c->block_lo = (uintptr_t)(c->edge + 1);
}

// True means the odd target has already been replaced by the address error handler's.
bool set_pc_checked(Fm68kContext *c, uint32_t address)
{
    set_pc(c, address);
    if (address & 1) {
        enter_address_error(c, address);
        return true;
    }
    return false;
}

// The instruction at the PC does not lie wholly inside the storage of the current block:
// look its page up again, and where it still runs past the storage, run it from the edge
// buffer, each word from its own page's storage or, without storage, through read16.
static void fm68k_refetch(Fm68kContext *c)
{
    uint32_t pc = fm68k_pc(c);
    // The PC may only have run on into the next page, whose storage can lie elsewhere in host
    // memory; then this lookup is enough.
    set_pc(c, pc);
    if ((uintptr_t)c->pc_ptr - c->block_lo <= c->block_room) return;
    // All five words are fetched, as the length is not known yet. From PC 0x1FFFC, two come from
    // page 1 and three from page 2.
    for (int i = 0; i < FM68K_EDGE_WORDS; i++) {
        uint32_t a = pc + 2 * i;
        uint32_t page = (a >> 16) & 0xFF;
        uintptr_t base = c->fetch_pages[page];
        uint32_t limit = c->fetch_limit[page] ? c->fetch_limit[page] : 0x10000;
        if (base != 0 && (a & 0xFFFF) + 2 <= limit) c->edge[i] = *(const uint16_t *)(base + (a & 0xFFFFFF));
        else c->edge[i] = c->read16(a);
    }
    c->pc_base = (uintptr_t)c->edge - pc;
    c->pc_ptr = c->edge;
    c->block_lo = (uintptr_t)c->edge;
    // With no room, only the buffer's first word passes the run loop's test, so the following
    // instruction is looked up afresh.
    c->block_room = 0;
}

// Status register --------------------------------------------------------------------
uint32_t build_sr(const Fm68kContext *c)
{
    return c->sr_trace | c->sr_super | (c->sr_mask << 8) | ((c->cc_extend >> 4) & 0x10) | ((c->cc_negative >> 4) & 8) |
           (c->cc_nonzero == 0 ? 4 : 0) | ((c->cc_overflow >> 6) & 2) | ((c->cc_carry >> 8) & 1);
}

void split_ccr(Fm68kContext *c, uint32_t v)
{
    // Of these shifted words only the bit build_sr picks counts. For v = 0x11, cc_carry is 0x1100
    // and cc_extend 0x110, both with bit 8 set, and build_sr returns 0x11.
    c->cc_carry = v << 8;
    c->cc_overflow = v << 6;
    c->cc_nonzero = ~v & 4;
    c->cc_negative = v << 4;
    c->cc_extend = v << 4;
}

void split_sr(Fm68kContext *c, uint32_t v)
{
    split_ccr(c, v);
    c->sr_trace = v & FM68K_SR_T;
    c->sr_super = v & FM68K_SR_S;
    c->sr_mask = (v >> 8) & 7;
}

void fm68k_sr_loaded(Fm68kContext *c, int cost)
{
    // Looks at the new S alone, so split_sr must come first and the processor must have been in
    // supervisor mode before the load.
    if (!c->sr_super) fm68k_swap_sp(c);
    fm68k_charge_sr(c, cost);
}

void fm68k_charge_sr(Fm68kContext *c, int cost)
{
    // The new mask lets the pending level through. With 100 clocks left and a cost of 12, 88 are
    // held and the inner loop ends, so the level is sampled right after this instruction.
    if (c->sr_mask < c->pending_irq) {
        // Added to what the trace step may already hold, so that no clock is lost.
        c->held_cycles += c->cycles_left - cost;
        c->cycles_left = 0;
    } else {
        c->cycles_left -= cost;
    }
}

// Exceptions ----------------------------------------------------------------------------
static void push_frame(Fm68kContext *c, uint32_t pc, uint32_t sr)
{
    // Tests S as it was before the exception; callers set sr_super only afterwards, or a frame
    // from user mode would go to the user stack.
    if (!c->sr_super) fm68k_swap_sp(c);
    c->regs[15] -= 4;
    c->write32(c->regs[15], pc);
    c->regs[15] -= 2;
    c->write16(c->regs[15], (uint16_t)sr);
}

void enter_exception(Fm68kContext *c, int vector, int cost, uint32_t pushed_pc)
{
    // Built before T and S change, so the frame holds the interrupted state.
    uint32_t sr = build_sr(c);
    c->cycles_left -= cost;
    c->run_state &= ~RUN_TRACE_PENDING;
    uint32_t target = c->read32((uint32_t)vector * 4);
    push_frame(c, pushed_pc, sr);
    c->sr_trace = 0;
    c->sr_super = FM68K_SR_S;
    set_pc(c, target & ~1u);
}

void enter_address_error(Fm68kContext *c, uint32_t address)
{
    c->cycles_left -= 50;
    c->run_state = (uint16_t)((c->run_state & ~RUN_TRACE_PENDING) | RUN_ADDR_ERROR);
    uint32_t target = c->read32(12);
    if (!c->sr_super) fm68k_swap_sp(c);
    uint32_t *sp = &c->regs[15];
    *sp -= 4;
    c->write32(*sp, 0);
    *sp -= 2;
    c->write16(*sp, 0x0012);
    c->sr_trace = 0;
    c->sr_super = FM68K_SR_S;
    *sp -= 2;
    c->write16(*sp, 0);
    *sp -= 4;
    c->write32(*sp, 0);
    *sp -= 2;
    c->write16(*sp, (uint16_t)address);
    set_pc(c, target & ~1u);
    c->cycles_left = 0;
}

// The opcode has been fetched already, so the refused instruction starts two bytes back.
void fm68k_privilege_violation(Fm68kContext *c) { enter_exception(c, 8, 34, fm68k_pc(c) - 2); }

static void take_interrupt(Fm68kContext *c)
{
    // Kept in a local because the callback may change pending_irq; with a callback installed,
    // dropping the request is left to it.
    int level = c->pending_irq;
    if (c->irq_ack_cb) c->irq_ack_cb(level);
    else c->pending_irq = 0;
    c->pending_irq &= 7;
    c->run_state &= ~RUN_TRACE_PENDING;
    uint32_t sr = build_sr(c);
    c->cycles_left -= exception_cycle_table[24 + level];
    // Level 6 reads its target at 30 * 4 = 0x78.
    uint32_t target = c->read32((uint32_t)(24 + level) * 4);
    push_frame(c, fm68k_pc(c), sr);
    c->sr_trace = 0;
    c->sr_super = FM68K_SR_S;
    c->sr_mask = (uint32_t)level;
    set_pc(c, target & ~1u);
}

// Entry points ----------------------------------------------------------------------------
static void init_jump_table(void)
{
    // The illegal-instruction handler goes in first, so opcodes that no fill claims keep it.
    for (Fm68kHandler &h : JumpTable) h = OP_0x4AFC;
    fm68k_fill_moves(JumpTable);
    fm68k_fill_line4(JumpTable);
    fm68k_fill_flow(JumpTable);
    fm68k_fill_line0(JumpTable);
    fm68k_fill_alu(JumpTable);
    fm68k_fill_shifts(JumpTable);
    initialised = 1;
}

void fm68k_init(void)
{
    if (!initialised) init_jump_table();
}

int fm68k_reset(Fm68kContext *ctx)
{
    if (ctx->run_state & RUN_ACTIVE) return 1;
    fm68k_init();
    ctx->pending_irq = 0;
    // Also lifts a STOP or a bus wait.
    ctx->run_state = 0;
    ctx->inactive_sp = 0;
    ctx->stored_sr = (uint16_t)(0x2700 | (ctx->stored_sr & FM68K_CCR_BITS));
    ctx->regs[15] = ctx->read32(0);
    ctx->stored_pc = ctx->read32(4);
    return 0;
}

uint32_t fm68k_get_pc(Fm68kContext *ctx) { return (ctx->run_state & RUN_ACTIVE) ? fm68k_pc(ctx) : ctx->stored_pc; }

int fm68k_would_interrupt(Fm68kContext *ctx)
{
    uint32_t level = ctx->pending_irq & 7u;
    return ctx->sr_mask < level ? (int)level : 0;
}

void fm68k_irq_raised(Fm68kContext *c)
{
    if (!(c->run_state & RUN_ACTIVE) || c->sr_mask >= c->pending_irq) return;
    if ((c->cur_opcode & 0xF000) != 0x2000) c->run_state |= RUN_IRQ_NEXT;
    // The run loop takes the level once this instruction has been charged.
    c->held_cycles += c->cycles_left;
    c->cycles_left = 0;
}

int32_t fm68k_emulate(Fm68kContext *ctx, int32_t budget)
{
    Fm68kContext *c = ctx;
    // What the machine wrote between slices is held to the fields' widths.
    c->stored_sr &= FM68K_SR_BITS;
    c->pending_irq &= 7;
    c->run_state &= RUN_STATE_BITS;
    c->sr_mask = (c->stored_sr >> 8) & 7;
    // The whole budget is reported as used, so time still passes for a waiting processor.
    if (c->run_state & RUN_BUS_WAIT) return budget;
    if ((c->run_state & RUN_STOPPED) && c->sr_mask >= c->pending_irq) return budget;
    c->run_state &= ~RUN_STOPPED;

    set_pc(c, c->stored_pc);
    c->run_state |= RUN_ACTIVE;
    split_ccr(c, c->stored_sr);
    c->sr_trace = c->stored_sr & FM68K_SR_T;
    c->sr_super = c->stored_sr & FM68K_SR_S;
    c->cycles_left = budget;
    c->held_cycles = 0;

    bool run = true;
    if (!(c->run_state & RUN_TRACE_PENDING)) {
        if (c->sr_mask < c->pending_irq) {
            take_interrupt(c);
            run = c->cycles_left > 0;
        } else if (c->stored_sr & FM68K_SR_T) {
            // T is set: with cycles_left at 0 the inner loop runs exactly one instruction, and the
            // trace exception follows.
            c->run_state |= RUN_TRACE_PENDING;
            c->held_cycles = c->cycles_left;
            c->cycles_left = 0;
        }
    }
    while (run) {
        do {
            // The unsigned compare catches a pointer below the block as well as one beyond it.
            if ((uintptr_t)c->pc_ptr - c->block_lo > c->block_room) fm68k_refetch(c);
            uint32_t op = *c->pc_ptr++;
            c->cur_opcode = op;
            JumpTable[op](c);
        } while (c->cycles_left > 0);

        if (c->run_state & RUN_TRACE_PENDING) {
            c->run_state = (uint16_t)((c->run_state & ~RUN_TRACE_PENDING) | RUN_TRACE_TAKEN);
            // With 100 clocks held and an instruction of 8, -8 + 100 - 34 leaves 58; the entry
            // below therefore costs 0.
            c->cycles_left += c->held_cycles - 34;
            c->held_cycles = 0;
            enter_exception(c, 9, 0, fm68k_pc(c));
            run = c->cycles_left > 0;
        } else if (c->held_cycles != 0) {
            const int32_t stop_left = c->cycles_left;
            c->cycles_left += c->held_cycles;
            c->held_cycles = 0;
            if (c->run_state & RUN_STOPPED) {
                // A STOP as the instruction after a raised level: taken, or stopped on.
                c->run_state &= ~RUN_IRQ_NEXT;
                if (c->sr_mask < c->pending_irq) {
                    c->run_state &= ~RUN_STOPPED;
                    take_interrupt(c);
                    run = c->cycles_left > 0;
                } else {
                    // Still stopped: the clocks given back are withdrawn again and count as used.
                    c->cycles_left = stop_left;
                    run = false;
                }
            } else if ((c->run_state & RUN_IRQ_NEXT) && c->cycles_left > 0) {
                // One instruction more (the loop runs at least one), then the level.
                c->run_state &= ~RUN_IRQ_NEXT;
                // With 40 clocks held and an instruction of 12, 28 are set aside again for one
                // more instruction. Had none been left, the level would be taken at once.
                c->held_cycles = c->cycles_left;
                c->cycles_left = 0;
            } else if (c->sr_mask < c->pending_irq) {
                take_interrupt(c);
                run = c->cycles_left > 0;
            } else {
                // With T set the slice ends early, since tracing is armed at a slice's start.
                run = !c->sr_trace && c->cycles_left > 0;
            }
        } else {
            run = false;
        }
    }

    c->stored_pc = fm68k_pc(c);
    c->run_state &= ~(RUN_ACTIVE | RUN_IRQ_NEXT);
    c->stored_sr = (uint16_t)build_sr(c);
    return budget - c->cycles_left;
}

void fm68k_fill_ea(Fm68kHandler *table, uint32_t base, unsigned kinds, const Fm68kHandler *row)
{
    for (int mode = 0; mode < 8; mode++) {
        for (int reg = 0; reg < 8; reg++) {
            int kind = fm68k_ea_kind(mode, reg);
            // The row is indexed by kind, and entries outside the mask stay as they were. Base
            // 0xD040 with mode 2 and register 3 fills 0xD053.
            if (kind >= 0 && (kinds & (1u << kind))) table[base | (uint32_t)(mode << 3) | (uint32_t)reg] = row[kind];
        }
    }
}
