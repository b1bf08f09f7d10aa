// Game controllers as the rest of the program sees them: the DirectInput joystick
// list, the built-in controller database with the default buttons it gives, the
// re-matching of a saved joystick by name, and the display names of inputs.
// The Windows readers fill the joystick list and the XInput names.
#pragma once
#include <cstddef>
#include <cstdint>
#include "input_frame.h"

struct JoystickInfo {
    uint8_t instance[16];  // DirectInput instance GUID
    char name[64];
    uint32_t vendor_id;
    uint32_t product_id;
};

extern JoystickInfo input_joysticks[INPUT_MAX_JOYSTICKS];
extern int input_joystick_total;

int input_joystick_count(void);
const char *input_joystick_name(int index);  // "" when out of range
uint32_t input_joystick_vendor(int index);

// Index 4-11 of the joystick with that name (the current index first, never the
// skipped one); the index given when there is none.
int input_find_joystick(int index, const char *name, int skip);

// Controller database: a u32 little-endian text length and the zlib-compressed
// text, one "%04X:%04X|name=value,..." line per controller. Returns 1 when loaded;
// bad data leaves the database empty.
int controller_db_load(const uint8_t *data, size_t size);
// Use plain text directly (tests, or a database already unpacked).
void controller_db_set_text(const char *text, size_t length);
// The source the database is unpacked from on first use (the program's resource).
void controller_db_set_source(const uint8_t *data, size_t size);
void controller_db_clear(void);
// The pairs of the entry for that controller, or null; length of the pairs in *length.
const char *controller_db_find(uint32_t vendor, uint32_t product, size_t *length);

// Default masks per binding row for a device (-1 keyboard, 0-3 XInput, 4-11 joystick).
void input_device_default_buttons(int device, PadButtonMask masks[BINDING_ROWS]);
// Swap default buttons of the wrong device kind for the device's own. 1 when replaced.
int input_adapt_pad_defaults(PadBinding *binding);

const char *binding_row_name(int row);
// Display name of one input bit of a device into out.
void pad_button_name(int device, PadButtonMask mask, char *out, size_t size);
void pad_mask_display_name(int device, PadButtonMask mask, char *out, size_t size);
