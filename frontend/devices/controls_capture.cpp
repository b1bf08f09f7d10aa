/*
 * Captures key and pad bindings by polling: each tick reads the clock and the held inputs, waits
 * until nothing is held, then takes the next input. That input passes from the tick to the store
 * step, on to the conflict rules, and last to the step that begins the next Auto Assign row or
 * leaves learn mode. Everything works in place on controls_state, where edit is the shown player's
 * page and players supplies the other player's. The labels, highlight set and test report read the
 * same state and poll the held inputs when called.
 */
#include "controls_capture.h"
#include "hotkeys.h"
#include "input_devices.h"
#include "input_learn.h"
#include "pad_hotkeys.h"

#include <cstdio>
#include <cstring>

ControlsState controls_state;
ControlsHost controls_host;

// Auto Assign goes through the rows in this order.
static const int assign_order[BINDING_ROWS] = {ROW_UP, ROW_DOWN, ROW_LEFT, ROW_RIGHT, ROW_START, ROW_MODE,
                                               ROW_X,  ROW_Y,    ROW_Z,    ROW_A,     ROW_B,     ROW_C};

// Without a host clock the time stays at 0, so a capture's deadline of 6000 is never reached and
// only an input, a cancel or lost focus ends it.
static uint32_t now_ms(void)
{
    const InputHost *h = input_host();
    return h && h->now_ms ? h->now_ms() : 0;
}

static int key_down(int vk)
{
    const InputHost *h = input_host();
    return h && h->key_down && h->key_down(vk);
}

static void key_name(int vk, char *out, size_t size)
{
    if (controls_host.key_name) {
        controls_host.key_name(vk, out, size);
        return;
    }
    // Only this fallback turns an empty name into "(Unassigned)"; text from the host's key_name is
    // used as it comes.
    hotkey_key_text(vk, out, (int)size);
    if (!out[0]) std::snprintf(out, size, "(Unassigned)");
}

static int device_is_pad(int device) { return device >= 0 && device <= 11; }

int controls_shown_device(void)
{
    // A stored pad that is not plugged in shows as "Keyboard Only": the keys are what acts.
    return controls_state.device_not_listed ? -1 : controls_state.edit.binding.device_index;
}

int controls_model_for_pad_type(int pad_type)
{
    // Pad types and picture models are numbered differently: type 2 (2-button) is picture 1 and
    // type 0 (3-button) is picture 2, while types 1 and 3 share the six-button picture 0.
    if (pad_type == 2) return 1;
    if (pad_type == 0) return 2;
    return 0;
}

int controls_model_has_row(int model, int row)
{
    if (row < 0 || row >= BINDING_ROWS) return 0;
    // The <= tests depend on the numeric order of the ROW_ constants, so renumbering those changes
    // which rows a model shows and which ones Auto Assign visits.
    if (model == 1) return row <= ROW_RIGHT || row == ROW_B || row == ROW_C || row == ROW_START;
    if (model == 2) return row <= ROW_C || row == ROW_START;
    return 1;
}

const char *controls_row_name(int row)
{
    if (controls_state.model == 1) {
        if (row == ROW_B) return "1";
        if (row == ROW_C) return "2";
        if (row == ROW_START) return "Pause";
    }
    return binding_row_name(row);
}

// Starts in state 1, so an input still held from the click or from the previous row is not taken
// for this one. The cancel note and the message of the last capture stay as they are.
void controls_learn_begin(int row, int second_slot, int auto_assign)
{
    LearnState &l = controls_state.learn;
    l.row = row;
    l.state = 1;
    l.second_slot = second_slot;
    l.shift_held = 0;
    l.auto_assign = auto_assign;
    l.deadline = now_ms() + LEARN_TIMEOUT_MS;
    // seconds_left never returns a negative number, so -1 makes the first tick report a change and
    // draw the countdown.
    l.last_countdown = -1;
}

void controls_learn_end(void) { controls_state.learn.state = 0; }

static int seconds_left(void)
{
    // The signed difference stays right when the 32-bit clock wraps around. Rounding up keeps the
    // last second visible: 5001 ms left gives 6, 1 ms gives 1, and only 0 gives 0.
    int32_t left = (int32_t)(controls_state.learn.deadline - now_ms());
    if (left < 0) left = 0;
    return (left + 999) / 1000;
}

void controls_learn_prompt(char *out, size_t size)
{
    if (!out || size == 0) return;
    const LearnState &l = controls_state.learn;
    std::snprintf(out, size, "Press the key or gamepad button for \"%s\".%s Esc or a right click cancels.",
                  controls_row_name(l.row), l.auto_assign ? " Then moves to the next button." : "");
}

int controls_row_menu_allowed(void)
{
    const LearnState &l = controls_state.learn;
    if (l.state) return 0;
    // Keeps the right click that cancelled a capture from opening the row menu as well. The
    // cancelled flag is needed because cancel_tick starts at 0, which would look like a recent
    // cancel while the clock is still below 600.
    return !l.cancelled || (uint32_t)(now_ms() - l.cancel_tick) >= ROW_MENU_QUIET_MS;
}

static void note_cancel(void)
{
    controls_state.learn.cancelled = 1;
    controls_state.learn.cancel_tick = now_ms();
}

int controls_learn_tick(int foreground)
{
    LearnState &l = controls_state.learn;
    if (!l.state) return 0;
    // Losing the foreground drops the capture without noting a cancel, so the row menu's quiet
    // time does not start.
    if (l.row < 0 || l.row >= BINDING_ROWS || !foreground) {
        controls_learn_end();
        return 1;
    }
    int changed = 0;
    int secs = seconds_left();
    if (secs != l.last_countdown) {
        l.last_countdown = secs;
        changed = 1;
    }
    int device = controls_shown_device();
    // Tested before any input is looked at, so the timeout applies to both states.
    if ((int32_t)(now_ms() - l.deadline) >= 0) {
        PadButtonMask stuck = device_is_pad(device) ? input_pad_first_pressed(device) : 0;
        // A pad input still held after the whole wait for release is taken as stuck. It is logged,
        // the held inputs are handed to input_ignore_held, and the same row gets a fresh six
        // seconds, still in state 1. With no such input, or in state 2, the timeout ends the
        // capture.
        if (l.state == 1 && stuck) {
            char name[64], line[160];
            pad_mask_display_name(device, stuck, name, sizeof name);
            std::snprintf(line, sizeof line, "Controls: the pad keeps reporting %s as held: it is left out", name);
            if (controls_host.log_line) controls_host.log_line(line);
            input_ignore_held(device);
            l.deadline = now_ms() + LEARN_TIMEOUT_MS;
            return 1;
        }
        controls_learn_end();
        return 1;
    }
    if (l.state == 1) {
        if (input_any_held(device)) return changed;
        // Input is first read on the following tick, so a capture needs a press made after
        // everything was released.
        l.state = 2;
        return changed;
    }
    // Esc (27) and the right mouse button (2) are tested before the capture below, so they cancel
    // instead of being bound, also while a pad is shown.
    if (key_down(27) || key_down(2)) {
        note_cancel();
        controls_learn_end();
        return 1;
    }
    if (!device_is_pad(device)) {
        int vk = input_first_held_key();
        if (!vk) return changed;
        // The virtual key travels in the mask parameter; the 1 tells the store step to read it as
        // a key.
        controls_learn_store(1, (PadButtonMask)vk);
    } else {
        PadButtonMask m = input_pad_first_pressed(device);
        if (!m) return changed;
        controls_learn_store(0, m);
    }
    return 1;
}

void controls_learn_store(int is_key, PadButtonMask value)
{
    LearnState &l = controls_state.learn;
    int r = l.row;
    if (r < 0 || r >= BINDING_ROWS) return;
    PadBinding &b = controls_state.edit.binding;
    // A second-slot capture falls back to the first slot while that one is empty. With keys[r] at
    // 0, a capture of key 65 with Shift goes to keys[r] and keys2[r] is left alone. Keys and pad
    // buttons are judged separately.
    int first_empty = is_key ? b.keys[r] == 0 : b.buttons[r] == 0;
    if (first_empty) l.second_slot = 0;
    if (l.second_slot) {
        if (is_key) b.keys2[r] = (int32_t)value;
        else b.buttons2[r] = value;
    } else {
        if (is_key) b.keys[r] = (int32_t)value;
        else b.buttons[r] = value;
    }
    // Must run before the next step: beginning another row resets second_slot, which the conflict
    // rules still need to know where the value went.
    controls_resolve_conflicts(r, is_key, value);
    controls_learn_next(r);
}

// msg must be the learn message, because the limit is taken from that buffer's size. Text that
// does not fit is cut and the terminator is kept.
static void add_text(char *msg, const char *text)
{
    size_t used = std::strlen(msg), cap = sizeof controls_state.learn.message - 1;
    if (used >= cap) return;
    std::snprintf(msg + used, cap + 1 - used, "%s", text);
}

// Expects the value to be stored already in row r, in the slot named by second_slot. Removes it
// from the other slot, from the other rows and from the other player's copy, and rebuilds the
// message with one sentence per removal.
void controls_resolve_conflicts(int r, int is_key, PadButtonMask v)
{
    LearnState &l = controls_state.learn;
    char *msg = l.message;
    PadBinding &b = controls_state.edit.binding;
    int device = controls_shown_device();
    char name[64], part[128];
    if (is_key) key_name((int)v, name, sizeof name);
    else pad_mask_display_name(device, v, name, sizeof name);
    msg[0] = 0;
    std::snprintf(part, sizeof part, "%s is now %s %s.", name, l.second_slot ? "also on" : "on", controls_row_name(r));
    add_text(msg, part);

    // The same row: the value lives in one slot only.
    int32_t *k1 = &b.keys[r], *k2 = &b.keys2[r];
    PadButtonMask *m1 = &b.buttons[r], *m2 = &b.buttons2[r];
    int cleared = 0;
    if (is_key) {
        // Capturing key 65 for the second slot while the first also holds 65 empties the first, so
        // a row can end up with only its second slot filled.
        if (l.second_slot && *k1 == (int32_t)v) *k1 = 0, cleared = 1;
        else if (!l.second_slot && *k2 == (int32_t)v) *k2 = 0, cleared = 1;
    } else {
        if (l.second_slot && *m1 == v) *m1 = 0, cleared = 1;
        else if (!l.second_slot && *m2 == v) *m2 = 0, cleared = 1;
    }
    if (cleared) add_text(msg, " It was also the other key of this button: removed there.");

    for (int o = 0; o < BINDING_ROWS; o++) {
        if (o == r) continue;
        // Both slots of a row may hold the value, so each one cleared is recorded and reported by
        // itself.
        int slots[2] = {0, 0};
        if (is_key) {
            if (b.keys[o] == (int32_t)v) b.keys[o] = 0, slots[0] = 1;
            if (b.keys2[o] == (int32_t)v) b.keys2[o] = 0, slots[1] = 1;
        } else {
            if (b.buttons[o] == v) b.buttons[o] = 0, slots[0] = 1;
            if (b.buttons2[o] == v) b.buttons2[o] = 0, slots[1] = 1;
        }
        for (int s : slots)
            if (s) {
                std::snprintf(part, sizeof part, " It was on %s: removed there.", controls_row_name(o));
                add_text(msg, part);
            }
    }

    int other = 1 - controls_state.shown_player;
    PadBinding &ob = controls_state.players[other].binding;
    // The keyboard is shared, so a key is removed from the other player whatever device they use.
    // A pad input clashes only when both players use the same device.
    if (is_key || ob.device_index == device) {
        for (int o = 0; o < BINDING_ROWS; o++) {
            int slots[2] = {0, 0};
            if (is_key) {
                if (ob.keys[o] == (int32_t)v) ob.keys[o] = 0, slots[0] = 1;
                if (ob.keys2[o] == (int32_t)v) ob.keys2[o] = 0, slots[1] = 1;
            } else {
                if (ob.buttons[o] == v) ob.buttons[o] = 0, slots[0] = 1;
                if (ob.buttons2[o] == v) ob.buttons2[o] = 0, slots[1] = 1;
            }
            for (int s : slots)
                if (s) {
                    std::snprintf(part, sizeof part, " It was on Player %d %s: removed there.", other + 1,
                                  binding_row_name(o));
                    // The row is named by binding_row_name here because controls_row_name follows
                    // the shown player's model, which need not be the other player's.
                    add_text(msg, part);
                }
        }
    }

    const char *note = nullptr;
    // A clash with a shortcut only adds a note; both the binding and the shortcut stay. Gamepad
    // hotkeys are looked up only for devices 0 to 3.
    if (is_key) {
        note = hotkey_name_for_key((int)v);
        if (note) {
            std::snprintf(part, sizeof part, " Note: it is also the shortcut \"%s\" (Input > Hotkeys).", note);
            add_text(msg, part);
        }
    } else if (device >= 0 && device <= 3) {
        note = pad_hotkey_name_for_mask(v);
        if (note) {
            std::snprintf(part, sizeof part,
                          " Note: it is also the gamepad hotkey \"%s\" (Controls > Gamepad Hotkeys).", note);
            add_text(msg, part);
        }
    }
}

void controls_learn_next(int row)
{
    LearnState &l = controls_state.learn;
    if (l.auto_assign) {
        // A row not found in the order leaves at at -1, which skips the search and ends Auto
        // Assign.
        int at = -1;
        for (int i = 0; i < BINDING_ROWS; i++)
            if (assign_order[i] == row) at = i;
        // Rows the shown model lacks are passed over: on the two-button model Start is followed by
        // B, as Mode, X, Y, Z and A are not shown.
        for (int i = at + 1; at >= 0 && i < BINDING_ROWS; i++)
            if (controls_model_has_row(controls_state.model, assign_order[i])) {
                controls_learn_end();
                controls_learn_begin(assign_order[i], 0, 1);
                return;
            }
    }
    controls_learn_end();
    l.auto_assign = 0;
}

void controls_row_label(int r, char *out, size_t size)
{
    if (!out || size == 0) return;
    out[0] = 0;
    if (r < 0 || r >= BINDING_ROWS) return;
    const LearnState &l = controls_state.learn;
    // The countdown replaces the binding text only on the row being learned.
    if (l.state && l.row == r) {
        std::snprintf(out, size, "[Waiting %ds]", seconds_left());
        return;
    }
    const PadBinding &b = controls_state.edit.binding;
    int device = controls_shown_device();
    char a[64], c[64];
    if (!device_is_pad(device)) {
        if (b.keys[r]) key_name(b.keys[r], a, sizeof a);
        else std::snprintf(a, sizeof a, "(Unassigned)");
        if (b.keys2[r]) {
            key_name(b.keys2[r], c, sizeof c);
            std::snprintf(out, size, "%s / %s", a, c);
        } else {
            std::snprintf(out, size, "%s", a);
        }
        return;
    }
    // A direction row holding just its own bit (row 0 with mask 1, row 3 with mask 8) on devices 0
    // to 3 gets the combined D-pad and stick label. A second button or any other mask falls
    // through to the ordinary names.
    if (device <= 3 && r <= ROW_RIGHT && b.buttons[r] == ((PadButtonMask)1 << r) && !b.buttons2[r]) {
        const char *dir = binding_row_name(r);
        std::snprintf(out, size, "D-Pad %s / LS %s", dir, dir);
        return;
    }
    pad_mask_display_name(device, b.buttons[r], a, sizeof a);
    if (b.buttons2[r]) {
        pad_mask_display_name(device, b.buttons2[r], c, sizeof c);
        std::snprintf(out, size, "%s / %s", a, c);
    } else {
        std::snprintf(out, size, "%s", a);
    }
}

uint16_t controls_highlight_rows(void)
{
    const PadBinding &b = controls_state.edit.binding;
    int device = controls_shown_device();
    uint16_t lit = 0;
    for (int r = 0; r < BINDING_ROWS; r++) {
        // Keys are checked even when a pad is shown, so a row can light from a key its label does
        // not mention.
        int on = (b.keys[r] && key_down(b.keys[r])) || (b.keys2[r] && key_down(b.keys2[r]));
        if (!on && device_is_pad(device))
            on = (b.buttons[r] && input_pad_input_held(device, b.buttons[r])) ||
                 (b.buttons2[r] && input_pad_input_held(device, b.buttons2[r]));
        if (on) lit |= (uint16_t)(1u << r);
    }
    return lit;
}

// A row bound to the generic Shift, Ctrl or Alt also answers to its left and right keys.
static int key_matches(int bound, int vk)
{
    if (bound == vk) return 1;
    // The match works one way: a row bound to 0x10 answers to 0xA0 and 0xA1, but one bound to 0xA0
    // does not answer to 0xA1.
    if (bound == 0x10) return vk == 0xA0 || vk == 0xA1;
    if (bound == 0x11) return vk == 0xA2 || vk == 0xA3;
    if (bound == 0x12) return vk == 0xA4 || vk == 0xA5;
    return 0;
}

void controls_test_report_text(char *out, size_t size)
{
    if (!out || size == 0) return;
    const PadBinding &b = controls_state.edit.binding;
    char keys[400] = "";
    int n = 0;
    // Starting at 8 leaves out the mouse buttons, and the list stops after six held keys.
    for (int vk = 8; vk <= 254 && n < 6; vk++) {
        // The generic Shift, Ctrl and Alt codes are skipped because their left and right codes are
        // reported too; otherwise one press would be listed twice.
        if (vk == 0x10 || vk == 0x11 || vk == 0x12 || !key_down(vk)) continue;
        char name[64], item[128];
        key_name(vk, name, sizeof name);
        int row = -1;
        // The first matching row in row order is the one named.
        for (int r = 0; r < BINDING_ROWS && row < 0; r++)
            if ((b.keys[r] && key_matches(b.keys[r], vk)) || (b.keys2[r] && key_matches(b.keys2[r], vk))) row = r;
        if (row >= 0) std::snprintf(item, sizeof item, "%s%s (%s)", n ? ", " : "", name, controls_row_name(row));
        else std::snprintf(item, sizeof item, "%s%s (not mapped)", n ? ", " : "", name);
        size_t used = std::strlen(keys);
        std::snprintf(keys + used, sizeof keys - used, "%s", item);
        n++;
    }
    char pad[160] = "";
    // Stays empty for the keyboard, which selects the texts without a pad part below.
    if (device_is_pad(controls_shown_device())) input_pad_held_names(controls_shown_device(), pad, sizeof pad);
    const char *tail = ".  (Test mode: keys do nothing else here.)";
    if (n && pad[0]) std::snprintf(out, size, "Keys: %s.  The pad reports: %s%s", keys, pad, tail);
    else if (n) std::snprintf(out, size, "Keys: %s%s", keys, tail);
    else if (pad[0]) std::snprintf(out, size, "The pad reports: %s%s", pad, tail);
    else
        std::snprintf(out, size,
                      "Test mode: press any key or pad button and its spot lights. Keys do nothing else "
                      "here. Click Test Keys again to leave.");
}
