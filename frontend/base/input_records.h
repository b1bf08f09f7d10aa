// The input records below the devices: one player's pad binding as the settings record
// keeps it (two keys or buttons for each row of the pad, the turbo rows and the device the
// keys come from) and the device slots the emulated controller ports see, whose port kinds
// the settings' defaults set. The input frame fills them (devices/input_frame.h).
#pragma once
#include <cstdint>

typedef uint64_t PadButtonMask;

// Binding rows.
enum {
    ROW_UP,
    ROW_DOWN,
    ROW_LEFT,
    ROW_RIGHT,
    ROW_A,
    ROW_B,
    ROW_C,
    ROW_X,
    ROW_Y,
    ROW_Z,
    ROW_START,
    ROW_MODE,
    BINDING_ROWS
};

struct PadBinding {
    int32_t keys[BINDING_ROWS];
    PadButtonMask buttons[BINDING_ROWS];
    int32_t keys2[BINDING_ROWS];
    PadButtonMask buttons2[BINDING_ROWS];
    uint32_t turbo_mask;   // 0x10 A, 0x20 B, 0x40 C, 0x80 X, 0x100 Y, 0x200 Z
    int32_t device_index;  // -1 keyboard, 0-3 XInput slot, 4-11 DirectInput joystick
    char joystick_name[64];
};

constexpr int INPUT_SLOTS = 8;

// What the emulated controller ports see; the core chooses the kinds.
struct InputSlots {
    uint8_t port_kind[2];
    uint8_t kind[INPUT_SLOTS];
    uint16_t pad[INPUT_SLOTS];
    int16_t analog[INPUT_SLOTS][2];
};
extern InputSlots input_slots;
