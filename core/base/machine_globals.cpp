// Machine-wide globals shared by the core, the shell and the video output.
#include "machine_globals.h"

uint8_t console_model = MODEL_MEGA_DRIVE;
uint8_t detected_model = MODEL_MEGA_DRIVE;
alignas(4) uint8_t work_ram[0x10000];
alignas(4) uint8_t z80_ram[0x2000];
alignas(4) uint8_t boot_rom[0x10000];
uint8_t z80_bus_state;
uint32_t z80_bank;
Z80BankHandler z80_bank_map[256];
uint8_t region_bits = REGION_USA;
uint8_t pal_mode;
uint32_t system_clock_hz = MASTER_CLOCK_NTSC;
uint8_t bios_state;
RomHeaderInfo rom_header_info;
FrameBitmap frame_bitmap;
InputState input_state;
int saved_port1_kind = -1;
uint32_t line_start_cycle;
CoreAudioState core_audio_state;
