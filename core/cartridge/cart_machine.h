// What the cartridge hardware reaches of the machine around it: a table the machine
// defines (machine_hooks.cpp), so that nothing here includes a header above this folder.
#pragma once

#include <cstdint>

struct CartMachineHooks {
    // The sound buffers made anew for an output rate, and their rates again once the
    // cartridge made its CD buffers (the mixer's core_audio_init, core_audio_set_rates).
    int (*init_audio)(int32_t rate, double fps);
    void (*set_audio_rates)(int32_t rate, double fps);
    // The $A1xxxx control page beneath the Paprium's register.
    uint32_t (*ctrl_read8)(uint32_t address);
    void (*ctrl_write8)(uint32_t address, uint32_t data);
    // The J-Cart's two extra pads and their select line.
    uint32_t (*jcart_read_pads)(void);
    void (*jcart_write_select)(uint32_t address, uint32_t data);
    // The Sega tablet's pen position and its axis select.
    uint32_t (*tablet_read)(void);
    void (*tablet_select_axis)(uint8_t data);
    // The 8-bit memory-control port's last value (bit 6: the BIOS is shown).
    uint8_t (*memory_control)(void);
    // The console's BIOS read into the ROM buffer (the bytes read, 0 none, -1 already
    // there); the folder of the game, without its last separator.
    int32_t (*load_bios)(uint8_t model);
    const char *(*game_folder)(void);
};

extern const CartMachineHooks cart_machine_hooks;
