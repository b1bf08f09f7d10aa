// The program's start of a netplay session: both PCs restart the machine the same way, so
// that their games begin from equal states. A few values that a reset leaves as they were
// (the video chip's write FIFO, the 68000's data registers, A0-A6, condition codes and user
// stack pointer, the cycle-exact FM core's output phase) are set to zero through the state
// image.
#include <cstdlib>

#include "base/app_settings.h"
#include "shell/battery_save.h"
#include "core/core.h"
#include "core/host.h"
#include "shell/game_session.h"
#include "netplay/netplay.h"
#include "netplay/netplay_hooks.h"
#include "ops/audio_output_ops.h"
#include "ops/core_binding_ops.h"
#include "ops/rewind_ops.h"
#include "shell/runloop.h"
#include "shell/state_slots.h"

namespace {

int core_save(uint8_t *buffer) { return core_state_save(buffer); }

// Allocates the image on first use and keeps it for both the start corrections and the log. After
// a failed allocation it returns null, and the next call tries again.
uint8_t *image_buffer(void)
{
    static uint8_t *image;
    if (!image) image = (uint8_t *)std::malloc(CORE_STATE_MAX_SIZE);
    return image;
}

// Logs the hash of one part and moves the offset past it. A part that would run beyond n is not
// logged, but the offset still advances. With n at 65552, the header and work_ram fit exactly,
// while zram is skipped and at becomes 73744.
void log_part(const char *name, const uint8_t *image, uint32_t n, uint32_t *at, uint32_t size, bool with_size)
{
    if (*at + size > n) {
        *at += size;
        return;
    }
    uint32_t h = netplay_fnv1a32(image + *at, size);
    if (with_size) log_printf("Netplay start: %s %08X (%u bytes)", name, (unsigned)h, (unsigned)size);
    else log_printf("Netplay start: %s %08X", name, (unsigned)h);
    *at += size;
}

// Walks the saved image in its layout order, so the order and sizes of the log_part calls set each
// part's offset: work_ram starts at 16, zram at 65552, zstate+zbank at 73744 and io_reg at 73749.
// Matching lines in the logs of two PCs show which part differs.
void log_fingerprints(void)
{
    if (netplay_shell.is_32x()) {
        uint64_t h = netplay_shell.lib32x_state_hash();
        // The 64-bit value is printed as two 32-bit halves, the high one first.
        log_printf("Netplay start: 32X game, state fingerprint %08X%08X", (unsigned)(h >> 32), (unsigned)h);
        netplay_shell.log_32x_chunks();
        return;
    }
    uint8_t *image = image_buffer();
    if (!image) return;
    int32_t saved = netplay_state_image(core_save, image);
    // A failed save counts as 0 bytes, so every part is skipped.
    uint32_t n = saved > 0 ? (uint32_t)saved : 0;
    bool md = model_is_md_family(console_model);
    log_printf("Netplay start: state %u bytes, hardware %02X, region %d, cycles %d", (unsigned)n,
               (unsigned)console_model, (int)region_bits, (int)line_start_cycle);
    uint32_t at = 0;
    log_part("header", image, n, &at, 16, false);
    log_part("work_ram", image, n, &at, 65536, false);
    log_part("zram", image, n, &at, 8192, false);
    log_part("zstate+zbank", image, n, &at, 5, false);
    log_part("io_reg", image, n, &at, 16, false);
    log_part("vdp", image, n, &at, vdp_state_size(), false);
    log_part("sound", image, n, &at, soundchips_state_size(), true);
    // Only the MD family has this part and the cartridge map; on other hardware the Z80 part
    // follows the sound part directly.
    if (md) log_part("68000", image, n, &at, 90, true);
    log_part("Z80", image, n, &at, 88, true);
    if (md) {
        if (at + 64 <= n) {
            // 64 bytes need 128 hex digits plus the closing zero. A byte of 0xA5 becomes "A5",
            // high half first.
            char hex[129];
            static const char digits[] = "0123456789ABCDEF";
            for (int i = 0; i < 64; i++) {
                hex[2 * i] = digits[image[at + i] >> 4];
                hex[2 * i + 1] = digits[image[at + i] & 15];
            }
            hex[128] = 0;
            log_printf("Netplay start: cartridge map %s", hex);
        }
        at += 64;
    }
    // The test also keeps the unsigned n - at from wrapping when the offset has passed the end.
    if (at < n) log_part("cartridge rest", image, n, &at, n - at, true);
}

constexpr NetplayShellHost shell_netplay_host(void)
{
    NetplayShellHost h = {};
    h.can_start = netplay_hook_can_start;
    h.settings_fingerprint = netplay_hook_settings;
    h.session_started = netplay_app_session_started;
    h.session_ended = netplay_hook_ended;
    h.state_hash = netplay_hook_state_hash;
    h.game_name = netplay_hook_game_name;
    h.message = netplay_hook_message;
    return h;
}

}  // namespace

const NetplayShellHost netplay_shell_host = shell_netplay_host();

// The 32-bit form of FNV-1a, used here for the log's part fingerprints. A size of 0 returns the
// starting value.
uint32_t netplay_fnv1a32(const uint8_t *data, uint32_t size)
{
    uint32_t h = 2166136261u;
    for (uint32_t i = 0; i < size; i++) {
        h ^= data[i];
        h *= 16777619u;
    }
    return h;
}

// Must run after the reset, since it clears what the reset leaves behind. If no image buffer can
// be allocated, the machine stays as the reset left it.
void netplay_start_corrections(void)
{
    uint8_t *image = image_buffer();
    if (!image) return;
    core_state_clear_reset_leftovers(image);
}

void netplay_app_session_started(void)
{
    // The cheats' patches come out before the restart, so the machine starts on the plain ROM;
    // cheats_rebuild further down brings the cheats back.
    netplay_shell.cheats_remove_patches();
    bool is_32x = netplay_shell.is_32x() != 0;
    if (is_32x) {
        // If the restart fails, the session is stopped at once and none of the steps below run.
        if (!netplay_shell.restart_32x()) {
            netplay_shell.show_box_next_tick("The 32X game could not be started again for netplay.");
            if (netplay_shell.status_bar_refresh) netplay_shell.status_bar_refresh();
            netplay_stop(nullptr);
            return;
        }
    } else {
        core_binding_ops.system_init();
        core_binding_ops.system_reset();
        netplay_start_corrections();
    }
    state_undo_load_forget();
    if (!is_32x) sms_border_apply();
    audio_output_ops.flush();
    game_paused = 0;
    netplay_shell.clear_window_pauses();
    battery_saving_suspend(1);
    rewind_ops.reset();
    runloop_reset_deadline();
    netplay_shell.cheats_delay_rom_codes();
    netplay_shell.cheats_rebuild();
    // Logged after the restart, corrections and cheat rebuild, so the fingerprints describe the
    // state play begins from. The extra save and hashing are done only with logging on.
    if (app_settings.log) log_fingerprints();
    netplay_shell.menus_refresh();
    if (netplay_shell.status_bar_refresh) netplay_shell.status_bar_refresh();
}
