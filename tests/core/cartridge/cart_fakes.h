// Fakes of the machine core for the cartridge tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bus.h"
#include "cpu68k.h"
#include "machine.h"
#include "md_cart.h"

extern uint32_t fake_jcart_pads;
extern uint32_t fake_jcart_writes;
extern uint32_t fake_open_bus_value;
// Files that game_file_read serves, by the name given to path_resolve.
extern std::map<std::string, std::vector<uint8_t>> fake_files;

// Clears the header, the ROM and both bank maps (every bank: ROM base, no handlers).
void fake_cart_reset(uint32_t rom_size);
// Writes cartridge bytes into the ROM buffer in its host-order word layout.
void fake_rom_put(uint32_t address, const char *bytes, uint32_t count);
void fake_rom_put_be32(uint32_t address, uint32_t value);
uint8_t fake_rom_get(uint32_t address);

extern int fake_disc_loaded;
extern int fake_audio_init_result;
extern int fake_bandbuf_created;
// Frees the fake sound buffers and forgets the output rate.
void fake_audio_reset(void);

extern int fake_load_result;
extern int fake_log_lines;
extern uint32_t fake_vdp_control_cost;  // master clocks a control-port write costs

// Archive members host_archive_member_read serves, keyed "archive|name".
extern std::map<std::string, std::vector<uint8_t>> fake_archive_members;
extern int fake_archive_releases;

// Every step the add-on players put into a buffer (the buffer takes no time: a frame of n
// samples is n clocks).
struct FakeDelta {
    uint32_t time;
    int32_t left, right;
};
extern std::vector<FakeDelta> fake_deltas;
