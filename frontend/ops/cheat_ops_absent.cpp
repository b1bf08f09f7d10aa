/*
 * Keeps the cheat table callable with no cheats behind it, at start and after a reset.
 */
#include "ops/cheat_ops.h"

#include "ops/absent.h"

namespace {

// CHEAT_IMPORT_UNREADABLE; 0 would mean a file that was read but added no cheats.
int import_none(const char *) { return -1; }
uint32_t no_fingerprint(void) { return 0; }

constexpr CheatOps absent(void)
{
    CheatOps o{};
    o.load = absent_nothing_text;
    o.save = absent_nothing_text;
    o.close = absent_nothing;
    o.count = absent_zero;
    o.apply_frame = absent_nothing;
    o.rebuild = absent_nothing;
    o.import_file = import_none;
    o.fingerprint = no_fingerprint;
    return o;
}

}  // namespace

CheatOps cheat_ops = absent();

void cheat_ops_reset(void) { cheat_ops = absent(); }
