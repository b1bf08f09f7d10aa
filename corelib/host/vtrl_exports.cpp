// The debugger's and mixer's exports.
#include "vtrl_exports.h"

#include <cstring>

#include "cpu_glue.h"
#include "cz80.h"
#include "draw.h"
#include "lumo.h"
#include "lumo32x.h"
#include "pwm.h"
#include "sh2.h"
#include "sn76496.h"
#include "sound.h"
#include "vdp.h"
#include "ym2612.h"

// Lets a debugger and mixer inspect and change the running machine through the emulator's global
// state. Calls that need 32X data ask running_32x first, because the 32X memory block may be
// absent. Pokes go straight into video memory and keep what is derived from it in step, while
// vtrl_vdp_reg goes through the VDP's port. The two callbacks are kept in globals, and the sound
// log is also given the present state when it is installed.
static int held_percent(int v) { return v < 0 ? 0 : v > 400 ? 400 : v; }
static bool running_32x(void) { return (LumoIn.hardware & HW_32X) && Lumo32xMem; }

int vtrl_version(void) { return 2; }

uint32_t vtrl_set_mute(int mute_fm, int mute_psg)
{
    uint32_t w = LumoIn.option_word;
    w = mute_fm ? (w & ~OPT_FM) : (w | OPT_FM);
    w = mute_psg ? (w & ~OPT_PSG) : (w | OPT_PSG);
    LumoIn.option_word = w;
    return w;
}

int vtrl_set_levels(int fm_percent, int psg_percent)
{
    vtrl_fm_pct = held_percent(fm_percent);
    vtrl_psg_pct = held_percent(psg_percent);
    return 0;
}

int vtrl_set_pwm(int pwm_percent)
{
    vtrl_pwm_pct = held_percent(pwm_percent);
    return 0;
}

void *vtrl_memory(int region, size_t *size)
{
    void *p = nullptr;
    size_t n = 0;
    switch (region) {
    case VTRL_REGION_ROM: p = Lumo.rom, n = Lumo.rom ? Lumo.rom_size : 0; break;
    case VTRL_REGION_RAM: p = LumoMem.ram, n = sizeof LumoMem.ram; break;
    case VTRL_REGION_SDRAM:
        if (running_32x()) p = Lumo32xMem->sdram, n = sizeof Lumo32xMem->sdram;
        break;
    case VTRL_REGION_VRAM: p = LumoMem.vram, n = sizeof LumoMem.vram; break;
    case VTRL_REGION_CRAM: p = LumoMem.cram, n = sizeof LumoMem.cram; break;
    case VTRL_REGION_VSRAM: p = LumoMem.vsram, n = sizeof LumoMem.vsram; break;
    // The size covers the registers only, not the whole video record.
    case VTRL_REGION_VDP: p = &Lumo.video, n = sizeof Lumo.video.reg; break;
    default: break;
    }
    if (size) *size = n;
    return p;
}

int vtrl_pwm_state(VtrlPwmState *out)
{
    if (!out || !running_32x()) return 0;
    out->control = Lumo32x.regs[24];
    out->cycle = Lumo32x.regs[25] & 0xFFF;
    // The step through int32_t keeps the sign: a level of -1 is stored as 0xFFFFFFFF.
    out->out_left = (uint32_t)(int32_t)pwm.current_left;
    out->out_right = (uint32_t)(int32_t)pwm.current_right;
    out->fifo_left = Lumo32x.pwm_fifo_level[0];
    out->fifo_right = Lumo32x.pwm_fifo_level[1];
    // One count of periods up to the interrupt drives both of the record's counters.
    out->irq_count[0] = out->irq_count[1] = Lumo32x.pwm_irq_count;
    return 1;
}

int vtrl_set_cpu_hook(VtrlCpuHook hook)
{
    vtrl_cpu_hook = hook;
    return 1;
}

// The byte into its half of the word: the high byte at an even address.
static uint16_t with_byte(uint16_t word, uint32_t address, int value)
{
    const uint16_t b = (uint16_t)(value & 0xFF);
    return (address & 1) ? (uint16_t)((word & 0xFF00) | b) : (uint16_t)((word & 0x00FF) | b << 8);
}

void vtrl_vdp_poke(int region, uint32_t address, int value)
{
    switch (region) {
    case VTRL_REGION_VRAM: {
        // Bit 0 is dropped to find the word, while with_byte still gets the full address to choose
        // the half: 0x1235 changes the low byte of word 0x91A.
        const uint32_t a = address & 0xFFFE;
        const uint16_t w = with_byte(LumoMem.vram[a >> 1], address, value);
        LumoMem.vram[a >> 1] = w;
        // The address lies in the sprite table when it matches SATaddr in every bit of SATmask.
        // The table has a second copy in VdpSATCache, so both are written and the sprites marked
        // dirty; otherwise the two would disagree.
        if (((a ^ SATaddr) & SATmask) == 0) {
            VdpSATCache[((a ^ SATaddr) >> 1) & 511] = w;
            draw_sprites_dirty = 1;
        }
        break;
    }
    case VTRL_REGION_CRAM: {
        // The 64 entries repeat every 128 bytes, so address 0x80 reaches entry 0 again.
        uint16_t &e = LumoMem.cram[(address >> 1) & 63];
        // Bits outside the three colour fields are dropped: 0xFF poked at address 0 over a black
        // entry gives 0x0E00.
        const uint16_t w = (uint16_t)(with_byte(e, address, value) & 0x0EEE);
        if (w != e) {
            e = w;
            Lumo.m.palette_dirty = 1;
        }
        break;
    }
    case VTRL_REGION_VSRAM: {
        uint16_t &e = LumoMem.vsram[(address >> 1) & 63];
        e = (uint16_t)(with_byte(e, address, value) & 0x07FF);
        break;
    }
    default: break;
    }
}

void vtrl_set_sound_log(VtrlSoundLog log)
{
    // A null log removes the callback and replays nothing.
    vtrl_snd_log = log;
    if (!log) return;
    if (running_32x()) {
        // The PWM's control and cycle registers, its outputs at their middle level.
        const uint32_t control = Lumo32x.regs[24] & 0xFFF, cycle = Lumo32x.regs[25] & 0xFFF;
        log(3, 0, (int)control, 0);
        log(3, 1, (int)cycle, 0);
        // With a cycle of 0 there is no middle level to report, so the outputs are left out.
        if (cycle) {
            log(3, 2, (int)(cycle / 2), 0);
            log(3, 3, (int)(cycle / 2), 0);
        }
    }
    vtrl_sound_dump(log);
}

int vtrl_regs(int cpu, uint32_t *out, int capacity)
{
    static const int counts[5] = {18, 18, 23, 23, 1};
    // These checks come before the first write, so a result of -1 leaves out untouched.
    if (cpu < 0 || cpu > 4 || !out || capacity < counts[cpu]) return -1;
    if (cpu >= 2 && !running_32x()) return -1;
    switch (cpu) {
    case 0: {
        Fm68kContext *c = &LumoCpuFM68k;
        for (int i = 0; i < 16; i++) out[i] = c->regs[i];
        out[16] = fm68k_get_pc(c);
        out[17] = c->stored_sr;
        break;
    }
    case 1:
        // Relies on the Z80 core numbering its registers consecutively from CZ80_PC.
        for (int i = 0; i < 18; i++) out[i] = Cz80_Get_Reg(&CZ80, CZ80_PC + i);
        break;
    case 2:
    case 3: {
        const Sh2Context &s = sh2s[cpu - 2];
        for (int i = 0; i < 16; i++) out[i] = s.r[i];
        // These follow r0 to r15, so PC lands in out[16] and MACL in out[22].
        const uint32_t rest[7] = {s.pc, s.pr, s.sr, s.gbr, s.vbr, s.mach, s.macl};
        for (int i = 0; i < 7; i++) out[16 + i] = rest[i];
        break;
    }
    default: out[0] = Lumo32x.regs[2] & 3; break;
    }
    return counts[cpu];
}

int vtrl_dasm_sh2(char *text, uint32_t pc, uint16_t opcode)
{
    if (text) DasmSH2(text, pc, opcode);
    return 0;
}

void vtrl_vdp_reg(uint32_t reg, uint32_t value)
{
    // Builds the control word that sets a register: register 15 with value 2 becomes 0x8F02. The
    // register number wraps at 32 and the value at 256.
    LumoVideoWrite(4, (uint16_t)(0x8000 | ((reg << 8) & 0x1F00) | (value & 0xFF)));
}

int vtrl_sound_state(uint8_t *fm_regs, uint8_t *keyon, uint32_t *psg_periods, uint8_t *psg_volumes, uint8_t *noise)
{
    // Brings the shadow arrays up to date from the chip; the copies below would be stale without
    // it.
    vtrl_ym_from_chip();
    if (fm_regs) std::memcpy(fm_regs, vtrl_ym_reg, sizeof vtrl_ym_reg);
    if (keyon) std::memcpy(keyon, vtrl_ym_keyon, sizeof vtrl_ym_keyon);
    const int32_t *regs = ono_sn.registers;
    // Tone periods sit at registers 0, 2 and 4, volumes at 1, 3, 5 and 7, and the noise control at
    // 6. A null array is skipped through the loop condition.
    for (int t = 0; t < 3 && psg_periods; t++) psg_periods[t] = (uint32_t)regs[2 * t] & 0x3FF;
    for (int t = 0; t < 4 && psg_volumes; t++) psg_volumes[t] = (uint8_t)(regs[2 * t + 1] & 0xF);
    const int n = regs[6] & 7;
    if (noise) *noise = (uint8_t)n;
    return n;
}
