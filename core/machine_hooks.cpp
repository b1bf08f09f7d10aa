// The machine's tables of what the layers below it reach of it: the cartridge hardware
// (its sound buffers, the control page, the J-Cart's pads, the tablet, the 8-bit memory
// control, the loader) and the Pico's speech chip (the video chip's line). Defined here,
// they stand before any call, even the first game's load.
#include "audio_mix.h"
#include "bus.h"
#include "cartridge/cart_machine.h"
#include "input_devices.h"
#include "io_chip.h"
#include "rom_loader.h"
#include "sound_chips/pico_pcm.h"
#include "vdp.h"

namespace {

uint8_t memory_control(void) { return io_registers[0x0E]; }
const char *game_folder(void) { return rom_game_folder; }

int beam_line(void) { return vdp.current_line; }
int frame_lines(void) { return vdp.frame_lines; }

}  // namespace

const CartMachineHooks cart_machine_hooks = {
    core_audio_init, core_audio_set_rates, mem68k_read8_ctrl_io, mem68k_write8_ctrl_io,
    jcart_read_pads, jcart_write_select,   cart_tablet_read,     cart_tablet_select_axis,
    memory_control,  rom_load_bios,        game_folder,
};

const PicoPcmHooks pico_pcm_hooks = {beam_line, frame_lines};
