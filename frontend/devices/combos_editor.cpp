/*
 * Keeps an editable table of button combos, where a row holds a trigger (a key or pad button) and
 * a list of button and pause steps, and converts it to and from one saved text. combos_from_text
 * fills the rows of the shared combo_editor and combos_to_text writes them back, so both must
 * agree on the syntax. Edits act on the selected row; adding a step or changing a hold or pause is
 * undone when the text no longer fits. Edits that return a string give "" for a change made, a
 * message for a refusal and null when nothing was done. Recording a trigger starts with
 * combo_capture_start, after which combo_capture_tick must be called repeatedly until it stores a
 * name or gives up.
 */
#include "combos_editor.h"
#include "input_learn.h"

#include <cctype>
#include <cstdio>
#include <cstring>

ComboEditor combo_editor;

// Milliseconds for hold menu items 2 to 9, so item 4 is entry 2, 1000 ms. Items 0 and 1 are no
// hold and a hold without a time.
const int combo_hold_times[8] = {250, 500, 1000, 1500, 2000, 3000, 5000, 10000};
// Milliseconds for pause menu items 1 to 6; item 0 means no pause.
const int combo_pause_lengths[6] = {70, 150, 250, 500, 1000, 2000};

// The index is the button number kept in a step, and the names are written to the saved text.
// Reordering changes what the numbers mean, and renaming makes read_steps drop steps saved under
// the old name.
static const char *const button_names[12] = {"A",     "B",    "C",  "X",    "Y",    "Z",
                                             "Start", "Mode", "Up", "Down", "Left", "Right"};

// Ties a pad button's mask to the trigger name that is stored and saved. The "Pad:" prefix is what
// is_pad_trigger recognises.
struct PadTrigger {
    const char *name;
    PadButtonMask mask;
};
static const PadTrigger pad_triggers[14] = {
    {"Pad:A", 0x1000},  {"Pad:B", 0x2000},    {"Pad:X", 0x4000},    {"Pad:Y", 0x8000},     {"Pad:LB", 0x0100},
    {"Pad:RB", 0x0200}, {"Pad:LT", 0x10000},  {"Pad:RT", 0x20000},  {"Pad:Back", 0x0020},  {"Pad:Start", 0x0010},
    {"Pad:Up", 0x0001}, {"Pad:Down", 0x0002}, {"Pad:Left", 0x0004}, {"Pad:Right", 0x0008},
};

static const char *const full_message = "The saved combos list is full. Remove an action or a combo to make room.";
static const uint32_t CAPTURE_MS = 6000;

static int same_text(const char *a, const char *b)
{
    for (; *a && *b; a++, b++)
        if (std::tolower((unsigned char)*a) != std::tolower((unsigned char)*b)) return 0;
    // True only when both strings ended together, so "F1" and "F10" differ.
    return *a == *b;
}

// Compares a piece of a longer text, which has no terminator of its own, with a whole name,
// ignoring case.
static int same_span(const char *a, size_t n, const char *name)
{
    size_t len = std::strlen(name);
    if (len != n) return 0;
    for (size_t i = 0; i < n; i++)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)name[i])) return 0;
    return 1;
}

const char *combo_button_name(int button) { return button >= 0 && button < 12 ? button_names[button] : nullptr; }

// Gives 0 and an empty string for a key that has no name here, which is how the capture knows to
// refuse it. Codes map by offset: 0x60 gives "Num0" and 0x7B gives "F12".
int combo_trigger_key_name(int vk, char *out, size_t size)
{
    if (!out || size == 0) return 0;
    out[0] = 0;
    int w = -1;
    if (vk == 0x20) w = std::snprintf(out, size, "Space");
    else if (vk == 0x25) w = std::snprintf(out, size, "Left");
    else if (vk == 0x26) w = std::snprintf(out, size, "Up");
    else if (vk == 0x27) w = std::snprintf(out, size, "Right");
    else if (vk == 0x28) w = std::snprintf(out, size, "Down");
    else if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) w = std::snprintf(out, size, "%c", vk);
    else if (vk >= 0x60 && vk <= 0x69) w = std::snprintf(out, size, "Num%d", vk - 0x60);
    else if (vk >= 0x70 && vk <= 0x7B) w = std::snprintf(out, size, "F%d", vk - 0x70 + 1);
    // snprintf returns the length it wanted, so w >= size means the name was cut. A cut name could
    // pass for another key, such as "F1" for "F12", so it counts as a failure.
    if (w <= 0 || (size_t)w >= size) {
        out[0] = 0;
        return 0;
    }
    return 1;
}

const char *combo_pad_trigger_name(PadButtonMask mask)
{
    for (const PadTrigger &t : pad_triggers)
        if (t.mask == mask) return t.name;
    return nullptr;
}

// Key names are checked by generating the name of each code from 1 to 255 and comparing. Text
// therefore accepts the same key names the capture can produce, with no second list to maintain.
static int trigger_span_valid(const char *s, size_t n)
{
    for (const PadTrigger &t : pad_triggers)
        if (same_span(s, n, t.name)) return 1;
    for (int vk = 1; vk < 256; vk++) {
        char name[16];
        if (combo_trigger_key_name(vk, name, sizeof name) && same_span(s, n, name)) return 1;
    }
    return 0;
}

int combo_trigger_valid(const char *trigger) { return trigger && trigger_span_valid(trigger, std::strlen(trigger)); }

// The length test keeps a bare "Pad:" from counting as a pad trigger.
static int is_pad_trigger(const char *t) { return std::strlen(t) > 4 && same_span(t, 4, "Pad:"); }

// Finds the row that already uses a trigger, ignoring case, or -1. Row except is skipped so that a
// row does not clash with itself; pass an index outside the table to search it whole.
static int trigger_row(const char *trigger, int except)
{
    for (int r = 0; r < COMBO_EDITOR_ROWS; r++)
        if (r != except && combo_editor.rows[r].trigger[0] && same_text(combo_editor.rows[r].trigger, trigger))
            return r;
    return -1;
}

// A decimal number, saturated so bad text cannot overflow.
static int32_t read_number(const char *p, const char *end)
{
    int64_t v = 0;
    while (p < end && std::isdigit((unsigned char)*p)) {
        v = v * 10 + (*p - '0');
        // Clamping inside the loop keeps v * 10 well within 64 bits however many digits follow.
        if (v > 2147483647) v = 2147483647;
        p++;
    }
    return (int32_t)v;
}

// Splits on '+', spaces and tabs, and skips a token it cannot use instead of rejecting the row.
// "A:H250+P150+B" becomes A held 250 ms, a 150 ms pause, then B. Reading stops when the row has
// COMBO_EDITOR_STEPS steps.
static void read_steps(ComboEditorRow &row, const char *p, const char *end)
{
    while (p < end && row.step_count < COMBO_EDITOR_STEPS) {
        while (p < end && (*p == '+' || *p == ' ' || *p == '\t')) p++;
        const char *tok = p;
        while (p < end && *p != '+' && *p != ' ' && *p != '\t') p++;
        size_t n = (size_t)(p - tok);
        // An empty token occurs only when separators end the text; p is then at end and the loop
        // finishes.
        if (n == 0) continue;
        if ((tok[0] == 'P' || tok[0] == 'p') && n > 1 && std::isdigit((unsigned char)tok[1])) {
            // A pause is kept only straight after a button, so a combo never starts with a pause
            // or has two in a row. The pause and remove functions keep the same rule.
            if (row.step_count > 0 && !row.steps[row.step_count - 1].pause) {
                ComboEditorStep &s = row.steps[row.step_count++];
                s = ComboEditorStep{1, 0, 0, read_number(tok + 1, p)};
            }
            continue;
        }
        const char *colon = (const char *)std::memchr(tok, ':', n);
        size_t name_len = colon ? (size_t)(colon - tok) : n;
        int button = -1;
        for (int b = 0; b < 12; b++)
            if (same_span(tok, name_len, button_names[b])) button = b;
        if (button < 0) continue;
        int repeated = 0;
        // A button may appear once in a combo, as in combo_add_step; a later repeat is dropped and
        // the first one stays.
        for (int i = 0; i < row.step_count; i++)
            if (!row.steps[i].pause && row.steps[i].button == button) repeated = 1;
        if (repeated) continue;
        ComboEditorStep s{0, button, 0, 0};
        // "A:Hold" and "A:H" give a hold with ms 0, meaning no set time, while "A:H500" gives 500.
        // Other text after the colon is ignored and leaves a plain press.
        if (colon && colon + 1 < p && (colon[1] == 'H' || colon[1] == 'h')) {
            s.hold = 1;
            if (colon + 2 < p && std::isdigit((unsigned char)colon[2])) s.ms = read_number(colon + 2, p);
        }
        row.steps[row.step_count++] = s;
    }
}

// Empties the table and selects a row; a number outside the table selects none.
void combo_editor_clear(int select)
{
    std::memset(combo_editor.rows, 0, sizeof combo_editor.rows);
    combo_editor.selected = select >= 0 && select < COMBO_EDITOR_ROWS ? select : -1;
}

// Replaces the rows but leaves the selection and any capture alone. Null text gives an empty
// table, and text past COMBO_TEXT_MAX characters is ignored.
void combos_from_text(const char *text)
{
    char buf[COMBO_TEXT_MAX + 1];
    size_t n = 0;
    if (text)
        for (; n < (size_t)COMBO_TEXT_MAX && text[n]; n++)
            buf[n] = (text[n] == '\r' || text[n] == '\n') ? ';' : text[n];
    buf[n] = 0;
    std::memset(combo_editor.rows, 0, sizeof combo_editor.rows);
    const char *p = buf, *end = buf + n;
    // The row number is the position between semicolons, so "F1 = A;;F2 = B" fills rows 0 and 2
    // and leaves row 1 blank.
    for (int r = 0; r < COMBO_EDITOR_ROWS && p <= end; r++) {
        const char *e = (const char *)std::memchr(p, ';', (size_t)(end - p));
        if (!e) e = end;
        const char *eq = (const char *)std::memchr(p, '=', (size_t)(e - p));
        if (eq) {
            const char *a = p, *b = eq;
            while (a < b && (*a == ' ' || *a == '\t')) a++;
            while (b > a && (b[-1] == ' ' || b[-1] == '\t')) b--;
            size_t len = (size_t)(b - a);
            char trig[COMBO_TRIGGER_MAX + 1];
            if (len > 0 && len <= (size_t)COMBO_TRIGGER_MAX && trigger_span_valid(a, len)) {
                std::memcpy(trig, a, len);
                trig[len] = 0;
                // When two rows name the same trigger, the earlier one keeps it and the later row
                // stays blank.
                if (trigger_row(trig, r) < 0) {
                    ComboEditorRow &row = combo_editor.rows[r];
                    std::memcpy(row.trigger, trig, len + 1);
                    read_steps(row, eq + 1, e);
                }
            }
        }
        if (e == end) break;
        p = e + 1;
    }
}

// Appends to out within cap; 0 when it does not fit.
static int append(char *out, size_t cap, size_t &used, const char *s)
{
    size_t n = std::strlen(s);
    // The >= leaves room for the terminator: with cap 10 and 6 used, 3 characters fit and 4 do
    // not. A refused string leaves out unchanged.
    if (used + n >= cap) return 0;
    std::memcpy(out + used, s, n + 1);
    used += n;
    return 1;
}

// Writes seconds with one decimal, or two when ms is not a multiple of 100: 1500 gives "1.5", 250
// gives "0.25" and 70 gives "0.07". Further digits are cut, not rounded.
void hold_time_text(int ms, char *out, size_t size)
{
    if (!out || size == 0) return;
    if (ms < 0) ms = 0;
    if (ms % 100) std::snprintf(out, size, "%d.%02d", ms / 1000, ms % 1000 / 10);
    else std::snprintf(out, size, "%d.%d", ms / 1000, ms % 1000 / 100);
}

// With display set the text is for reading, as in "A(Hold 0.25s)+Pause 0.15s+B"; without it, it is
// the saved form "A:H250+P150+B", which read_steps must be able to parse.
void combo_steps_text(int r, int display, char *out, size_t size)
{
    if (!out || size == 0) return;
    out[0] = 0;
    if (r < 0 || r >= COMBO_EDITOR_ROWS) return;
    const ComboEditorRow &row = combo_editor.rows[r];
    char buf[640];
    size_t used = 0;
    buf[0] = 0;
    for (int i = 0; i < row.step_count; i++) {
        const ComboEditorStep &s = row.steps[i];
        char step[64], secs[24];
        const char *name = combo_button_name(s.button);
        if (!name) name = "A";
        if (s.pause) {
            if (display) {
                hold_time_text(s.ms, secs, sizeof secs);
                std::snprintf(step, sizeof step, "Pause %ss", secs);
            } else {
                std::snprintf(step, sizeof step, "P%d", s.ms);
            }
        } else if (s.hold && s.ms) {
            hold_time_text(s.ms, secs, sizeof secs);
            if (display) std::snprintf(step, sizeof step, "%s(Hold %ss)", name, secs);
            else std::snprintf(step, sizeof step, "%s:H%d", name, s.ms);
        } else if (s.hold) {
            std::snprintf(step, sizeof step, display ? "%s(Hold)" : "%s:Hold", name);
        } else {
            std::snprintf(step, sizeof step, "%s", name);
        }
        if ((i && !append(buf, sizeof buf, used, "+")) || !append(buf, sizeof buf, used, step)) break;
    }
    std::snprintf(out, size, "%s", buf);
}

// Returns 0 and leaves out untouched when the text exceeds COMBO_TEXT_MAX or the given buffer.
// text_fits relies on this to test an edit.
int combos_to_text(char *out, size_t size)
{
    char text[1700];
    size_t used = 0;
    text[0] = 0;
    for (int r = 0; r < COMBO_EDITOR_ROWS; r++) {
        const ComboEditorRow &row = combo_editor.rows[r];
        if (row.trigger[0]) {
            char steps[640];
            combo_steps_text(r, 0, steps, sizeof steps);
            // The appends below ignore their result, so this check stops early and keeps over 100
            // bytes of the buffer for the trigger and separators.
            if (used + std::strlen(steps) >= 1580) return 0;
            append(text, sizeof text, used, row.trigger);
            append(text, sizeof text, used, " = ");
            append(text, sizeof text, used, steps);
        }
        // Blank rows still get a separator so that later rows keep their number when read back.
        // Those at the end carry nothing and are trimmed before the length is tested.
        if (r < COMBO_EDITOR_ROWS - 1) append(text, sizeof text, used, ";");
    }
    while (used > 0 && text[used - 1] == ';') text[--used] = 0;
    if (used > (size_t)COMBO_TEXT_MAX || !out || size <= used) return 0;
    std::memcpy(out, text, used + 1);
    return 1;
}

// A trial run into a buffer of the largest saved size; the result is thrown away.
static int text_fits(void)
{
    char text[COMBO_TEXT_MAX + 1];
    return combos_to_text(text, sizeof text);
}

void combo_trigger_list_text(int r, char *out, size_t size)
{
    if (!out || size == 0) return;
    out[0] = 0;
    if (r < 0 || r >= COMBO_EDITOR_ROWS) return;
    const char *t = combo_editor.rows[r].trigger;
    if (!t[0]) return;
    if (is_pad_trigger(t)) std::snprintf(out, size, "Gamepad %s", t + 4);
    else std::snprintf(out, size, "Key %s", t);
}

// The order matters: a refusal hides the countdown, and the countdown hides the stored trigger. A
// refusal stays up until the capture stops or starts again.
void combo_trigger_label_text(char *out, size_t size)
{
    if (!out || size == 0) return;
    const ComboTriggerCapture &c = combo_editor.capture;
    if (c.refusal) std::snprintf(out, size, "%s", c.refusal);
    else if (c.on) std::snprintf(out, size, "[Waiting %ds]", c.seconds_shown);
    else if (combo_editor.selected < 0) std::snprintf(out, size, "Trigger");
    else if (!combo_editor.rows[combo_editor.selected].trigger[0])
        std::snprintf(out, size, "Click here, then press a key or pad button");
    else combo_trigger_list_text(combo_editor.selected, out, size);
}

static ComboEditorRow *selected_row(void)
{
    int s = combo_editor.selected;
    return s >= 0 && s < COMBO_EDITOR_ROWS ? &combo_editor.rows[s] : nullptr;
}

// Hold and remove act on this step, even when a pause follows it. -1 means the row has no button
// steps.
static int last_button_step(const ComboEditorRow &row)
{
    for (int i = row.step_count - 1; i >= 0; i--)
        if (!row.steps[i].pause) return i;
    return -1;
}

// Tells which controls apply: steps need a trigger first, while hold, pause and remove need at
// least one button step.
ComboButtonsState combo_buttons_state(void)
{
    ComboButtonsState st{0, 0, 0, 0, 0, 0};
    const ComboEditorRow *row = selected_row();
    if (!row) return st;
    int buttons = last_button_step(*row) >= 0;
    st.trigger = 1;
    st.steps = row->trigger[0] != 0;
    st.hold = st.pause = st.remove_last = buttons;
    st.delete_combo = row->trigger[0] != 0 || buttons;
    return st;
}

// Keeps an edit only when the combos text still fits.
static const char *keep_if_fits(const ComboEditorRow &before)
{
    // Call this after the edit, with the selection unchanged since before was copied; otherwise
    // the old contents would go back into the wrong row.
    if (text_fits()) return "";
    *selected_row() = before;
    return full_message;
}

const char *combo_add_step(int button)
{
    ComboEditorRow *row = selected_row();
    if (!row) return "Click a row in the list first.";
    if (!row->trigger[0]) return "Click the Trigger button first and press the key or pad button to use.";
    if (button < 0 || button >= 12) return nullptr;
    for (int i = 0; i < row->step_count; i++)
        if (!row->steps[i].pause && row->steps[i].button == button) return "That button is already in this combo.";
    if (row->step_count >= COMBO_EDITOR_STEPS) return "This combo is full.";
    ComboEditorRow before = *row;
    row->steps[row->step_count++] = ComboEditorStep{0, button, 0, 0};
    return keep_if_fits(before);
}

// Returns the menu item to check for the last button, or -1 without one. A hold of 1000 ms is
// entry 2 of the times, so item 4.
int combo_hold_checked(void)
{
    const ComboEditorRow *row = selected_row();
    int i = row ? last_button_step(*row) : -1;
    if (i < 0) return -1;
    const ComboEditorStep &s = row->steps[i];
    if (!s.hold) return 0;
    if (s.ms == 0) return 1;
    for (int k = 0; k < 8; k++)
        if (combo_hold_times[k] == s.ms) return 2 + k;
    return 10;  // a time not in the menu: nothing checked
}

const char *combo_hold_choose(int item)
{
    ComboEditorRow *row = selected_row();
    int i = row ? last_button_step(*row) : -1;
    if (i < 0 || item < 0 || item > 9) return nullptr;
    ComboEditorRow before = *row;
    ComboEditorStep &s = row->steps[i];
    s.hold = item != 0;
    s.ms = item >= 2 ? combo_hold_times[item - 2] : 0;
    return keep_if_fits(before);
}

int combo_pause_checked(void)
{
    const ComboEditorRow *row = selected_row();
    if (!row || last_button_step(*row) < 0) return -1;
    // The test above found a button step, so step_count is at least 1 and the index is valid.
    const ComboEditorStep &s = row->steps[row->step_count - 1];
    if (s.pause)
        for (int k = 0; k < 6; k++)
            if (combo_pause_lengths[k] == s.ms) return 1 + k;
    return 0;
}

// Item 0 removes a pause at the end; items 1 to 6 change the one already there or add one.
// Changing in place keeps two pauses from standing together.
const char *combo_pause_choose(int item)
{
    ComboEditorRow *row = selected_row();
    if (!row || last_button_step(*row) < 0 || item < 0 || item > 6) return nullptr;
    ComboEditorRow before = *row;
    ComboEditorStep *last = &row->steps[row->step_count - 1];
    if (item == 0) {
        if (!last->pause) return nullptr;  // nothing to remove
        row->step_count--;
    } else if (last->pause) {
        last->ms = combo_pause_lengths[item - 1];
    } else {
        if (row->step_count >= COMBO_EDITOR_STEPS) return "This combo is full.";
        row->steps[row->step_count++] = ComboEditorStep{1, 0, 0, combo_pause_lengths[item - 1]};
    }
    return keep_if_fits(before);
}

void combo_remove_last(void)
{
    ComboEditorRow *row = selected_row();
    if (!row) return;
    int i = last_button_step(*row);
    if (i < 0) return;
    // Cutting at i drops the button and any pause after it, and the loop then drops the pause
    // before it. A+P150+B+P70 is cut to A+P150 and ends as A.
    row->step_count = i;
    while (row->step_count > 0 && row->steps[row->step_count - 1].pause) row->step_count--;
}

// Blanks the trigger and steps in place; the other rows keep their numbers and the selection
// stays.
const char *combo_delete(void)
{
    ComboEditorRow *row = selected_row();
    if (!row) return nullptr;
    std::memset(row, 0, sizeof *row);
    return "";
}

const char *combo_store_trigger(const char *trigger)
{
    // Static because the caller receives a pointer to it; the next clash overwrites the text.
    static char message[80];
    ComboEditorRow *row = selected_row();
    if (!row || !trigger || !trigger[0]) return nullptr;
    int other = trigger_row(trigger, combo_editor.selected);
    if (other >= 0) {
        std::snprintf(message, sizeof message, "Row %d already uses that trigger. Choose another.", other + 1);
        return message;
    }
    // Only the trigger is replaced, so steps already in the row are kept.
    std::snprintf(row->trigger, sizeof row->trigger, "%s", trigger);
    return "";
}

static uint32_t capture_now(void)
{
    const InputHost *h = input_host();
    return h && h->now_ms ? h->now_ms() : 0;
}

static int key_held(int vk)
{
    const InputHost *h = input_host();
    return h && h->key_down && h->key_down(vk);
}

void combo_capture_start(void)
{
    ComboTriggerCapture &c = combo_editor.capture;
    c.on = 1;
    // Whatever is already held must be let go first, so a key still down from before is not taken
    // as the trigger.
    c.wait_release = 1;
    c.seconds_shown = 6;
    c.deadline = capture_now() + CAPTURE_MS;
    c.refusal = nullptr;
}

void combo_capture_stop(void)
{
    combo_editor.capture.on = 0;
    combo_editor.capture.refusal = nullptr;
}

static int pads_hold_anything(void)
{
    for (int pad = 0; pad < INPUT_XINPUT_SLOTS; pad++)
        if (input_pad_first_pressed(pad)) return 1;
    return 0;
}

// Returns null while waiting and when the capture ends without a trigger; otherwise it returns the
// result of combo_store_trigger. Losing the foreground or running out of time ends the wait.
const char *combo_capture_tick(int foreground)
{
    ComboTriggerCapture &c = combo_editor.capture;
    if (!c.on) return nullptr;
    uint32_t now = capture_now();
    // The signed difference stays right when the 32-bit clock wraps: deadline 0x100 and now
    // 0xFFFFFF00 leave 512 ms.
    int32_t left = (int32_t)(c.deadline - now);
    if (!foreground || left <= 0) {
        combo_capture_stop();
        return nullptr;
    }
    // Rounds up, so 5001 ms shows 6 and the last millisecond still shows 1.
    c.seconds_shown = (left + 999) / 1000;
    if (c.wait_release) {
        // Keys and pads must be idle together for one tick; reading starts on the next one.
        if (key_held(27) || input_first_held_key() || pads_hold_anything()) return nullptr;
        c.wait_release = 0;
        return nullptr;
    }
    // Tested before any trigger is read, so these two codes cancel instead of being stored or
    // refused. cancel_tick is set only here, not on a timeout.
    if (key_held(27) || key_held(2)) {
        c.cancel_tick = now;
        combo_capture_stop();
        return nullptr;
    }
    char name[COMBO_TRIGGER_MAX + 1];
    // A held key wins over the pads, which are read only when no key is down.
    int vk = input_first_held_key();
    if (vk) {
        if (!combo_trigger_key_name(vk, name, sizeof name)) {
            c.refusal = "That key cannot be used - press another";
            // The capture stays on with its old deadline, but the refused key must be released
            // before another is read. Without this the same key would be refused again on each
            // tick.
            c.wait_release = 1;
            return nullptr;
        }
    } else {
        const char *pad_name = nullptr;
        PadButtonMask held = 0;
        // Stops at the first pad with something held, so a later pad cannot overwrite its mask.
        for (int pad = 0; pad < INPUT_XINPUT_SLOTS && !held; pad++) held = input_pad_first_pressed(pad);
        if (!held) return nullptr;
        pad_name = combo_pad_trigger_name(held);
        if (!pad_name) {
            c.refusal = "That button cannot be used - press another";
            c.wait_release = 1;
            return nullptr;
        }
        std::snprintf(name, sizeof name, "%s", pad_name);
    }
    combo_capture_stop();
    // The selection may have been cleared during the wait, which leaves no row to store into.
    if (combo_editor.selected < 0) return nullptr;
    return combo_store_trigger(name);
}
