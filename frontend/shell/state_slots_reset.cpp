// Resets and region changes of the running game: both save and reload battery RAM on
// the hard paths, and both forget the state kept for Undo Load.
#include "state_slots.h"

#include "battery_save.h"
#include "base/log.h"
#include "base/notify.h"

namespace {

// The default hooks report no 32X or Mega-CD game, zero settings and 224 lines, and otherwise do
// nothing. With them in place, the functions below can call each hook without a null test.
int no(void) { return 0; }
uint8_t no_byte(void) { return 0; }
int height_224(void) { return 224; }
void nothing(void) {}
void nothing_i(int) {}
void no_region(uint8_t, int, int, int) {}

bool master_system_family(uint8_t model) { return model == 0x10 || model == 0x20 || model == 0x21; }

void after_reset(void) { state_undo_load_forget(); }

// Call it once the machine has been reset. game_reset takes the cheat patches out before the
// reset, and the rebuild here puts the cheats back.
void cheats_and_sound(void)
{
    reset_machine.cheats_delay_rom_codes();
    reset_machine.cheats_rebuild();
    reset_machine.audio_flush();
}

}  // namespace

// The values are matched to ResetMachine by position, so a field added or moved there needs the
// same change here.
ResetMachine reset_machine = {no,        no,        no_byte, no,      no_byte, no,      height_224, no,
                              no,        nothing_i, nothing, nothing, nothing, nothing, no_region,  nothing,
                              nothing_i, nothing,   nothing, nothing, nothing, nothing, nothing,    nothing};

// With model 0x80, region bits 0x80 and an odd bios value give 0xA1. For other models the bits
// move down one place under a set top bit, so 0x40 gives 0xA0.
uint8_t region_version_register(uint8_t model, uint8_t region_bits, int bios)
{
    if (model == 0x80) return (uint8_t)(region_bits | 0x20 | (bios & 1));
    return (uint8_t)((region_bits >> 1) | 0x80);
}

// A height other than 192 or 240 is treated as 224 lines.
int region_vcounter_jump(int active_height, int pal)
{
    if (active_height == 192) return pal ? 242 : 218;
    if (active_height == 240) return pal ? 266 : 262;
    return pal ? 258 : 234;
}

void sms_border_apply(void)
{
    if (!state_machine.game_running() || reset_machine.is_32x() || !master_system_family(reset_machine.console_model()))
        return;
    int overscan = reset_machine.overscan();
    int offset = -8;  // the 8-pixel border hidden
    // Overscan bit 2 outranks the side border option: it gives 14 whether or not the option is on.
    // The option alone gives 0, and neither leaves -8.
    if (reset_machine.show_side_border() || (overscan & 2)) offset = (overscan & 2) ? 14 : 0;
    reset_machine.set_left_offset(offset);
}

void game_reset(int hard)
{
    log_printf("Game %s", hard ? "hard reset" : "reset");
    if (reset_machine.is_32x()) {
        reset_machine.cheats_remove_patches();
        reset_machine.reset_32x(hard);
        after_reset();
        cheats_and_sound();
        notify(hard ? "Hard reset" : "Reset");
        return;
    }
    reset_machine.cheat_search_invalidate();
    reset_machine.cheats_remove_patches();
    if (hard) {
        reset_machine.rewind_reset();
        // Battery RAM must reach its file before system_init sets the machine up afresh, because
        // the load after it reads that file back. Saving later could replace the player's progress
        // with freshly initialised memory.
        battery_ram_save(1);
        reset_machine.system_init();
        battery_ram_load();
        battery_saving_suspend(0);
        reset_machine.system_reset();
    } else {
        reset_machine.system_soft_reset();
    }
    after_reset();
    sms_border_apply();
    cheats_and_sound();
    notify(hard ? "Hard reset" : "Reset");
}

void game_apply_region(void)
{
    if (!state_machine.game_running() || reset_machine.is_32x()) return;
    // This comes first because the region bits and PAL mode read further down depend on the order
    // applied here.
    reset_machine.region_apply_preferred_order();
    uint8_t model = reset_machine.console_model();
    if (reset_machine.is_megacd() || ((model == 0x20 || model == 0x21) && (reset_machine.bios_setting() & 1))) {
        // A BIOS decides the region at power-on: the machine starts again.
        reset_machine.cheats_remove_patches();
        battery_ram_save(1);
        reset_machine.system_init();
        battery_ram_load();
        reset_machine.system_reset();
        sms_border_apply();
        after_reset();
    } else {
        int pal = reset_machine.pal_mode() ? 1 : 0;
        // The machine keeps running in this branch, with no battery save or reload. A PAL game of
        // 224 lines gets 313 lines and jump 258; without PAL it gets 262 and 234.
        reset_machine.region_set_in_place(
            region_version_register(model, reset_machine.region_bits(), reset_machine.bios_setting()), pal,
            pal ? 313 : 262, region_vcounter_jump(reset_machine.active_height(), pal));
    }
    reset_machine.audio_reinit();
    reset_machine.cheats_delay_rom_codes();
    reset_machine.cheats_rebuild();
    reset_machine.audio_flush();
    reset_machine.video_clear_frame();
}
