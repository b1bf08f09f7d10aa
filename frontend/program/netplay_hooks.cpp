// The netplay hooks of the shell.
#include "netplay/netplay_hooks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "base/notify.h"
#include "base/paths.h"

namespace {

// Defaults for the netplay_shell table, so hooks can call most entries without a null check. This
// one answers 0, which makes netplay_hook_can_start refuse to start while no game is reported as
// running.
int no(void) { return 0; }
// Matches the -1 that netplay_hook_can_start treats as having no usable second pad.
int no_pad(void) { return -1; }
uint64_t no_hash(void) { return 0; }
int no_save(uint8_t *) { return 0; }
const uint8_t *no_rom(uint32_t *size)
{
    if (size) *size = 0;
    return nullptr;
}
void nothing(void) {}
void no_sha(const void *, uint32_t, uint8_t out[32]) { std::memset(out, 0, 32); }
// An array parameter is really a pointer, so the byte count is built from the item count; sizeof
// values would give the size of a pointer.
void no_values(int32_t values[NETPLAY_SHELL_ITEMS]) { std::memset(values, 0, sizeof(int32_t) * NETPLAY_SHELL_ITEMS); }
void no_box(const char *) {}

// Caches the ROM hash between settings requests. The hash bytes count only while done is true.
struct GameHash {
    bool done;
    uint8_t hash[32];
};
GameHash game_hash;
// Allocated on the first state hash of a game that is not 32X, then reused by later calls.
uint8_t *hash_buffer;

// Cuts text that is too long and still ends it with a zero. A null out or a size of 0 or less
// writes nothing, so a caller may pass no buffer.
void cut_copy(char *out, int size, const char *text)
{
    if (out && size > 0) std::snprintf(out, (size_t)size, "%s", text);
}

}  // namespace

// Entry i names values[i] from setting_values, so this list and netplay_setting_values_build must
// keep the same order and length. A change to one alone would pair names with the wrong values.
const char *const netplay_setting_names[NETPLAY_SHELL_ITEMS] = {
    "Cheats (both PCs need the same ones switched on)",
    "32X Game",
    "Low-Pass Filter",
    "Console",
    "Region",
    "Region Order",
    "Detected Region",
    "TV Standard (PAL)",
    "System Hardware",
    "Force VDP Mode",
    "Deinterlacing",
    "Interlaced Mode",
    "Master Clock",
    "DTACK",
    "Address Errors",
    "Boot from BIOS",
    "Lock-on Cartridge",
    "Add-on",
    "Hot Swap",
    "FM Chip",
    "Cycle-Exact FM Chip Type",
    "High-Quality PSG / FM",
    "Sample Rate",
    "Port A Device",
    "Port B Device",
    "Pad Type, Player 1",
    "Pad Type, Player 2",
};

static constexpr NetplayShell absent_netplay_shell(void)
{
    // The empty braces leave status_bar_refresh null, since no default is set for it below. That
    // is why its callers test it first.
    NetplayShell h = {};
    h.game_running = no;
    h.is_megacd = no;
    h.second_pad_index = no_pad;
    h.is_32x = no;
    h.lib32x_state_hash = no_hash;
    h.core_state_save = no_save;
    h.rom = no_rom;
    h.cheats_remove_patches = nothing;
    h.cheats_rebuild = nothing;
    h.sha256 = no_sha;
    h.setting_values = no_values;
    h.menus_refresh = nothing;
    h.show_box_next_tick = no_box;
    h.cheats_delay_rom_codes = nothing;
    h.restart_32x = no;
    h.log_32x_chunks = nothing;
    h.clear_window_pauses = nothing;
    return h;
}

NetplayShell netplay_shell = absent_netplay_shell();


// The first failed check decides the reason written to text. On success text is left untouched, so
// its contents mean something only when the result is 0.
int netplay_hook_can_start(char *text, int size)
{
    if (!netplay_shell.game_running()) {
        cut_copy(text, size, "Load a game first.");
        return 0;
    }
    if (netplay_shell.is_megacd()) {
        cut_copy(text, size, "Netplay supports cartridge games only, not Sega CD.");
        return 0;
    }
    if (netplay_shell.second_pad_index() == -1) {
        cut_copy(text, size, "Netplay needs a plain Control Pad on both ports (Input > Controls > Extras).");
        return 0;
    }
    return 1;
}

// Dropping the flag is enough: the next netplay_hook_settings call computes the hash again.
void netplay_hook_game_changed(void) { game_hash.done = false; }

// Fills in the game hash and appends the shell's settings after the entries already in the list,
// so the caller must set count beforehand.
void netplay_hook_settings(NetplaySettingsList *list)
{
    if (!list) return;
    if (!game_hash.done) {
        // The cheats' ROM patches are taken out, so that only the ROM itself counts.
        netplay_shell.cheats_remove_patches();
        uint32_t size = 0;
        const uint8_t *rom = netplay_shell.rom(&size);
        // Without a ROM, the hash function still gets a valid pointer, with length 0.
        netplay_shell.sha256(rom ? rom : (const uint8_t *)"", rom ? size : 0, game_hash.hash);
        netplay_shell.cheats_rebuild();
        game_hash.done = true;
    }
    std::memcpy(list->game_hash, game_hash.hash, 32);
    int32_t values[NETPLAY_SHELL_ITEMS];
    netplay_shell.setting_values(values);
    if (list->count < 0) list->count = 0;
    // With count at 5, the first setting goes to index 5. Once the list holds NETPLAY_SETTINGS_MAX
    // entries, the remaining settings are left out.
    for (int i = 0; i < NETPLAY_SHELL_ITEMS && list->count < NETPLAY_SETTINGS_MAX; i++) {
        list->names[list->count] = netplay_setting_names[i];
        list->values[list->count] = values[i];
        list->count++;
    }
}

void netplay_hook_ended(void)
{
    netplay_shell.menus_refresh();
    if (netplay_shell.status_bar_refresh) netplay_shell.status_bar_refresh();
}

// FNV-1a: each byte is XORed in before the multiply, and the product wraps modulo 2^64. A size of
// 0 or less returns the starting value.
uint64_t netplay_fnv1a64(const uint8_t *data, int size)
{
    uint64_t h = 14695981039346656037ull;
    for (int i = 0; i < size; i++) {
        h ^= data[i];
        h *= 1099511628211ull;
    }
    return h;
}

// The buffer must hold at least NETPLAY_HASH_BUFFER_BYTES, because all of it is cleared first.
// Bytes that save does not write are then zero instead of leftovers from an earlier image.
int netplay_state_image(int (*save)(uint8_t *buffer), uint8_t *buffer)
{
    std::memset(buffer, 0, NETPLAY_HASH_BUFFER_BYTES);
    // Host addresses differ between PCs; they are kept out of the image.
    Z80HostLinks links = z80_host_links_take();
    int n = save(buffer);
    z80_host_links_put(links);
    return n;
}

// A 32X game supplies its own hash; other games are hashed through their saved image. Returns 0 if
// the buffer cannot be allocated.
uint64_t netplay_hook_state_hash(void)
{
    if (netplay_shell.is_32x()) return netplay_shell.lib32x_state_hash();
    if (!hash_buffer) {
        hash_buffer = (uint8_t *)std::malloc(NETPLAY_HASH_BUFFER_BYTES);
        if (!hash_buffer) return 0;
    }
    int n = netplay_state_image(netplay_shell.core_state_save, hash_buffer);
    // A negative result becomes an empty image, which hashes to the FNV starting value; the upper
    // limit keeps the hash inside the buffer.
    if (n < 0) n = 0;
    if (n > NETPLAY_HASH_BUFFER_BYTES) n = NETPLAY_HASH_BUFFER_BYTES;
    return netplay_fnv1a64(hash_buffer, n);
}

const char *netplay_hook_game_name(void)
{
    const char *s = path_host.game_stem ? path_host.game_stem() : nullptr;
    return s ? s : "";
}

void netplay_hook_message(const char *text, int as_box)
{
    if (!text) text = "";
    if (as_box) {
        char box[NETPLAY_MESSAGE_MAX];
        // The text goes in as an argument, not as the format, so a percent sign in it is shown as
        // it is.
        std::snprintf(box, sizeof box, "%s", text);
        netplay_shell.show_box_next_tick(box);
    } else {
        notify("%s", text);
    }
    if (netplay_shell.status_bar_refresh) netplay_shell.status_bar_refresh();
}
