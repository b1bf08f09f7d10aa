// Controllers coming and going: re-finding the players' joysticks after a new
// enumeration, XInput slot names, and the reaction to a device change (notices,
// pausing when player 1's pad is pulled, handing a new pad to player 1).
#pragma once
#include <cstdint>

struct InputDeviceHost {
    // Release and list the joysticks again (fills input_joysticks and the XInput
    // names); 0 or DirectInput's error.
    long (*enumerate)(void);
    // Poll the four XInput slots now; the mask of connected slots.
    int (*xinput_poll_mask)(void);
    uint32_t (*now_ms)(void);
    void (*notify)(const char *text);
    void (*pad_disconnect_pause)(const char *name);
    void (*pad_reconnect_resume)(const char *name);
    void (*timing_log_start)(void);
    void (*log_line)(const char *text);
};
void input_set_device_host(const InputDeviceHost *host);

// Names of the enumerated controllers that are XInput pads, in order.
extern char input_xinput_names[4][64];
extern int input_xinput_name_count;
// Display names of the four slots ("Gamepad" when unknown).
extern char input_xinput_slot_names[4][64];
// Bit i: XInput slot i had a pad at the last check; -1 before the first.
extern int input_known_xinput_mask;

// Enumerate, then re-match both players' saved joystick names. Returns the last
// index it set, or the enumeration's error when that failed.
long input_enumerate_controllers(void);
void input_devices_changed(void);
// Name of the pad in an XInput slot for a connected mask; "" when unknown.
const char *input_xinput_pad_name_for(int slot, int mask);
void input_refresh_slot_names(int mask);
void input_hotplug_reset(void);
