#include "ops/cheat_ops.h"

#include "ops/absent.h"

namespace {

constexpr CheatOps absent(void)
{
    CheatOps o{};
    o.load = absent_nothing_text;
    o.save = absent_nothing_text;
    o.count = absent_zero;
    o.apply_frame = absent_nothing;
    return o;
}

}  // namespace

CheatOps cheat_ops = absent();

void cheat_ops_reset(void) { cheat_ops = absent(); }
