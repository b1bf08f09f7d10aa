/*
 * Supplies a core table on which no load succeeds, at start and after a reset. The reset covers
 * this group alone; core_frame_ops has its own.
 */
#include "ops/core_binding_ops.h"

#include "ops/absent.h"

namespace {

// A relative folder name rather than null or "", so a path built from it still has a folder part.
const char *bios_folder_none(void) { return "BIOS"; }
// Shared by the three text entries, whose callers expect "" and not null when there is nothing to
// tell.
const char *no_text(void) { return ""; }
uint32_t no_identity(void) { return 0; }

constexpr CoreBindingOps absent(void)
{
    CoreBindingOps o{};
    o.load_game = absent_zero_text;
    o.load_error = no_text;
    o.load_warning = no_text;
    o.set_source_path = absent_nothing_text;
    o.disc_loaded = absent_zero;
    o.disc_refusal = no_text;
    o.disc_image_close = absent_nothing;
    o.is_32x_header = absent_zero;
    o.audio_init = absent_zero_int;
    o.system_init = absent_nothing;
    o.system_reset = absent_nothing;
    o.audio_free = absent_nothing;
    o.release_cartridge = absent_nothing;
    o.ports_reset = absent_nothing;
    o.ports_fix_for_mega_drive = absent_nothing;
    o.region_applies = absent_zero;
    o.region_apply = absent_nothing;
    o.log_open_lines = absent_nothing;
    o.boot_cartridge = absent_zero;
    o.bios_exists = absent_zero_text;
    o.bios_folder = bios_folder_none;
    o.game_identity = no_identity;
    return o;
}

}  // namespace

CoreBindingOps core_binding_ops = absent();

void core_binding_ops_reset(void) { core_binding_ops = absent(); }
