/*
 * Keeps a fixed table of program actions and turns the key codes assigned to them into display
 * texts, accelerator entries, menu texts and a help list. A row index links the table to
 * hotkey_settings.keys, which the other functions read afresh on each call, so a changed key takes
 * effect without a rebuild here. Keys that need press detection are polled instead, with was-down
 * marks kept between calls. The slot polls consult the accelerator list so that one press is not
 * answered twice. The two edit functions work only on the key array passed in and leave
 * hotkey_settings alone.
 */
#include "hotkeys.h"

#include <cstdio>
#include <cstring>

#include "base/command_ids.h"

// Starts zeroed, which means no row has a key until keys is filled, for example by
// hotkey_set_defaults.
HotkeySettings hotkey_settings;
HotkeyHost hotkey_host;

namespace {

// One row of the table. key is the default; the key in use is hotkey_settings.keys at the same
// index.
struct HotkeyAction {
    const char *name;
    int command;
    int key;
};

constexpr int C = HOTKEY_CTRL, S = HOTKEY_SHIFT, A = HOTKEY_ALT;
// Virtual key of a function key: F(1) is 112 and F(12) is 123.
constexpr int F(int n) { return 111 + n; }

// The order matters: saved keys are matched by index, and the code below relies on rows 5, 10-19,
// 22-31 and 44. Two rows may share a command to give it a second key, as the Pause rows do; such
// rows are joined in texts and do not clash with each other.
const HotkeyAction actions[HOTKEY_COUNT] = {
    {"Keyboard Shortcuts", CMD_SHORTCUTS, F(1)},
    {"Open Game", CMD_OPEN_GAME, C | 'O'},
    {"Game Folder", CMD_GAME_FOLDER, C | 'R'},
    {"Pause and Resume", CMD_PAUSE, F(2)},
    {"Pause and Resume (Second Key)", CMD_PAUSE, 19},
    {"Advance One Frame While Paused", CMD_FRAME_ADVANCE, 220},
    {"Stop", CMD_STOP, F(3)},
    {"Reset", CMD_RESET, F(4)},
    {"Hard Reset", CMD_HARD_RESET, C | F(4)},
    {"Load State (Current Slot)", CMD_LOAD_CURRENT_SLOT, F(8)},
    {"Load State from Slot 0", CMD_LOAD_SLOT_0, '0'},
    {"Load State from Slot 1", CMD_LOAD_SLOT_1, '1'},
    {"Load State from Slot 2", CMD_LOAD_SLOT_2, '2'},
    {"Load State from Slot 3", CMD_LOAD_SLOT_3, '3'},
    {"Load State from Slot 4", CMD_LOAD_SLOT_4, '4'},
    {"Load State from Slot 5", CMD_LOAD_SLOT_5, '5'},
    {"Load State from Slot 6", CMD_LOAD_SLOT_6, '6'},
    {"Load State from Slot 7", CMD_LOAD_SLOT_7, '7'},
    {"Load State from Slot 8", CMD_LOAD_SLOT_8, '8'},
    {"Load State from Slot 9", CMD_LOAD_SLOT_9, '9'},
    {"Undo Load State", CMD_UNDO_LOAD_STATE, C | F(8)},
    {"Save State (Current Slot)", CMD_SAVE_CURRENT_SLOT, F(5)},
    {"Save State to Slot 0", CMD_SAVE_SLOT_0, S | '0'},
    {"Save State to Slot 1", CMD_SAVE_SLOT_1, S | '1'},
    {"Save State to Slot 2", CMD_SAVE_SLOT_2, S | '2'},
    {"Save State to Slot 3", CMD_SAVE_SLOT_3, S | '3'},
    {"Save State to Slot 4", CMD_SAVE_SLOT_4, S | '4'},
    {"Save State to Slot 5", CMD_SAVE_SLOT_5, S | '5'},
    {"Save State to Slot 6", CMD_SAVE_SLOT_6, S | '6'},
    {"Save State to Slot 7", CMD_SAVE_SLOT_7, S | '7'},
    {"Save State to Slot 8", CMD_SAVE_SLOT_8, S | '8'},
    {"Save State to Slot 9", CMD_SAVE_SLOT_9, S | '9'},
    {"Undo Save State", CMD_UNDO_SAVE_STATE, C | F(5)},
    {"Previous Slot", CMD_PREVIOUS_SLOT, F(6)},
    {"Next Slot", CMD_NEXT_SLOT, F(7)},
    {"Fast Forward (Hold)", CMD_FAST_FORWARD, 9},
    {"Rewind (Hold)", CMD_REWIND, 8},
    {"Game Speed: Slower", CMD_SPEED_SLOWER, C | 189},
    {"Game Speed: Normal", CMD_SPEED_NORMAL, C | '0'},
    {"Game Speed: Faster", CMD_SPEED_FASTER, C | 187},
    {"Run-Ahead: Off, 1 Frame, 2 Frames", CMD_RUN_AHEAD_CYCLE, C | 'E'},
    {"Hide / Show All Bars", CMD_HIDE_ALL_BARS, C | 'H'},
    {"Show / Hide the Search Bar", CMD_SEARCH_BAR_TOGGLE, C | 'F'},
    {"Fullscreen", CMD_FULLSCREEN, A | 13},
    {"Leave Fullscreen", CMD_LEAVE_FULLSCREEN, 27},
    {"Show / Hide the Frame Rate", CMD_SHOW_FPS, C | 'T'},
    {"Mute", CMD_MUTE_ALL, C | 'M'},
    {"Mute FM Sound", CMD_MUTE_FM, C | 'N'},
    {"Mute PSG Sound", CMD_MUTE_PSG, C | 'B'},
    {"Mute DAC Sound", CMD_MUTE_DAC, C | 'L'},
    {"Mute PWM Sound", CMD_MUTE_PWM, C | 'K'},
    {"Mute CD Audio", CMD_MUTE_CDDA, C | 'J'},
    {"Console Model (Audio): Default", CMD_CONSOLE_MODEL_DEFAULT, C | S | '3'},
    {"Console Model (Audio): Model 1", CMD_CONSOLE_MODEL_1, C | S | '1'},
    {"Console Model (Audio): Model 2", CMD_CONSOLE_MODEL_2, C | S | '2'},
    {"Pause Menu", CMD_PAUSE_MENU, C | 'P'},
    {"Cheats", CMD_CHEATS, C | 'C'},
    {"Record Animated GIF", CMD_RECORD_GIF, C | F(12)},
    {"Record Video + Audio", CMD_RECORD_VIDEO, S | F(11)},
    {"Record Audio Only", CMD_RECORD_AUDIO, C | F(11)},
    {"Record VGM File", CMD_RECORD_VGM, S | F(10)},
    {"Stop Recording", CMD_STOP_RECORDING, A | F(11)},
    {"Save a Screenshot", CMD_SCREENSHOT, F(12)},
    {"Sega Pico Storyware: Previous Page", CMD_STORYWARE_PREVIOUS_PAGE, 33},
    {"Sega Pico Storyware: Next Page", CMD_STORYWARE_NEXT_PAGE, 34},
};

// Indexes into actions; they must be changed with the table when a row is inserted or removed
// before them.
constexpr int ROW_FRAME_ADVANCE = 5;
constexpr int ROW_LEAVE_FULLSCREEN = 44;
constexpr int VK_SHIFT_KEY = 16, VK_CONTROL_KEY = 17, VK_ALT_KEY = 18;

bool in_table(int row) { return row >= 0 && row < HOTKEY_COUNT; }

// Appends text to out (size bytes in all); 0 when it does not fit, out unchanged then.
int append(char *out, int size, const char *text)
{
    // The + 1 counts the terminator: "Ctrl" plus "+F5" needs 4 + 3 + 1 = 8 bytes. out must already
    // hold a terminated string.
    size_t used = std::strlen(out), n = std::strlen(text);
    if (used + n + 1 > (size_t)size) return 0;
    std::memcpy(out + used, text, n + 1);
    return 1;
}

// Joins the keys of every row of the command with " / ".
void keys_of_command(int command, char *out, int size)
{
    out[0] = 0;
    for (int row = 0; row < HOTKEY_COUNT; row++) {
        int key = hotkey_settings.keys[row];
        // Rows without a virtual key are skipped, so a cleared second key leaves no stray
        // separator. With the defaults CMD_PAUSE gives "F2 / Pause".
        if (actions[row].command != command || !(key & 0xFFFF)) continue;
        char text[64];
        hotkey_key_text(key, text, sizeof text);
        if (out[0] && !append(out, size, " / ")) return;
        if (!append(out, size, text)) return;
    }
}

// The ten slot rows from first on hold the digits 0-9 with the same modifiers.
bool slot_rows_folded(int first)
{
    // The first row sets the modifiers the other nine must share. A cleared first row gives 0,
    // which differs from '0', so a true result also means that all ten rows have a key.
    int mods = hotkey_settings.keys[first] & ~0xFFFF;
    for (int i = 0; i < 10; i++)
        if (hotkey_settings.keys[first + i] != (mods | ('0' + i))) return false;
    return true;
}

}  // namespace

int hotkey_count(void) { return HOTKEY_COUNT; }
const char *hotkey_name(int row) { return in_table(row) ? actions[row].name : ""; }
int hotkey_default_key(int row) { return in_table(row) ? actions[row].key : 0; }
int hotkey_command(int row) { return in_table(row) ? actions[row].command : 0; }

void hotkey_ini_key(int row, char *out, int size)
{
    if (!out || size <= 0) return;
    out[0] = 0;
    if (!in_table(row)) return;
    int earlier = 0;
    for (int r = 0; r < row; r++)
        if (actions[r].command == actions[row].command) earlier++;
    // The name is built from the command and the number of earlier rows with it, not from the row
    // index, so moving unrelated rows keeps it valid. The two Pause rows end in _0 and _1;
    // swapping them would swap their saved keys.
    std::snprintf(out, (size_t)size, "cmd%d_%d", actions[row].command, earlier);
}

void hotkey_set_defaults(int32_t keys[HOTKEY_COUNT])
{
    for (int row = 0; row < HOTKEY_COUNT; row++) keys[row] = actions[row].key;
}

int hotkey_key_for_command(int command)
{
    if (hotkey_settings.disabled) return 0;
    // Only the first row with the command counts, even when it has no key; for CMD_PAUSE the
    // second key is not looked at. The result includes the modifier bits.
    for (int row = 0; row < HOTKEY_COUNT; row++)
        if (actions[row].command == command) return hotkey_settings.keys[row];
    return 0;
}

int hotkey_frame_advance_key(void) { return hotkey_settings.disabled ? 0 : hotkey_settings.keys[ROW_FRAME_ADVANCE]; }

const char *hotkey_name_for_key(int key)
{
    // Cleared rows hold 0, so without this test a key of 0 would match the first of them. The
    // comparison below is exact, modifiers included.
    if (hotkey_settings.disabled || !(key & 0xFFFF)) return nullptr;
    for (int row = 0; row < HOTKEY_COUNT; row++)
        if (hotkey_settings.keys[row] == key) return actions[row].name;
    return nullptr;
}

void hotkey_key_text(int key, char *out, int size)
{
    if (!out || size <= 0) return;
    out[0] = 0;
    int vk = key & 0xFFFF;
    if (!vk) return;
    // The three prefixes take at most 15 characters and name at most 47, so the result fits here
    // and in the 64-byte buffers of the callers.
    char text[96] = "";
    if (key & HOTKEY_CTRL) std::strcat(text, "Ctrl+");
    if (key & HOTKEY_SHIFT) std::strcat(text, "Shift+");
    if (key & HOTKEY_ALT) std::strcat(text, "Alt+");
    static const struct {
        int vk;
        const char *name;
    } named[] = {
        {8, "Backspace"},  {9, "Tab"},     {13, "Enter"}, {19, "Pause"}, {27, "Esc"}, {32, "Space"}, {33, "Page Up"},
        {34, "Page Down"}, {35, "End"},    {36, "Home"},  {37, "Left"},  {38, "Up"},  {39, "Right"}, {40, "Down"},
        {45, "Insert"},    {46, "Delete"}, {188, ","},    {190, "."},    {191, "/"},  {220, "\\"},
    };
    char name[48] = "";
    for (const auto &n : named)
        if (n.vk == vk) std::snprintf(name, sizeof name, "%s", n.name);
    // Keys outside the list are tried as a digit or letter, whose virtual key equals its character
    // code, then as F1-F24 (112-135), then through the host. "Key 189" and the like is the last
    // resort when the host is absent, returns 0 or leaves the name empty.
    if (!name[0]) {
        if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) name[0] = (char)vk, name[1] = 0;
        else if (vk >= 112 && vk <= 135) std::snprintf(name, sizeof name, "F%d", vk - 111);
        else if (!hotkey_host.key_name || !hotkey_host.key_name(vk, name, (int)sizeof name) || !name[0])
            std::snprintf(name, sizeof name, "Key %d", vk);
    }
    std::strcat(text, name);
    std::snprintf(out, (size_t)size, "%s", text);
}

void hotkey_text_for_command(int command, char *out, int size)
{
    // Gives the assigned keys even while shortcuts are disabled, unlike hotkey_menu_text.
    if (!out || size <= 0) return;
    keys_of_command(command, out, size);
}

void hotkey_help_text(char *out, int size)
{
    if (!out || size <= 0) return;
    out[0] = 0;
    for (int row = 0; row < HOTKEY_COUNT; row++) {
        int command = actions[row].command;
        bool listed = false;
        // A command is listed once, at its first row; keys_of_command then collects the keys of
        // its later rows too.
        for (int r = 0; r < row; r++)
            if (actions[r].command == command) listed = true;
        if (listed) continue;
        char line[400];
        // Rows 10 and 22 are the first load and save slot rows. If their keys no longer follow the
        // digits, each slot gets a line of its own.
        if ((row == 10 || row == 22) && slot_rows_folded(row)) {
            char first[64];
            hotkey_key_text(hotkey_settings.keys[row], first, sizeof first);
            // The folded check guarantees that the text ends in the digit 0. Cutting it turns
            // "Shift+0" into "Shift+", and the format adds "0-9".
            first[std::strlen(first) - 1] = 0;
            std::snprintf(line, sizeof line, "%s\t%s0-9\r\n",
                          row == 10 ? "Load State from Slot 0-9" : "Save State to Slot 0-9", first);
            // A line that does not fit is dropped whole, as append leaves out unchanged.
            append(out, size, line);
            // Together with the loop's own increment this skips all ten slot rows, for example
            // from 10 to 20.
            row += 9;
            continue;
        }
        char keys[300];
        keys_of_command(command, keys, sizeof keys);
        if (!keys[0]) continue;
        std::snprintf(line, sizeof line, "%s\t%s\r\n", actions[row].name, keys);
        append(out, size, line);
    }
}

int hotkey_accelerators(HotkeyAccelerator *out, int max)
{
    if (max > HOTKEY_MAX_ACCELERATORS) max = HOTKEY_MAX_ACCELERATORS;
    int n = 0;
    for (int row = 0; row < HOTKEY_COUNT && n < max; row++) {
        int key = hotkey_settings.keys[row], command = actions[row].command;
        if (!(key & 0xFFFF)) continue;
        // With shortcuts disabled only Leave Fullscreen keeps its entry. Otherwise the hold keys
        // and frame advance are left out, so they do not also arrive as commands.
        if (hotkey_settings.disabled
                ? row != ROW_LEAVE_FULLSCREEN
                : (command == CMD_REWIND || command == CMD_FAST_FORWARD || command == CMD_FRAME_ADVANCE))
            continue;
        HotkeyAccelerator &a = out[n++];
        // Ctrl+Shift+3 becomes 1 + 4 + 8 = 13 with key 51.
        a.flags = 1 | ((key & HOTKEY_SHIFT) ? 4 : 0) | ((key & HOTKEY_CTRL) ? 8 : 0) | ((key & HOTKEY_ALT) ? 16 : 0);
        a.key = (uint16_t)(key & 0xFFFF);
        a.command = (uint16_t)command;
    }
    return n;
}

int hotkey_menu_text(const char *item_text, int command, char *out, int size)
{
    bool owned = false;
    for (const HotkeyAction &a : actions)
        if (a.command == command) owned = true;
    // Items whose command is not in the table are reported with 0, so the caller can leave their
    // text alone.
    if (!owned || !out || size <= 0) return 0;
    char keys[300] = "";
    if (!hotkey_settings.disabled) keys_of_command(command, keys, sizeof keys);
    // Working on a copy lets out be the same buffer as item_text. Cutting at the tab replaces the
    // old shortcut instead of adding a second one, and while shortcuts are disabled the item ends
    // up without any.
    char text[160];
    std::snprintf(text, sizeof text, "%s", item_text ? item_text : "");
    if (char *tab = std::strchr(text, '\t')) *tab = 0;
    if (keys[0]) std::snprintf(out, (size_t)size, "%s\t%s", text, keys);
    else std::snprintf(out, (size_t)size, "%s", text);
    return 1;
}

// Polls ----------------------------------------------------------------------------

namespace {
// What the previous polls saw, so that a held key or button counts as one press. digit_down is
// shared by the save and load polls.
int frame_advance_down, fast_forward_down, pause_menu_bits, digit_down[10];

// The modifier bits are dropped: a polled key counts by its virtual key alone, whatever modifiers
// it was assigned with.
int key_held_now(int key) { return input_key_held(key & 0xFFFF, hotkey_keys_accepted()); }

// Every button of the mask must be held, others may be too. An empty mask is an unbound row and
// must not match, though (held & 0) == 0 would.
bool mask_matches(PadButtonMask held, PadButtonMask mask) { return mask && (held & mask) == mask; }
}  // namespace

int hotkey_keys_accepted(void)
{
    if (input_window_focused) return 1;
    const InputHost *h = input_host();
    return h && h->storyware_is_foreground && h->storyware_is_foreground();
}

void hotkey_polls_reset(void)
{
    // A key still held after this counts as a new press at the next poll.
    frame_advance_down = fast_forward_down = pause_menu_bits = 0;
    std::memset(digit_down, 0, sizeof digit_down);
}

int hotkey_poll_frame_advance(void)
{
    int fired = 0;
    int key = hotkey_frame_advance_key();
    if (key & 0xFFFF) {
        int down = key_held_now(key);
        if (down && !frame_advance_down) fired = 1;
        frame_advance_down = down;
    }
    // A new press of the fast forward key also counts as a frame advance. Both keys are examined
    // before returning so that both marks stay current; two presses in one poll still give 1.
    key = hotkey_key_for_command(CMD_FAST_FORWARD);
    if (key & 0xFFFF) {
        int down = key_held_now(key);
        if (down && !fast_forward_down) fired = 1;
        fast_forward_down = down;
    }
    return fired;
}

int hotkey_poll_pause_menu(void)
{
    const PadBinding &p1 = input_settings.players[0];
    int device = p1.device_index;
    int bits = 0;
    if (device >= 0 && device <= 11) {
        PadButtonMask held = input_device_mask_now(device, input_slot_dead_zone(0));
        // Devices 0-3 have their up and down bits at the bottom of the mask, devices 4-11 have
        // them 24 bits higher.
        int shift = device <= 3 ? 0 : 24;
        if (held & ((PadButtonMask)1 << shift)) bits |= 1;
        if (held & ((PadButtonMask)2 << shift)) bits |= 2;
        // Confirm is A or Start and back is B, each through either of player 1's two bindings, so
        // remapped pads work as the player set them.
        if (mask_matches(held, p1.buttons[ROW_A]) || mask_matches(held, p1.buttons2[ROW_A]) ||
            mask_matches(held, p1.buttons[ROW_START]) || mask_matches(held, p1.buttons2[ROW_START]))
            bits |= 4;
        if (mask_matches(held, p1.buttons[ROW_B]) || mask_matches(held, p1.buttons2[ROW_B])) bits |= 8;
    }
    // Only bits that were clear last time are reported: with 1 before and 5 now the result is 4. A
    // device index outside 0-11 gives no bits and so clears the marks.
    int fresh = bits & ~pause_menu_bits;
    pause_menu_bits = bits;
    return fresh;
}

int hotkey_key_is_accelerator(int key)
{
    if (!(key & 0xFFFF)) return 0;
    HotkeyAccelerator table[HOTKEY_MAX_ACCELERATORS];
    int n = hotkey_accelerators(table, HOTKEY_MAX_ACCELERATORS);
    for (int i = 0; i < n; i++) {
        // Rebuilds the key code from the entry's flags, the reverse of hotkey_accelerators, so
        // that modifiers must match exactly. Polled keys such as fast forward are not in the list
        // and give 0.
        int code = table[i].key | ((table[i].flags & 8) ? HOTKEY_CTRL : 0) | ((table[i].flags & 4) ? HOTKEY_SHIFT : 0) |
                   ((table[i].flags & 16) ? HOTKEY_ALT : 0);
        if (code == key) return 1;
    }
    return 0;
}

namespace {

// A new press of a digit, with Shift (save) or without (load). The press is marked
// either way; it is answered only when no accelerator takes the same keys, so a slot
// key (or Ctrl+Shift+3 and the like) never acts twice. Off while shortcuts are off.
int poll_slot_keys(bool want_shift)
{
    int shift = key_held_now(VK_SHIFT_KEY);
    int mods = (shift ? HOTKEY_SHIFT : 0) | (key_held_now(VK_CONTROL_KEY) ? HOTKEY_CTRL : 0) |
               (key_held_now(VK_ALT_KEY) ? HOTKEY_ALT : 0);
    for (int d = 0; d < 10; d++) {
        int held = key_held_now('0' + d);
        if (!held) digit_down[d] = 0;
        else if (!shift == !want_shift && !digit_down[d]) {
            digit_down[d] = 1;
            // By default a plain 5 is the accelerator of Load State from Slot 5, so the poll
            // ignores it; once that row has another key, and no other row takes 5, the poll
            // returns 5. Returning at once leaves a second digit pressed together with this one
            // unmarked, to be found by the next call.
            if (!hotkey_settings.disabled && !hotkey_key_is_accelerator(mods | ('0' + d))) return d;
        }
    }
    return -1;
}

}  // namespace

// Both return the slot 0-9 of a new press, or -1 for none; 0 is a valid slot.
int hotkey_poll_save_slot_keys(void) { return poll_slot_keys(true); }
int hotkey_poll_load_slot_keys(void) { return poll_slot_keys(false); }

// Edits of the Hotkeys window ---------------------------------------------------------

int hotkey_edit_assign(int32_t keys[HOTKEY_COUNT], int row, int key, int (*ask)(const char *text), char *status,
                       int size)
{
    if (!in_table(row)) return 0;
    char key_name[64], note[160] = "";
    hotkey_key_text(key, key_name, sizeof key_name);
    for (int other = 0; other < HOTKEY_COUNT; other++) {
        // Rows of the same command may hold the same key, so they are not a clash.
        if (other == row || keys[other] != key || actions[other].command == actions[row].command) continue;
        const char *mine = actions[row].name, *theirs = actions[other].name;
        char question[900];
        std::snprintf(question, sizeof question,
                      "%s is already the shortcut for \"%s\".\n\nYes: swap, so \"%s\" gets %s and \"%s\" gets the "
                      "shortcut \"%s\" had.\nNo: give %s to \"%s\" and leave \"%s\" without a shortcut.\nCancel: keep "
                      "things as they were.",
                      key_name, theirs, mine, key_name, theirs, mine, key_name, mine, theirs);
        int answer = ask ? ask(question) : HOTKEY_ANSWER_CANCEL;
        // Nothing has been written yet, so any answer other than Yes or No leaves the keys and the
        // status as they were.
        if (answer != HOTKEY_ANSWER_YES && answer != HOTKEY_ANSWER_NO) return 0;
        bool swap = answer == HOTKEY_ANSWER_YES;
        // This must come before keys[row] is overwritten, as a swap needs its old value. Giving
        // Stop (F3) the key F5 with Yes leaves Save State (Current Slot) with F3; with No that row
        // gets 0.
        keys[other] = swap ? keys[row] : 0;
        std::snprintf(note, sizeof note, " (\"%s\" %s)", theirs, swap ? "got the old shortcut" : "has none now");
        break;  // only the first clash
    }
    keys[row] = key;
    if (status && size > 0) std::snprintf(status, (size_t)size, "%s is now %s%s.", actions[row].name, key_name, note);
    return 1;
}

void hotkey_edit_restore_default(int32_t keys[HOTKEY_COUNT], int row, char *status, int size)
{
    if (!in_table(row)) return;
    int def = actions[row].key;
    if (def)
        for (int other = 0; other < HOTKEY_COUNT; other++)
            if (other != row && keys[other] == def && actions[other].command != actions[row].command) keys[other] = 0;
    keys[row] = def;
    char key_name[64];
    hotkey_key_text(def, key_name, sizeof key_name);
    if (status && size > 0)
        std::snprintf(status, (size_t)size, "%s is back to %s.", actions[row].name, def ? key_name : "no shortcut");
}
