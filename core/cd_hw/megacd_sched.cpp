// The sub CPU beside the main one: line slices with the timer and the 75 Hz drive step,
// the frame's end, and the polling detection that lets a CPU spinning on a register
// sleep until the other CPU writes it.
#include "megacd_sched.h"

#include <algorithm>

#include "cd_controller.h"
#include "cd_drive.h"
#include "cpu_68000/cpu68k.h"
#include "gfx_asic.h"
#include "megacd.h"
#include "megacd_hw.h"
#include "megacd_poll.h"
#include "megacd_regs.h"

namespace {

constexpr uint32_t SUB_POLL_WINDOW = 392;  // Mega CD units
constexpr int32_t DRIVE_TICK = 2000000;    // accumulator units per 1/75 s (3 per unit)

}  // namespace

int32_t mcd_sub_time(void) { return (int32_t)cpu68k_sub_state.cycles; }

void mcd_sub_poll_detect(uint32_t g)
{
    if (megacd_poll_detection) mcd_poll_detect(cpu68k_sub_state, g, SUB_POLL_WINDOW);
}

void mcd_sub_catch_main(void)
{
    const Cpu68kState &m = cpu68k_main_state;
    if (m.stopped == 0 && m.run_target == 0) cpu68k_main_execute_until(mcd_sub_to_main(cpu68k_sub_state.cycles));
}

void mcd_sub_sync_main(uint32_t g)
{
    Cpu68kState &m = cpu68k_main_state;
    const uint32_t t = mcd_sub_to_main(cpu68k_sub_state.cycles);
    if (m.stopped == 0 && m.run_target == 0) cpu68k_main_execute_until(t);
    if (m.stopped & g) {
        m.cycles = t;
        m.stopped = 0;
    }
    m.poll.detected &= ~g;
    cpu68k_sub_state.poll.detected &= ~g;
}

void mcd_wake_sub_at(uint32_t g, int32_t time)
{
    Cpu68kState &c = cpu68k_sub_state;
    if (!(c.stopped & g)) return;
    c.cycles = (uint32_t)std::max((int32_t)c.cycles, time);
    c.stopped = 0;
}

void megacd_run(uint32_t line_end)
{
    MegaCdHardware &hw = megacd_hw;
    const int32_t end = hw.cycles + hw.cycles_per_line;
    do {
        int32_t slice = end - hw.cycles;
        uint32_t t = line_end;
        if (hw.timer_count > 0 && hw.timer_count < slice) {
            slice = hw.timer_count;
            t = mcd_sub_to_main((uint32_t)(hw.cycles + hw.timer_count));
        }
        cpu68k_main_execute_until(t);
        cpu68k_sub_execute_until((uint32_t)(hw.cycles + slice));
        hw.drive.cycles += 3 * slice;
        hw.cycles += slice;
        if (hw.drive.cycles >= DRIVE_TICK) {
            hw.drive.cycles -= DRIVE_TICK;
            cd_drive_tick();
            if (mcd_reg_low(MCD_REG_CDD_CONTROL) & MCD_HOCK) mcd_raise_irq(4);
        }
        if (hw.timer_count != 0) {
            hw.timer_count -= slice;
            if (hw.timer_count <= 0) {
                hw.timer_count += (int32_t)((mcd_reg_low(MCD_REG_TIMER) + 1u) * MEGACD_TIMER_STEP);
                mcd_raise_irq(3);
            }
        }
    } while (cpu68k_main_state.cycles < line_end || (int32_t)(cpu68k_sub_state.cycles - (uint32_t)end) < 0);
    if (hw.cdc.dma_writer) cd_controller_dma_update((uint32_t)hw.cycles);
    if (hw.regs[MCD_REG_GFX] & MCD_GFX_BUSY) gfx_update(hw.cycles);
}

// The frame loop passes the frame's length in master clocks; the Mega CD has counted the
// same lines in its own units.
void megacd_end_frame(uint32_t frame_length)
{
    MegaCdHardware &hw = megacd_hw;
    (void)frame_length;
    const int32_t len = hw.cycles;
    hw.gfx.cycles -= len;
    hw.cdc.cycles -= len;
    hw.cdc.deci_end -= len;
    const uint32_t d = (uint32_t)(len - hw.stopwatch_base) / MEGACD_TIMER_STEP;
    hw.regs[MCD_REG_STOPWATCH] = (uint16_t)((hw.regs[MCD_REG_STOPWATCH] + d) & 0xFFF);
    hw.stopwatch_base = hw.stopwatch_base - len + (int32_t)(d * MEGACD_TIMER_STEP);
    cpu68k_sub_state.cycles -= (uint32_t)len;
    cpu68k_sub_state.poll.cycle = 0;
    cpu68k_main_state.poll.cycle = 0;
    hw.cycles = 0;
}
