/*
 * Answers which keys or pad inputs are down right now, straight from the devices. The learning
 * functions read with a fixed threshold and scan the result in a set order, leaving out inputs
 * noted in the ignored table, while the hotkey path goes through a small cache of recent masks.
 * Call input_ignore_held before learning starts, so that an input resting in a pressed position is
 * not taken for the answer.
 */
#include "input_learn.h"
#include "input_devices.h"

#include <cstdio>
#include <cstring>

static const int LEARN_THRESHOLD = 10000;

struct LiveRead {
    int device, dead_zone, used;
    uint32_t time;
    PadButtonMask mask;
};
static LiveRead live_cache[4];
static int live_next = 0;
static PadButtonMask ignored[13];  // by device index + 1

static uint32_t learn_now(void)
{
    const InputHost *h = input_host();
    return h->now_ms ? h->now_ms() : 0;
}

void input_learn_reset(void)
{
    std::memset(live_cache, 0, sizeof live_cache);
    live_next = 0;
    input_ignore_reset();
}

PadButtonMask input_device_mask_live(int device, int dead_zone) { return input_device_mask_now(device, dead_zone); }

// A hit needs the same device and dead zone and a read at most 3 ms old. The whole mask is kept,
// so queries for different buttons share one device read. The unsigned subtraction stays right
// when the clock wraps: now 1 minus time 0xFFFFFFFF is 2, still fresh.
int input_device_held_cached(int device, PadButtonMask mask, int dead_zone)
{
    uint32_t now = learn_now();
    for (const LiveRead &r : live_cache)
        if (r.used && r.device == device && r.dead_zone == dead_zone && (uint32_t)(now - r.time) <= 3)
            return (r.mask & mask) != 0;
    LiveRead &r = live_cache[live_next];
    live_next = (live_next + 1) % 4;
    r.device = device;
    r.dead_zone = dead_zone;
    r.time = now;
    r.used = 1;
    r.mask = input_device_mask_live(device, dead_zone);
    return (r.mask & mask) != 0;
}

int input_first_held_key(void)
{
    const InputHost *h = input_host();
    if (!h->key_down) return 0;
    for (int vk = 1; vk < 256; vk++) {
        // Skips the mouse buttons and Escape (27); input_any_held asks for Escape itself.
        if (vk == 1 || vk == 2 || vk == 4 || vk == 5 || vk == 6 || vk == 27) continue;
        if (h->key_down(vk)) return vk;
    }
    return 0;
}

int input_pad_input_held(int device, PadButtonMask mask)
{
    return (input_device_mask_now(device, LEARN_THRESHOLD) & mask) != 0;
}

// The order inputs are learnt in.
static int learn_order(int device, PadButtonMask *order)
{
    int n = 0;
    if (device >= 0 && device <= 3) {
        static const PadButtonMask x[] = {0x1,     0x2,     0x4,     0x8,     0x10,     0x20,    0x100,
                                          0x200,   0x40,    0x80,    0x1000,  0x2000,   0x4000,  0x8000,
                                          0x10000, 0x20000, 0x40000, 0x80000, 0x100000, 0x200000};
        for (PadButtonMask m : x) order[n++] = m;
    } else if (device >= 4 && device <= 11) {
        for (int b = 24; b < 28; b++) order[n++] = (PadButtonMask)1 << b;
        for (int b = 0; b < 24; b++) order[n++] = (PadButtonMask)1 << b;
        for (int b = 28; b < 32; b++) order[n++] = (PadButtonMask)1 << b;
        for (int b = 32; b < 40; b++) order[n++] = (PadButtonMask)1 << b;
    }
    return n;
}

static PadButtonMask &ignored_of(int device)
{
    // Stands in for a device outside -1 to 11. It is cleared on each such call, so the caller sees
    // no ignored inputs and its writes do not last.
    static PadButtonMask none;
    if (device < -1 || device > 11) {
        none = 0;
        return none;
    }
    return ignored[device + 1];
}

PadButtonMask input_pad_first_pressed(int device)
{
    PadButtonMask held = input_device_mask_now(device, LEARN_THRESHOLD) & ~ignored_of(device);
    PadButtonMask order[64];
    int n = learn_order(device, order);
    // With several inputs held, the earliest in the learn order wins, not the one pressed first.
    for (int i = 0; i < n; i++)
        if (held & order[i]) return order[i];
    return 0;
}

void input_ignore_held(int device)
{
    // Each pass finds the first held input not yet ignored and adds it, so the next pass finds
    // another. The longest learn order has 40 entries, so 48 passes are enough.
    for (int i = 0; i < 48; i++) {
        PadButtonMask b = input_pad_first_pressed(device);
        if (!b) break;
        ignored_of(device) |= b;
    }
}

void input_ignore_reset(void) { std::memset(ignored, 0, sizeof ignored); }

void input_pad_held_names(int device, char *out, size_t size)
{
    if (!out || size == 0) return;
    out[0] = 0;
    PadButtonMask held = input_device_mask_now(device, LEARN_THRESHOLD);
    PadButtonMask order[64];
    int n = learn_order(device, order);
    size_t used = 0;
    for (int i = 0; i < n; i++) {
        if (!(held & order[i])) continue;
        char name[48];
        pad_button_name(device, order[i], name, sizeof name);
        int w = std::snprintf(out + used, size - used, "%s%s", used ? ", " : "", name);
        if (w < 0 || (size_t)w >= size - used) {
            out[used] = 0;  // no half names
            return;
        }
        used += (size_t)w;
    }
}

int input_any_held(int device)
{
    const InputHost *h = input_host();
    if (h->key_down && h->key_down(27)) return 1;
    if (input_first_held_key()) return 1;
    return input_pad_first_pressed(device) != 0;
}
