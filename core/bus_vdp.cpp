// The video chip's control port as the 68000's bus writes it.
#include "bus_vdp.h"

#include "cartridge/paprium_entry.h"
#include "core.h"
#include "cpu_68000/cpu68k.h"

void paprium_vdp_control_write(uint32_t data)
{
    const uint32_t before = cpu68k_main_state.cycles;
    vdp_write_control_68k(data);
    // The Paprium's own DMA engine keeps the 68000 from stalling on VDP transfers: the
    // write costs 16 clocks and the bus is busy until then.
    if (paprium_recognition.recognized && cpu68k_main_state.cycles - before > 16) {
        cpu68k_main_state.cycles = before + 16;
        vdp.dma_end_cycle = before + 16;
    }
}

void core_vdp_register_set(int reg, uint8_t value)
{
    // Halfway through a game's two-word command the chip would take this word as the
    // second one (and could start a DMA): the command waits aside around the write.
    const uint8_t pending = vdp.pending;
    const uint16_t addr = vdp.addr;
    const uint8_t code = vdp.code;
    const uint32_t two_slots = vdp.fifo_two_slots;
    vdp.pending = 0;
    paprium_vdp_control_write(0x8000u | ((uint32_t)(reg & 0x1F) << 8) | value);
    if (pending) {
        vdp.pending = pending;
        vdp.addr = addr;
        vdp.code = code;
        vdp.fifo_two_slots = two_slots;
    }
}
