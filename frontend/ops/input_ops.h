// Input devices as the run loop and the session use them: the speed keys and gamepad
// hotkeys of this tick and letting go of held combos and toggles. Absent: no key is held. The devices
// bind it (devices_fill_input_ops in devices/devices_link.h).
#pragma once

struct InputOps {
    int (*fast_forward_held)(void);
    int (*frame_advance_pressed)(void);
    int (*rewind_held)(void);
    void (*release_held)(void);   // combos and speed toggles
    int (*gamepad_command)(void); // command id of a gamepad hotkey newly pressed, else 0
};
extern InputOps input_ops;
void input_ops_reset(void);
