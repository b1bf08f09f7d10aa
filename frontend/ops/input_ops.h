// Input devices as the run loop and the session use them: the speed keys and gamepad
// hotkeys of this tick and letting go of held combos and toggles. Absent: no key is held. The devices
// bind it (devices_fill_input_ops in devices/devices_link.h).
#pragma once

struct InputOps {
    int (*fast_forward_held)(void);
    int (*frame_advance_pressed)(void);
    int (*rewind_held)(void);
    void (*release_held)(void);    // combos and speed toggles
    int (*gamepad_command)(void);  // command id of a gamepad hotkey newly pressed, else 0
    int (*save_slot_key)(void);    // slot 0-9 of a new Shift+digit, else -1
    int (*load_slot_key)(void);    // slot 0-9 of a new plain digit, else -1
    int (*pause_menu_bits)(void);  // new pause-menu moves from player 1's pad: 1 up, 2 down, 4 confirm, 8 back
};
extern InputOps input_ops;
void input_ops_reset(void);
