// Glue between the devices and the program's own records: the settings record
// (AppSettings), the core options and the machine's controller state (InputState).
// Header-only so that the devices library itself needs neither; the shell includes
// it where all three are linked.
#pragma once
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "frontend/base/app_settings.h"
#include "frontend/sound/audio_output.h"
#include "frontend/devices/hotkeys.h"
#include "frontend/devices/input_frame.h"
#include "frontend/devices/pad_hotkeys.h"
#include "frontend/ops/input_ops.h"

// Copy the [audio] and [input] settings, both bindings and the two core options
// the input layer reads. Call after settings_load and whenever they change.
inline void devices_apply_app_settings(void)
{
    const AppSettings &a = app_settings;
    AudioOutputSettings &o = audio_output_settings;
    o.backend = a.backend;
    std::snprintf(o.device, sizeof o.device, "%s", a.device);
    o.buffered_frames = a.buffered_frames;

    InputSettings &s = input_settings;
    s.background_input = a.background_input;
    s.allow_opposing = a.allow_opposing;
    s.turbo_speed = a.turbo_speed;
    s.stick_shape = a.stick_shape;
    s.deadzone_p1 = a.deadzone_p1;
    s.deadzone_p2 = a.deadzone_p2;
    s.mouse_sensitivity = a.mouse_sensitivity;
    s.gun_offset_x2 = a.gun_offset_x2;
    s.gun_offset_y2 = a.gun_offset_y2;
    std::snprintf(s.combos, sizeof s.combos, "%s", a.combos);
    s.players[0] = a.players[0];
    s.players[1] = a.players[1];
    s.invert_mouse = core_config.invert_mouse;
    s.gun_cursor = core_config.gun_cursor;

    HotkeySettings &h = hotkey_settings;
    h.disabled = a.hotkeys_disabled;
    std::memcpy(h.keys, a.hotkey_keys, sizeof h.keys);
    std::memcpy(h.pad_buttons, a.pad_hotkey_buttons, sizeof h.pad_buttons);
    std::memcpy(h.pad_buttons_di, a.pad_hotkey_buttons_di, sizeof h.pad_buttons_di);
    h.hold_on = a.padhk_hold_on;
    h.hold_button = a.padhk_hold_button;
    h.hold_button_di = a.padhk_hold_button_di;
}

// The hotkey windows' edits go back into the settings record.
inline void devices_store_hotkeys(void)
{
    const HotkeySettings &h = hotkey_settings;
    AppSettings &a = app_settings;
    a.hotkeys_disabled = h.disabled;
    std::memcpy(a.hotkey_keys, h.keys, sizeof h.keys);
    std::memcpy(a.pad_hotkey_buttons, h.pad_buttons, sizeof h.pad_buttons);
    std::memcpy(a.pad_hotkey_buttons_di, h.pad_buttons_di, sizeof h.pad_buttons_di);
    a.padhk_hold_on = h.hold_on;
    a.padhk_hold_button = h.hold_button;
    a.padhk_hold_button_di = h.hold_button_di;
}

// The bindings the input layer changed (a new pad taken over, a joystick
// re-found) go back into the settings record.
inline void devices_store_bindings(void)
{
    app_settings.players[0] = input_settings.players[0];
    app_settings.players[1] = input_settings.players[1];
}

inline void devices_slots_from_machine(InputSlots *slots)
{
    std::memcpy(slots->port_kind, input_state.system, sizeof slots->port_kind);
    std::memcpy(slots->kind, input_state.dev, sizeof slots->kind);
}

inline void devices_slots_to_machine(const InputSlots *slots) { core_set_pads(slots->pad, slots->analog); }

inline int devices_console_model(void) { return console_model; }
inline int devices_pico_game_running(void) { return game_running && console_model == MODEL_PICO; }

// The machine entries of an input host table.
inline void devices_fill_machine_host(InputHost *host)
{
    host->slots_in = devices_slots_from_machine;
    host->slots_out = devices_slots_to_machine;
    host->console_model = devices_console_model;
    hotkey_host.pico_game_running = devices_pico_game_running;
}

// The shell's input group: the speed keys and frame advance of this tick (latched
// toggles, the keyboard rows and the gamepad hotkeys), the slot digits, the pause
// menu's pad moves, and letting go of them.
inline void devices_fill_input_ops(void)
{
    input_ops.fast_forward_held = hotkey_poll_fast_forward;
    input_ops.rewind_held = hotkey_poll_rewind;
    input_ops.frame_advance_pressed = hotkey_poll_frame_advance;
    input_ops.gamepad_command = hotkey_poll_gamepad;
    input_ops.save_slot_key = hotkey_poll_save_slot_keys;
    input_ops.load_slot_key = hotkey_poll_load_slot_keys;
    input_ops.pause_menu_bits = hotkey_poll_pause_menu;
    input_ops.release_held = input_clear_speed_toggles;
}
