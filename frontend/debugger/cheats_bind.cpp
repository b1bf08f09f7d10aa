/*
 * Stores the cheat engine's functions in the hook tables of the shell, reset, state, netplay and
 * 8-bit mapper code, so cheats_bind has to run before those hooks are needed.
 */
#include "cheats_bind.h"

#include "cartridge/sms_mappers.h"
#include "cheat_engine.h"
#include "cheat_files.h"
#include "cheat_search.h"
#include "netplay/netplay_hooks.h"
#include "ops/cheat_ops.h"
#include "shell/state_slots.h"

namespace {

// The order matters: the search ends first, patches come out while the list still holds its
// entries, and only then is the list emptied.
void close_list(void)
{
    cheat_search_close();
    cheats_remove_patches();
    cheats_clear();
}

}  // namespace

void cheats_bind(void)
{
    CheatOps &o = cheat_ops;
    o.load = cheats_load_for_game;
    o.save = cheats_save_for_game;
    o.close = close_list;
    o.count = cheats_count;
    o.apply_frame = cheats_apply_frame;
    o.rebuild = cheats_rebuild;
    o.import_file = cheats_import_file;
    o.fingerprint = cheats_fingerprint;
    // Cheat Search connects its own hooks here, so one call to cheats_bind covers both.
    cheat_search_bind();
    reset_machine.cheat_search_invalidate = cheat_search_invalidate;
    reset_machine.cheats_remove_patches = cheats_remove_patches;
    reset_machine.cheats_delay_rom_codes = cheats_delay_rom_codes;
    reset_machine.cheats_rebuild = cheats_rebuild;
    state_machine.cheats_save_for_game = cheats_save_for_game;
    state_machine.cheats_reload_if_changed = cheats_reload_if_changed;
    state_machine.cheat_search_invalidate = cheat_search_invalidate;
    netplay_shell.cheats_remove_patches = cheats_remove_patches;
    netplay_shell.cheats_rebuild = cheats_rebuild;
    netplay_shell.cheats_delay_rom_codes = cheats_delay_rom_codes;
    eightbit_hooks.pages_changed = cheats_reapply_rom_patches;
}
