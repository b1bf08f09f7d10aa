// Stand-ins until the graphics ASIC, the PCM chip and the cartridge port are built: the
// ASIC never runs an operation and its 1M image views read 0, the PCM chip is silent,
// and the cartridge area reads the open bus.
#include "audio_mix.h"
#include "bandbuf.h"
#include "bus.h"
#include "bus_banks.h"
#include "cart_port.h"
#include "cpu_68000/cpu68k.h"
#include "gfx_asic.h"
#include "machine.h"
#include "megacd_hw.h"
#include "megacd_pcm.h"

void gfx_init(void) {}
void gfx_reset(void) { megacd_hw.gfx.cycles = 0; }
void gfx_update(int32_t time) { megacd_hw.gfx.cycles = time; }
void gfx_register_write(uint32_t word, uint32_t data) { megacd_hw.regs[word & 0xFF] = (uint16_t)data; }

uint32_t gfx_dot_image_read8(uint32_t) { return 0; }
uint32_t gfx_dot_image_read16(uint32_t) { return 0; }
void gfx_dot_image_write8(uint32_t, uint32_t) {}
void gfx_dot_image_write16(uint32_t, uint32_t) {}
uint32_t gfx_cell_image_read8(uint32_t) { return 0; }
uint32_t gfx_cell_image_read16(uint32_t) { return 0; }
void gfx_cell_image_write8(uint32_t, uint32_t) {}
void gfx_cell_image_write16(uint32_t, uint32_t) {}
uint32_t gfx_cell_image_zbank_read(uint32_t) { return 0; }
void gfx_cell_image_zbank_write(uint32_t, uint32_t) {}

namespace {

uint8_t wave_window[0x1000];

}  // namespace

void megacd_pcm_init(double, int rate) {
    if (BandLimitedBuffer* b = core_audio_state.buffers[1])
        bandbuf_set_rates(b, rate, rate);
}
void megacd_pcm_reset(void) {}
// Silence: the buffer's frame still ends so that the mix finds its samples.
void megacd_pcm_update(int samples) {
    if (BandLimitedBuffer* b = core_audio_state.buffers[1])
        if (samples > 0)
            bandbuf_advance(b, bandbuf_clocks_for(b, samples));
}
uint32_t megacd_pcm_read(uint32_t, int32_t) { return 0; }
void megacd_pcm_write(uint32_t, uint32_t, int32_t) {}
uint8_t* megacd_pcm_wave_window(void) { return wave_window; }

// The cartridge area beside the Mega CD's reads the open bus and ignores writes.
void mcd_cart_port_init(void) {
    const uint32_t first = megacd_hw.cd_area_bank ? 0x00 : 0x40;
    for (uint32_t bank = first; bank < first + 0x40; bank++)
        bus_set_bank(bank, mem68k_read8_open_bus, mem68k_read16_open_bus, mem68k_write8_unused, mem68k_write16_unused,
                     Z80BankHandler{zbank_read_unused, zbank_write_unused});
}
