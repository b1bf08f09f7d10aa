// The Mega Drive's I/O chip at 0xA10000-0xA1001F and the controllers behind its ports.
// Register r = (address >> 1) & 0xF: 0 version, 1-3 data ports, 4-6 their control
// registers (a set bit drives that line from the console; bit 7 enables the TH
// interrupt), 7-15 serial registers, only stored. Each port's device is a reader that
// turns the lines the game drives, the port's phase counter and its timers into the bits
// the game reads. Times are 68000 cycles of the frame, taken at the 68000's present.
#pragma once

#include <cstdint>

// I/O registers.
enum : uint32_t {
    IO_REG_VERSION = 0,
    IO_REG_DATA1 = 1,  // data ports 1-3: 1, 2, 3
    IO_REG_CTRL1 = 4,  // control registers 1-3: 4, 5, 6
};

// Lines of a data port (and of its control register).
enum : uint32_t {
    IO_UP = 0x01,
    IO_DOWN = 0x02,
    IO_LEFT = 0x04,
    IO_RIGHT = 0x08,
    IO_TL = 0x10,
    IO_TR = 0x20,
    IO_TH = 0x40,
    IO_CTRL_TH_INT = 0x80,  // control register: TH interrupt enable
};

// Device kinds of port_type.
enum : int {
    PORT_NONE = 0,
    PORT_PAD_3BTN = 1,
    PORT_PAD_6BTN = 2,
    PORT_XE_1AP = 3,
    PORT_MOUSE = 4,
    PORT_MENACER = 5,
    PORT_JUSTIFIER = 6,
    PORT_TEAM_PLAYER = 7,
    PORT_4WAY_PLAY = 8,
};

enum : uint32_t {
    IO_PORTS_STATE_SIZE = 80,
    IO_PAD_TIMEOUT = 12200,  // a port untouched this long starts again at phase 0
};

// A device: given the port (0-2) and the port's lines (the console-driven outputs and the
// TH input state), the bits the device puts on the lines.
typedef uint32_t (*PortReader)(int port, uint32_t value);

extern int port_type[3];
extern PortReader port_readers[3];
extern int port_lightgun;  // bit per port with a light gun
extern int port_xe1ap;     // bit per port with an XE-1AP
// When the port's phase counter falls back to 0, when its released TH line reads high
// again, and when the mouse's or XE-1AP's TL handshake answers.
extern int32_t padTHTimeout[3];
extern int32_t padTHLatency[3];
extern int32_t padTLLatency[3];

uint32_t read_pad_3btn(int port, uint32_t value);
uint32_t read_pad_6btn(int port, uint32_t value);
uint32_t read_pad_xe_1ap(int port, uint32_t value);
uint32_t read_pad_mouse(int port, uint32_t value);
uint32_t read_pad_menacer(int port, uint32_t value);
uint32_t read_pad_justifier(int port, uint32_t value);
uint32_t read_pad_team(int port, uint32_t value);
uint32_t read_pad_4way(int port, uint32_t value);
uint32_t read_nothing(int port, uint32_t value);

uint32_t io_ports_read(uint32_t address);
void io_ports_write(uint32_t address, uint32_t value);
// Installs the device of a kind on port 0-2 (others are ignored) and starts its timers now.
void LumoSetInputDevice(int port, int kind);
// All nine timers to now.
void io_ports_reset(void);
// Once a frame: latches the pointer for the light guns and the XE-1AP.
void LumoPortUpdate(void);
// On the light gun's line: latches the HV counter at the gun's position.
void LumoPortTrigger(void);

// The I/O block of a save state. The loader takes older, shorter blocks (68 and 72
// bytes) and rebuilds the time-outs they lack; below the 16 registers it returns 0 and
// changes nothing. A longer block is read up to its 80 bytes.
uint32_t io_ports_state_size(void);
uint32_t io_ports_pack(uint8_t *buffer);
uint32_t io_ports_unpack(const uint8_t *buffer, uint32_t length);
