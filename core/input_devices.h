// Emulated controllers between input_state and the I/O chip's two ports.
#pragma once

#include <cstdint>

// One controller port as the I/O chip sees it. read gets the data register number
// (1 port A, 2 port B) and returns the device's line levels; write gets the levels the
// console puts out (bit 6 TH, bit 5 TR, bits 0-4 the others) and a mask of the lines it
// drives. A null handler means nothing answers: reads give 0x7F, writes are dropped.
typedef uint32_t (*IoPortRead)(uint32_t reg);
typedef void (*IoPortWrite)(uint32_t data, uint32_t mask);

struct IoPort {
    IoPortRead read;
    IoPortWrite write;
};

// Device kinds (input_state.dev).
enum : uint8_t {
    DEVICE_PAD3 = 0,
    DEVICE_PAD6 = 1,
    DEVICE_PAD_MS = 2,
    DEVICE_MOUSE = 3,
    DEVICE_LIGHTGUN = 4,
    DEVICE_PADDLE = 5,
    DEVICE_SPORTS_PAD = 6,
    DEVICE_GRAPHIC_BOARD = 7,
    DEVICE_PICO = 8,
    DEVICE_TABLET = 9,
    DEVICE_XE1AP = 10,
    DEVICE_ACTIVATOR = 11,
    DEVICE_SMASH = 12,
    DEVICE_NONE = 0xFF,
};

// Port kinds (input_state.system).
enum : uint8_t {
    PORT_NONE = 0,
    PORT_PAD = 1,
    PORT_MOUSE = 2,
    PORT_MENACER = 3,
    PORT_JUSTIFIER = 4,
    PORT_XE1AP = 5,
    PORT_ACTIVATOR = 6,
    PORT_PHASER = 7,
    PORT_PADDLE = 8,
    PORT_SPORTS_PAD = 9,
    PORT_GRAPHIC_BOARD = 10,
    PORT_SMASH = 11,
    PORT_MASTER_TAP = 12,
    PORT_TEAM_PLAYER = 13,
    PORT_4WAY_PLAY = 14,
};

// Per-slot pad state.
struct PadState {
    uint8_t th;    // 0x40 or 0
    uint8_t step;  // 6-button sequence position, even 0-8
    uint8_t idle_lines;
    uint32_t th_delay_until;  // master-clock time TH still reads low after release
};

struct TeamPlayerState {
    uint8_t tp_lines;
    uint32_t tp_counter;
    uint8_t table_size;
    uint8_t table[12][2];  // (slot, nibble shift)
};

extern PadState input_pads[8];
extern TeamPlayerState input_team_player[2];

void input_assign_devices(void);
void input_reset_devices(void);
void input_update_line(void);
void input_end_frame(uint32_t frame_length);

// The handlers port (0 or 1) of the given kind installs.
IoPort input_port_handlers(int port, uint8_t kind);

uint32_t jcart_read_pads(void);
void jcart_write_select(uint32_t address, uint32_t data);
uint32_t cart_tablet_read(void);
void cart_tablet_select_axis(uint8_t data);
