// Running the CPUs, the 68000's interrupt acknowledge, the CPU records of save states and
// the machine's side of idle-loop detection.
#include "cpu_glue.h"

#include <cstdlib>
#include <cstring>

#include "cz80.h"
#include "lumo.h"
#include "lumo_bytes.h"
#include "lumo_host.h"
#include "lumo_systems.h"
#include "memmap.h"
#include "draw.h"

// Runs the 68000 and Z80 against the machine's cycle counts, answers the 68000's interrupt
// acknowledge, converts CPU state to and from fixed-size records, and keeps the list of opcodes
// patched by idle-loop detection. Lumo.m68k_cycles and Lumo.z80_cycles are the shared clocks that
// the run and sync functions advance and the records carry. The pack and unpack functions must
// agree on every offset. Idle detection runs from SekInitIdleDet, through the callbacks it hands
// to the 68000 core, to SekFinishIdleDet, with idle_patch_count at -1 while it is off.
uint32_t SekCycleCntS68k, SekCycleAimS68k;

// Running ---------------------------------------------------------------------------------------
void SekExecM68k(int cycles)
{
    Fm68kContext *c = &LumoCpuFM68k;
    uint32_t old = Lumo.m68k_cycles;
    // The whole budget is added before the run and corrected after it: with a budget of 100 and
    // 104 cycles done, the count gains 100 and then 4. A shorter run subtracts through unsigned
    // wraparound.
    Lumo.m68k_cycles += (uint32_t)cycles;
    if (!vtrl_cpu_hook) {
        int32_t done = fm68k_emulate(c, cycles);
        Lumo.m68k_cycles += (uint32_t)(done - cycles);
    } else if (cycles <= 0) {
        Lumo.m68k_cycles = old;
    } else {
        // One instruction at a time; the count stands at the present during each so that
        // the handlers see the right time.
        int32_t total = 0;
        bool stalled = false;
        while (total < cycles) {
            vtrl_cpu_hook(0, fm68k_get_pc(c));
            // The same rule as in the plain path, adding the budget ahead, with a budget of 1.
            Lumo.m68k_cycles = old + (uint32_t)total + 1;
            int32_t n = fm68k_emulate(c, 1);
            // A core that makes no progress would keep this loop going forever. The full budget is
            // then charged so that time still moves on.
            if (n <= 0) {
                stalled = true;
                break;
            }
            total += n;
        }
        // The last instruction may pass the budget: three of 4 cycles against a budget of 10 leave
        // the count at old + 12.
        Lumo.m68k_cycles = stalled ? old + (uint32_t)cycles : old + (uint32_t)total;
    }
    c->cycles_left = 0;
}

void LumoSyncZ80(uint32_t m68k_cycles)
{
    Lumo.z80_target = lumo_z80_time_of(m68k_cycles);
    // The signed difference lets an overshoot settle itself: with the target at 1000 and the Z80
    // already at 1003, it is -3 and nothing runs.
    int32_t diff = (int32_t)(Lumo.z80_target - Lumo.z80_cycles);
    if (diff > 0) Lumo.z80_cycles += (uint32_t)Cz80_Exec(&CZ80, diff);
}

void LumoSyncVideo(int line, int blank_from, int blank_until)
{
    if (LumoIn.hardware & HW_32X) {
        LumoSystems.p32x.sync_sh2s(Lumo.m68k_frame_start + (uint32_t)(line * 977 / 2) - 1);
    }
    LumoDrawSync(line, blank_from, blank_until);
}

int32_t SekIntAckF68K(int32_t level)
{
    // The source is worked out from the VDP's pending bits, not from level. The vertical interrupt
    // is taken before the horizontal one, and a horizontal one still waiting becomes the next
    // request. Taking the horizontal one leaves no VDP request.
    LumoVideo &v = Lumo.video;
    bool hint_on = (v.reg[0] & VDP_R0_HINT_ON) != 0;
    int next = 0;
    if ((v.reg[1] & VDP_R1_VINT_ON) && (v.pending_ints & VDP_PEND_VINT)) {
        v.pending_ints &= (uint8_t)~VDP_PEND_VINT;
        v.status &= ~VDP_ST_VINT_HAPPENED;
        if (hint_on && (v.pending_ints & VDP_PEND_HINT)) next = v.hint_irq;
    } else if (hint_on && (v.pending_ints & VDP_PEND_HINT)) {
        v.pending_ints &= (uint8_t)~VDP_PEND_HINT;
    }
    if (next == 0 && (LumoIn.hardware & HW_PICO)) {
        int pcm = LumoSystems.pico.pcm_irq_level();
        // A PCM level equal to the one being acknowledged is not raised again.
        if (LumoSystems.pico.pcm_queue_count() <= 15 && pcm != level) next = pcm;
    }
    LumoCpuFM68k.pending_irq = (uint8_t)(next & 7);
    return 0;
}

// CPU records -------------------------------------------------------------------------------------
void SekPackCpu(uint8_t *record, int is_sub)
{
    Fm68kContext *c = is_sub ? &LumoCpuFS68k : &LumoCpuFM68k;
    // Clearing first gives the bytes no field uses, and the sub CPU's missing stall fields, a
    // fixed value of 0.
    std::memset(record, 0, CPU_RECORD_SIZE);
    for (int i = 0; i < 16; i++) put32(record + 4 * i, c->regs[i]);
    put32(record + 0x40, fm68k_get_pc(c));
    put32(record + 0x44, c->stored_sr);
    put32(record + 0x48, c->inactive_sp);
    record[0x4C] = c->pending_irq;
    record[0x4D] = (c->run_state & RUN_STOPPED) ? 1 : 0;
    uint32_t count = is_sub ? SekCycleCntS68k : Lumo.m68k_cycles;
    uint32_t target = is_sub ? SekCycleAimS68k : Lumo.m68k_target;
    // The target is kept as a 16-bit distance from the count. With count 1000 and target 1010 this
    // is -10, stored as 0xFFF6; SekUnpackCpu extends the sign and gets 1000 + 10 back.
    put16(record + 0x4E, count - target);
    put32(record + 0x50, count);
    if (!is_sub) {
        put16(record + 0x54, Lumo.lost_cycle_fraction);
        put16(record + 0x56, (uint32_t)Lumo.m68k_stall);
    }
}

void SekUnpackCpu(const uint8_t *record, int is_sub)
{
    Fm68kContext *c = is_sub ? &LumoCpuFS68k : &LumoCpuFM68k;
    for (int i = 0; i < 16; i++) c->regs[i] = get32(record + 4 * i);
    c->stored_pc = get32(record + 0x40);
    c->stored_sr = (uint16_t)(get32(record + 0x44) & FM68K_SR_BITS);
    c->inactive_sp = get32(record + 0x48);
    c->pending_irq = record[0x4C] & 7;
    // Touches the stopped bit alone; the other run_state bits keep their values.
    if (record[0x4D]) c->run_state |= RUN_STOPPED;
    else c->run_state &= (uint16_t)~RUN_STOPPED;
    uint32_t count = get32(record + 0x50);
    uint32_t target = count - (uint32_t)(int32_t)(int16_t)get16(record + 0x4E);
    if (is_sub) {
        SekCycleCntS68k = count;
        SekCycleAimS68k = target;
    } else {
        Lumo.m68k_cycles = count;
        Lumo.m68k_target = target;
        Lumo.lost_cycle_fraction = get16(record + 0x54);
        Lumo.m68k_stall = (int32_t)get16(record + 0x56);
    }
}

void z80_pack(uint8_t *record)
{
    Cz80Context *z = &CZ80;
    std::memset(record, 0, CPU_RECORD_SIZE);
    std::memcpy(record, "Z80a", 4);
    const uint16_t main[4] = {z->af, z->bc, z->de, z->hl};
    const uint16_t alt[4] = {z->af2, z->bc2, z->de2, z->hl2};
    // The core holds A in the low half of af and F in the high half, so this pair is written apart
    // from the loop, which starts at 1. af = 0x4412 stores 0x12, then 0x44. The alternate pair
    // goes out in the opposite order, F' first.
    record[0x04] = (uint8_t)z->af;          // A
    record[0x05] = (uint8_t)(z->af >> 8);   // F
    record[0x0C] = (uint8_t)(z->af2 >> 8);  // F'
    record[0x0D] = (uint8_t)z->af2;         // A'
    for (int i = 1; i < 4; i++) {
        record[0x04 + 2 * i] = (uint8_t)(main[i] >> 8);
        record[0x05 + 2 * i] = (uint8_t)main[i];
        record[0x0C + 2 * i] = (uint8_t)(alt[i] >> 8);
        record[0x0D + 2 * i] = (uint8_t)alt[i];
    }
    record[0x14] = z->i;
    // Bit 7 of R lives in r7, as the counter in r may carry into its own bit 7: r = 0x83 with r7 =
    // 0 is stored as 0x03.
    record[0x15] = (uint8_t)((z->r & 0x7F) | (z->r7 & 0x80));
    put16(record + 0x16, z->ix);
    put16(record + 0x18, z->iy);
    put16(record + 0x1A, z->sp);
    // The core's pc is a host pointer, so the Z80 address has to be asked for.
    put16(record + 0x1C, Cz80_Get_Reg(z, CZ80_PC));
    record[0x1E] = (z->status & CZ80_HALTED) ? 1 : 0;
    record[0x1F] = z->iff1 ? 1 : 0;
    record[0x20] = z->iff2 ? 1 : 0;
    record[0x21] = z->im;
    record[0x22] = z->irq_state ? 1 : 0;
    record[0x23] = 0xFF;
    put16(record + 0x26, Lumo.z80_cycles);
    put16(record + 0x28, Lumo.z80_bus_delay);
}

int z80_unpack(const uint8_t *record)
{
    // Compares three characters, so the letter after "Z80" may differ. A record without the tag
    // leaves the Z80 untouched, and the result is 0 either way.
    if (std::memcmp(record, "Z80", 3) != 0) {
        log_event("legacy z80 state - ignored\n");
        return 0;
    }
    Cz80Context *z = &CZ80;
    uint16_t *main[4] = {&z->af, &z->bc, &z->de, &z->hl};
    uint16_t *alt[4] = {&z->af2, &z->bc2, &z->de2, &z->hl2};
    z->af = (uint16_t)(record[0x04] | record[0x05] << 8);
    z->af2 = (uint16_t)(record[0x0D] | record[0x0C] << 8);
    for (int i = 1; i < 4; i++) {
        *main[i] = (uint16_t)(record[0x04 + 2 * i] << 8 | record[0x05 + 2 * i]);
        *alt[i] = (uint16_t)(record[0x0C + 2 * i] << 8 | record[0x0D + 2 * i]);
    }
    z->i = record[0x14];
    z->r = record[0x15];
    z->r7 = record[0x15] & 0x80;
    z->ix = (uint16_t)get16(record + 0x16);
    z->iy = (uint16_t)get16(record + 0x18);
    z->sp = (uint16_t)get16(record + 0x1A);
    // Turns the address into a host pointer through the fetch pages, which must therefore already
    // be set for the restored machine.
    Cz80_Set_Reg(z, CZ80_PC, get16(record + 0x1C));
    z->status = record[0x1E] ? CZ80_HALTED : 0;
    z->iff1 = record[0x1F] ? CZ80_IFF : 0;
    z->iff2 = record[0x20] ? CZ80_IFF : 0;
    z->im = record[0x21] <= 2 ? record[0x21] : 2;
    z->irq_state = record[0x22] ? 1 : 0;
    // The pending bit is not in the record and is derived as Cz80_Set_IRQ does it. This must
    // follow the assignment of status above, which would wipe it.
    if (z->irq_state && z->iff1) z->status |= CZ80_IRQ_PENDING;
    Lumo.z80_cycles = get16(record + 0x26);
    Lumo.z80_bus_delay = get16(record + 0x28);
    return 0;
}

void z80_init(void)
{
    std::memset(&CZ80, 0, sizeof CZ80);
    // Points every fetch page at a block of 0xFF bytes, so the real program pages have to be set
    // after this and before z80_reset, which takes its PC from page 0.
    Cz80_Init(&CZ80);
}

void z80_reset(void)
{
    Cz80_Reset(&CZ80);
    bool master_system = (LumoIn.hardware & HW_SMS) && !(LumoIn.hardware & (HW_SG | HW_SC));
    // Cz80_Reset leaves SP alone, so it is set here. SG and SC machines get 0xFFFF even with the
    // HW_SMS bit.
    CZ80.sp = master_system ? 0xDFF0 : 0xFFFF;
}

// Idle-loop detection -------------------------------------------------------------------------
int idle_patch_count = -1;
int idle_bad_count;
uint32_t idle_start_frame;
// Host addresses of the patched opcode words. The memory they lie in must stay in place until
// SekFinishIdleDet has written them back.
static uint16_t **idle_patch_list;

void SekInitIdleDet(void)
{
    // Frees an old list without restoring its opcodes, so a detection still under way must be
    // ended with SekFinishIdleDet first.
    std::free(idle_patch_list);
    idle_patch_list = nullptr;
    idle_bad_count = 0;
    idle_patch_count = 0;
    idle_start_frame = Lumo.m.frame_count + 360;
    fm68k_idle_host.finish = SekFinishIdleDet;
    fm68k_idle_host.ready = SekIsIdleReady;
    fm68k_idle_host.judge = SekIsIdleCode;
    fm68k_idle_host.record_patch = SekRegisterIdlePatch;
    fm68k_idle_install();
}

// The signed difference holds across a wrap of the frame counter: start 0xFFFFFFF0 and frame 5
// give 21, which is ready.
int SekIsIdleReady(void) { return (int32_t)(Lumo.m.frame_count - idle_start_frame) >= 0; }

// Judges a body by its byte length and opcode patterns: mostly single instructions that read or
// test memory, which repeat without effect until something else changes the value.
int SekIsIdleCode(const uint16_t *body, int length)
{
    if (idle_patch_count < 0) return 0;
    bool plain_md = !(LumoIn.hardware & (HW_MCD | HW_32X));
    uint32_t w = length >= 2 ? body[0] : 0;
    switch (length) {
    case 2: return (w & 0xF000) != 0x6000;
    case 4:
        if ((w & 0xFF3F) == 0x4A38 || (w & 0xC1FF) == 0x0038 || (w & 0xF13F) == 0xB038) return 1;
        return plain_md && ((w & 0xFFF8) == 0x4A10 || (w & 0xFFF8) == 0x4A28);
    case 6:
        // The low byte of the address's high word must be 0xE0 or more, which keeps to work RAM.
        // TST.W at 0xFF8000 has 0x00FF there and passes; 0xA10003 has 0x00A1 and does not.
        if ((body[1] & 0xE0) == 0xE0 &&
            (w == 0x4A39 || w == 0x4A79 || w == 0x4AB9 || (w & 0xC1FF) == 0x0039 || (w & 0xF13F) == 0xB039))
            return 1;
        return w == 0x0838 || w == 0x0C38 || w == 0x0C78;
    case 8:
        // The immediate operand comes first here, so the address starts at body[2].
        if ((body[2] & 0xE0) == 0xE0 && (w == 0x0839 || (w & 0xFFBF) == 0x0C39)) return 1;
        return w == 0x0CB8;
    case 12: return plain_md && (w & 0xF1F8) == 0x3010 && (body[1] & 0xF100) == 0 && (body[3] & 0xF100) == 0;
    default: return 0;
    }
}

int SekRegisterIdlePatch(uint32_t address, int, int, Fm68kContext *ctx)
{
    const LumoMapEntry *map = ctx == &LumoCpuFS68k ? s68k_read16_map : m68k_read16_map;
    LumoMapEntry e = map[(address >> 16) & 0xFF];
    // A page served by a handler has no host word to patch. The result is 1 for the first 128 such
    // branches and 2 from then on.
    if (lumo_map_is_handler(e)) {
        idle_bad_count++;
        return idle_bad_count > 128 ? 2 : 1;
    }
    if (idle_patch_count < 0) return 1;
    // The list is full whenever the count is a multiple of 512, so it grows at 0, 512, 1024 and so
    // on. The old pointer is kept until realloc succeeds.
    if ((idle_patch_count & 511) == 0) {
        void *grown = std::realloc(idle_patch_list, (idle_patch_count + 512) * sizeof *idle_patch_list);
        if (!grown) return 1;
        idle_patch_list = static_cast<uint16_t **>(grown);
    }
    idle_patch_list[idle_patch_count++] = reinterpret_cast<uint16_t *>(lumo_map_base(e) + (address & 0xFFFFFE));
    return 0;
}

void SekFinishIdleDet(void)
{
    if (idle_patch_count < 0) return;
    fm68k_idle_remove();
    for (int i = idle_patch_count - 1; i >= 0; i--) {
        uint16_t *op = idle_patch_list[i];
        uint16_t low = *op & 0xFF;
        // The marker keeps the branch's displacement in its low byte, so the opcode can be rebuilt
        // from the word itself. The mask ignores bit 9, giving two markers per branch: 0x71F8 and
        // 0x73F8 both become 0x66F8, a BNE.
        switch (*op & 0xFD00) {
        case 0x7100: *op = (uint16_t)(0x6600 | low); break;
        case 0x7500: *op = (uint16_t)(0x6700 | low); break;
        case 0x7D00: *op = (uint16_t)(0x6000 | low); break;
        default: log_event("idle: don't know how to restore %04x\n", *op); break;
        }
    }
    // Marks detection as off: a second call returns at once, and SekIsIdleCode judges nothing
    // idle.
    idle_patch_count = -1;
    std::free(idle_patch_list);
    idle_patch_list = nullptr;
}
