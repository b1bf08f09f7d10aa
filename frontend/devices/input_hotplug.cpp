/*
 * Works out which controllers came or went after a device change, tells the user, and moves player
 * 1 to a new pad when the old choice is unusable. input_devices_changed drives it: it saves the
 * old lists, enumerates again, then compares joysticks by instance and XInput pads by a connection
 * mask. Disconnections are handled before connections, and a call ends at the first new device it
 * announces. The known mask and the slot names carry over between calls as the state to compare
 * against.
 */
#include "input_hotplug.h"
#include "input_devices.h"
#include "input_frame.h"

#include <cctype>
#include <cstdio>
#include <cstring>

// Packed list: entry k belongs to the k-th connected pad, not to slot k.
char input_xinput_names[4][64];
int input_xinput_name_count = 0;
char input_xinput_slot_names[4][64];
// -1 until the first poll, so pads present at that time become the baseline without any message.
int input_known_xinput_mask = -1;

static const InputDeviceHost *device_host = nullptr;
static const InputDeviceHost no_device_host = {};

// Only the pointer is kept, so the table must outlive its use here.
void input_set_device_host(const InputDeviceHost *host) { device_host = host; }
static const InputDeviceHost *dh(void) { return device_host ? device_host : &no_device_host; }

void input_hotplug_reset(void)
{
    std::memset(input_xinput_names, 0, sizeof input_xinput_names);
    std::memset(input_xinput_slot_names, 0, sizeof input_xinput_slot_names);
    input_xinput_name_count = 0;
    input_known_xinput_mask = -1;
}

static void hotplug_notify(const char *format, const char *name)
{
    char text[320];
    std::snprintf(text, sizeof text, format, name);
    if (dh()->notify) dh()->notify(text);
}

long input_enumerate_controllers(void)
{
    // A nonzero result returns before either player's binding is touched.
    long err = dh()->enumerate ? dh()->enumerate() : 0;
    if (err != 0) return err;
    PadBinding &p1 = input_settings.players[0], &p2 = input_settings.players[1];
    p1.device_index = input_find_joystick(p1.device_index, p1.joystick_name, -1000);
    // Player 1 goes first because its fresh index is an input to this lookup.
    p2.device_index = input_find_joystick(p2.device_index, p2.joystick_name, p1.device_index);
    return p2.device_index;
}

const char *input_xinput_pad_name_for(int slot, int mask)
{
    if (slot < 0 || slot > 3 || mask < 0 || !(mask & (1 << slot))) return "";
    // Count connected pads below this slot. With mask 0xA (slots 1 and 3), slot 3 gives k = 1, the
    // second name.
    int k = 0;
    for (int s = 0; s < slot; s++)
        if (mask & (1 << s)) k++;
    return k < input_xinput_name_count ? input_xinput_names[k] : "";
}

void input_refresh_slot_names(int mask)
{
    for (int s = 0; s < 4; s++) {
        const char *n = input_xinput_pad_name_for(s, mask);
        std::snprintf(input_xinput_slot_names[s], sizeof input_xinput_slot_names[s], "%s", n[0] ? n : "Gamepad");
    }
}

static int names_match(const char *a, const char *b)
{
    for (size_t i = 0; i < 64; i++) {
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return 0;
        if (!a[i]) return 1;
    }
    return 1;
}

// Player 1 has nothing to play with: keyboard only, an empty XInput slot or a
// joystick that is not listed.
static int player1_unusable(int mask)
{
    // Below 0 is the keyboard, 0-3 an XInput slot, and 4 upward joystick index - 4. With two
    // joysticks listed, index 6 means joystick 2 and is unusable.
    int d = input_settings.players[0].device_index;
    if (d < 0) return 1;
    if (d <= 3) return !(mask & (1 << d));
    return d - 4 >= input_joystick_total;
}

void input_devices_changed(void)
{
    const InputDeviceHost *h = dh();
    uint32_t t0 = h->now_ms ? h->now_ms() : 0;
    if (h->timing_log_start) h->timing_log_start();
    JoystickInfo before[INPUT_MAX_JOYSTICKS];
    int before_count = input_joystick_total;
    std::memcpy(before, input_joysticks, sizeof before);
    char old_slot_names[4][64];
    // Copied because the refresh below overwrites the names, and a removed pad is reported under
    // its old one.
    std::memcpy(old_slot_names, input_xinput_slot_names, sizeof old_slot_names);

    input_enumerate_controllers();
    if (h->log_line) {
        char line[96];
        uint32_t t1 = h->now_ms ? h->now_ms() : 0;
        std::snprintf(line, sizeof line, "Controller change: looking for joysticks took %lu ms",
                      (unsigned long)(t1 - t0));
        h->log_line(line);
    }
    int mask = h->xinput_poll_mask ? h->xinput_poll_mask() : 0;
    int known = input_known_xinput_mask;
    PadBinding &p1 = input_settings.players[0];

    if (known >= 0) {
        for (int s = 0; s < 4; s++) {
            // Only slots that went from set to clear pass: known 0x3 and mask 0x1 report slot 1.
            if (!(known & (1 << s)) || (mask & (1 << s))) continue;
            const char *name = old_slot_names[s][0] ? old_slot_names[s] : "Gamepad";
            hotplug_notify("Controller disconnected: %s", name);
            if (p1.device_index == s && h->pad_disconnect_pause) h->pad_disconnect_pause(name);
        }
    }
    for (int i = 0; i < before_count; i++) {
        int still = 0;
        for (int j = 0; j < input_joystick_total; j++)
            if (std::memcmp(before[i].instance, input_joysticks[j].instance, 16) == 0) still = 1;
        if (still) continue;
        hotplug_notify("Controller disconnected: %s", before[i].name);
        // Matched by name, since enumeration may already have changed player 1's index.
        if (p1.device_index >= 4 && names_match(p1.joystick_name, before[i].name) && h->pad_disconnect_pause)
            h->pad_disconnect_pause(before[i].name);
    }

    if (known >= 0) {
        for (int s = 0; s < 4; s++) {
            if ((known & (1 << s)) || !(mask & (1 << s))) continue;
            // Stored before the early return, or the next call would report this pad again.
            input_known_xinput_mask = mask;
            input_refresh_slot_names(mask);
            if (player1_unusable(mask)) {
                p1.device_index = s;
                p1.joystick_name[0] = 0;
                input_adapt_pad_defaults(&p1);
            }
            hotplug_notify("Controller connected: %s", input_xinput_slot_names[s]);
            // Read after the possible rebinding, so a pad just assigned to player 1 also resumes.
            int d = p1.device_index;
            if (d >= 0 && d <= 3 && (mask & (1 << d)) && h->pad_reconnect_resume)
                h->pad_reconnect_resume(input_xinput_slot_names[d]);
            return;
        }
    }
    input_known_xinput_mask = mask;
    input_refresh_slot_names(mask);
    for (int j = 0; j < input_joystick_total; j++) {
        int listed = 0;
        for (int i = 0; i < before_count; i++)
            if (std::memcmp(before[i].instance, input_joysticks[j].instance, 16) == 0) listed = 1;
        if (listed) continue;
        if (player1_unusable(mask)) {
            p1.device_index = j + 4;
            std::snprintf(p1.joystick_name, sizeof p1.joystick_name, "%s", input_joysticks[j].name);
            input_adapt_pad_defaults(&p1);
        }
        hotplug_notify("Controller connected: %s", input_joysticks[j].name);
        int d = p1.device_index;
        if (d >= 4 && d - 4 < input_joystick_total && h->pad_reconnect_resume)
            h->pad_reconnect_resume(input_joysticks[d - 4].name);
        return;
    }
}
