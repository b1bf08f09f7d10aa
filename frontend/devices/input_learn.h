// Reading devices directly for the Controls window's learning and test modes and
// for the gamepad hotkeys: live masks, the first held key or input, and a set of
// inputs to ignore because they rest in a pressed position.
#pragma once
#include <cstddef>
#include "input_frame.h"

PadButtonMask input_device_mask_live(int device, int dead_zone);
int input_device_held_cached(int device, PadButtonMask mask, int dead_zone);
int input_first_held_key(void);
int input_pad_input_held(int device, PadButtonMask mask);
PadButtonMask input_pad_first_pressed(int device);
void input_ignore_held(int device);
void input_ignore_reset(void);
void input_pad_held_names(int device, char *out, size_t size);
int input_any_held(int device);
void input_learn_reset(void);
