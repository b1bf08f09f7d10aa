/*
 * Default logger hooks, built by a constexpr function and so usable before dynamic initialisers
 * run.
 */
#include "ops/vgm_log_ops.h"

#include "ops/absent.h"

namespace {

constexpr VgmLogOps absent(void)
{
    VgmLogOps o{};
    o.active = absent_zero;
    o.frame = absent_nothing;
    o.stop = absent_nothing;
    return o;
}

}  // namespace

VgmLogOps vgm_log_ops = absent();

void vgm_log_ops_reset(void) { vgm_log_ops = absent(); }
