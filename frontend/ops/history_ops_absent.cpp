/*
 * Keeps the game list's table callable when no list or history is bound.
 */
#include "ops/history_ops.h"

#include "ops/absent.h"

namespace {

// Null is a regular answer here, meaning no console plays the file, so callers must test it before
// using the text.
const char *no_system(const char *) { return nullptr; }
uint32_t never_played(const char *) { return 0; }

constexpr HistoryOps absent(void)
{
    HistoryOps o{};
    o.system_name_of_file = no_system;
    o.last_played = never_played;
    o.remove = absent_nothing_text;
    o.touch = absent_nothing_text;
    o.game_closed = absent_nothing;
    o.refilter_list = absent_nothing;
    o.show = absent_nothing_int;
    return o;
}

}  // namespace

HistoryOps history_ops = absent();

void history_ops_reset(void) { history_ops = absent(); }
