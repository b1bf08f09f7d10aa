// The video chip's control port as the 68000's bus writes it.
#include "bus_vdp.h"

#include "cartridge/paprium_entry.h"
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
